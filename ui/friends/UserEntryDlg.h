#pragma once
// The small dialogs that take one entry of the friend or deny list: "추가"
// (an ID is required) and "변경" (any input, an empty ID included). The ID
// holds at most 20 and the description at most 50 CP949 bytes, whole
// characters only; nothing is trimmed. Enter in either field confirms.

#include "engine/store/AppDatabase.h"

#include <QDialog>

#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace velodar {

class CUserIdDlg : public QDialog {
    Q_OBJECT
public:
    enum EMode { Add, Change };

    // showMessage: where the add dialog's refusal of an empty ID goes (a
    // message box when empty).
    CUserIdDlg(EMode mode, const CUserListRow& entry, QWidget* parent = nullptr,
                  std::function<void(const std::string&)> showMessage = {});

    CUserListRow Entry() const;
    QLineEdit* IdEdit() const { return m_id; }
    QLineEdit* DescriptionEdit() const { return m_desc; }
    QPushButton* OkButton() const { return m_ok; }

    // The longest leading part of the text whose CP949 form has at most
    // maxBytes bytes.
    static QString CutToBytes(const QString& text, int maxBytes);

public slots:
    void accept() override;

private:
    void Limit(QLineEdit* edit, int maxBytes);

    EMode m_mode;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_desc = nullptr;
    QPushButton* m_ok = nullptr;
    std::function<void(const std::string&)> m_showMessage;
};

} // namespace velodar
