#pragma once
// "공유 폴더 설정": one shared folder's name, path and note. The path is
// filled only by the folder picker, which starts at the stored start folder
// (see kPickerKey). OK runs CheckFolderFields; a refusal shows its message
// and the dialog stays. Window thread only.

#include "ui/settings/ShareTexts.h"

#include <QDialog>

class QLineEdit;

namespace velodar {

class CFadeTextStatic;
class CSkinButton;
class ISettingsHost;

class CShareFolderDlg : public QDialog {
public:
    explicit CShareFolderDlg(ISettingsHost& host, QWidget* parent = nullptr);

    // Before exec(): the fields (ignored for a new folder, which starts empty).
    void SetFields(const CFolderFields& fields, bool isNew);
    // After Accepted: the fields as the checks left them.
    const CFolderFields& Fields() const { return m_fields; }

    // The start folder of the picker (created with the home folder when missing).
    static std::string PickerStartFolder();
    // Button 1040.
    void OnSelectFolder();

    QLineEdit* NameEdit() const { return m_name; }
    QLineEdit* PathEdit() const { return m_path; }
    QLineEdit* NoteEdit() const { return m_note; }
    CSkinButton* FolderButton() const { return m_folderButton; }
    CSkinButton* OkButton() const { return m_ok; }
    CFadeTextStatic* FadeLabel() const { return m_fade; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ISettingsHost& m_host;
    CFolderFields m_fields;
    QLineEdit* m_name;
    QLineEdit* m_path;
    QLineEdit* m_note;
    CSkinButton* m_folderButton;
    CSkinButton* m_ok;
    CFadeTextStatic* m_fade;
};


} // namespace velodar
