#pragma once
// A dialog that stays open beside the main window (the notes box, the scans
// and monitors): Enter confirms nothing, and Escape closes it the way its
// close box does, so its closeEvent runs (a reject would skip it).

#include <QDialog>
#include <QKeyEvent>

namespace velodar {

class CModelessDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            close();
            return;
        }
        QDialog::keyPressEvent(e);
    }
};

} // namespace velodar
