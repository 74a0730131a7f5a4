#pragma once
// What becomes of a download a web page starts: as a browser does it, the
// user is asked where to keep the file (the download folder and the page's
// file name offered), and it is saved there; a cancelled question drops it.
//
// Only a person's gesture on a page (a click, a key, a choice in its menu)
// lets that page start one download, as only a click opens a new window: a
// download a page's script starts by itself is refused, with one line in
// the event log for the page until its next gesture. At most one question
// is open at a time; what comes while it is open is refused too.
// Window thread only.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace velodar {

class CWebDownloadSaver : public QObject {
public:
    // Handles every download of the profile (the saver is its child).
    static void Attach(QWebEngineProfile* profile);
    // Where a refusal's line goes (the main window's event log).
    static void SetLog(std::function<void(const std::string&)> log);

    // How many of the person's gestures (clicks, keys) a page has had so far.
    static std::uint64_t GestureCount(const QWebEnginePage* page);

    // How long a gesture lets its page start a download (ms).
    static constexpr int kGestureMs = 5000;
    static constexpr const char* kRefusedText = "클릭 없이 시작된 웹 페이지의 다운로드를 막았습니다.";

private:
    explicit CWebDownloadSaver(QObject* parent);
    void OnDownload(QWebEngineDownloadRequest* download);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Takes the page's gesture: true when a person's gesture on it is recent.
    bool TakeGesture(QWebEnginePage* page);
    void Refuse(QWebEngineDownloadRequest* download);
};

} // namespace velodar
