#include "ui/settings/SettingsHost.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

#include "ui/settings/NoticePreview.h"

namespace velodar {

void CSettingsDesktopHost::ShowMessage(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool CSettingsDesktopHost::AskYesNo(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> CSettingsDesktopHost::ChooseFolder(QWidget* parent, const std::string& title,
                                                              const std::string& startFolder) {
    if (chooseFolder)
        return chooseFolder(title, startFolder);
    const QString path = QFileDialog::getExistingDirectory(parent, QString::fromStdString(title),
                                                           QString::fromStdString(startFolder));
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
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
    auto* preview = new CNoticePreview(QString::fromStdString(text));
    preview->show();
}

} // namespace velodar
