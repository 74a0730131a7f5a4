#pragma once
// What becomes of a download a web page starts: as a browser does it, the
// user is asked where to keep the file (the download folder and the page's
// file name offered), and it is saved there; a cancelled question drops it.
// Window thread only.

#include <QObject>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace velodar {

class CWebDownloadSaver : public QObject {
public:
    // Handles every download of the profile (the saver is its child).
    static void Attach(QWebEngineProfile* profile);

private:
    using QObject::QObject;
    void OnDownload(QWebEngineDownloadRequest* download);
};

} // namespace velodar
