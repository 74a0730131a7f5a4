#pragma once
// "권한 설정": one rights row of a shared folder: the user ID ("[all]" for
// every user without a row of their own), the description and the four
// rights. "전체 허용" switches the ID between "[all]" and an empty edit and
// shows the other fields again as the dialog opened them (what was typed or
// ticked since is dropped). OK accepts any input.
// Window thread only.

#include "ui/settings/ShareTexts.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace velodar {

class CSkinButton;

class CFolderPermDlg : public QDialog {
public:
    explicit CFolderPermDlg(QWidget* parent = nullptr);

    // Before exec(): the row (a new one starts with browse and download on;
    // its folder name is kept).
    void SetFields(const CRightsFields& fields, bool isNew);
    const CRightsFields& Fields() const { return m_fields; }

    // Check box 1044.
    void OnAllowAll();

    QLabel* FolderLabel() const { return m_folder; }
    QLineEdit* UserEdit() const { return m_user; }
    QLineEdit* DescriptionEdit() const { return m_desc; }
    QCheckBox* BrowseBox() const { return m_browse; }
    QCheckBox* DownloadBox() const { return m_download; }
    QCheckBox* UploadBox() const { return m_upload; }
    QCheckBox* AdultBox() const { return m_adult; }
    QCheckBox* AllowAllBox() const { return m_allowAll; }
    CSkinButton* OkButton() const { return m_ok; }

public slots:
    void accept() override;

private:
    void ShowFields();
    CRightsFields ReadFields() const;

    CRightsFields m_fields;
    QLabel* m_folder;
    QLineEdit* m_user;
    QLineEdit* m_desc;
    QCheckBox* m_browse;
    QCheckBox* m_download;
    QCheckBox* m_upload;
    QCheckBox* m_adult;
    QCheckBox* m_allowAll;
    CSkinButton* m_ok;
};

} // namespace velodar
