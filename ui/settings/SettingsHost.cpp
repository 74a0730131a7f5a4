/*
 * Implements ISettingsHost for the desktop. Messages and yes/no questions always go to the
 * application's own boxes. The folder picker and the notice preview use the injected function when
 * it is set, and otherwise fall back to the desktop picker or a CNoticePreview window. The fatal
 * database error and the illegal-share scan only call their functions and do nothing when those
 * are empty.
 */
#include "ui/settings/SettingsHost.h"

#include <QGuiApplication>
#include <QMessageBox>

#include "controls/skin/AnyFilePicker.h"
#include "controls/skin/AppMessageBox.h"
#include "ui/settings/NoticePreview.h"

namespace velodar {

void CSettingsDesktopHost::ShowMessage(QWidget* parent, const std::string& text) {
    ShowAppMessage(parent, QString::fromStdString(text));
}

bool CSettingsDesktopHost::AskYesNo(QWidget* parent, const std::string& text) {
    return AskAppYesNo(parent, QString::fromStdString(text));
}

std::optional<std::string> CSettingsDesktopHost::ChooseFolder(QWidget* parent, const std::string& title,
                                                              const std::string& startFolder) {
    if (chooseFolder)
        return chooseFolder(title, startFolder);
    return PickFolder(parent, QString::fromStdString(title), QString::fromStdString(startFolder));
}

void CSettingsDesktopHost::FatalDatabaseError(const std::string& text) {
    if (fatal)
        fatal(text);
}

void CSettingsDesktopHost::OpenIllegalShareScan() {
    if (openIllegalShareScan)
        openIllegalShareScan();
}

void CSettingsDesktopHost::ShowNoticePreview(const std::string& text) {
    if (showNoticePreview) {
        showNoticePreview(text);
        return;
    }
    // The window has no parent and is opened with show(), so this returns at once; CNoticePreview
    // sets WA_DeleteOnClose and frees itself when closed.
    auto* preview = new CNoticePreview(QString::fromStdString(text));
    preview->show();
}

} // namespace velodar
