#pragma once
// One-line edit field with a flat two-line frame instead of a recessed
// border: a grey RGB(150,150,150) line right around the text area and a white
// line outside it. Text, limits and signals are QLineEdit's.
// Window thread only.

#include <QLineEdit>

namespace velodar {

class CFlatEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CFlatEdit(QWidget* parent = nullptr);
    ~CFlatEdit() override;

    static constexpr QRgb kInnerFrame = 0xFF969696;  // RGB(150,150,150)
    static constexpr QRgb kOuterFrame = 0xFFFFFFFF;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace velodar
