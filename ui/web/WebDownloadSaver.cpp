#include "ui/web/WebDownloadSaver.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "engine/store/SettingsCopies.h"

namespace velodar {

void CWebDownloadSaver::Attach(QWebEngineProfile* profile) {
    auto* saver = new CWebDownloadSaver(profile);
    connect(profile, &QWebEngineProfile::downloadRequested, saver, &CWebDownloadSaver::OnDownload);
}

void CWebDownloadSaver::OnDownload(QWebEngineDownloadRequest* request) {
    // The question runs an event loop of its own: the request may go meanwhile.
    QPointer<QWebEngineDownloadRequest> download(request);
    // The user's download folder first, else the engine's own choice.
    QString folder = QString::fromStdString(g_szDownloadPath.Get());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = download->downloadDirectory();
    const QString offered = QDir(folder).filePath(download->downloadFileName());
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("다운로드한 파일을 저장할 곳을 선택해 주세요"),
                       offered);
    dialog.setObjectName(QStringLiteral("webDownloadDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(offered);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (!download)
        return;
    if (!chosen) {
        download->cancel();
        return;
    }
    const QFileInfo target(dialog.selectedFiles().front());
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
}

} // namespace velodar
