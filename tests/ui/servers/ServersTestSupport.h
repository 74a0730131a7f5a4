#pragma once
// What the online servers tests share: a page UI that records the question
// and the clipboard, and one that also checks, while the question is open,
// that another thread can take the online list's lock.

#include "ui/servers/ServerListPresenter.h"

#include "engine/serverlist/ServerList.h"
#include "support/qt/RecordingHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace velodar::test {

class RecordingServersUi : public IServerListUi {
public:
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (list)
            probes.push_back(ProbeLock(*list));
        return answer;
    }
    void CopyText(const std::string& text) override { copied.push_back(text); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    // True when a thread of its own took the list's lock within 5 s.
    static bool ProbeLock(CServerList& list) {
        auto taken = std::async(std::launch::async, [&list] {
            std::lock_guard held(list.Mutex());
            return true;
        });
        return taken.wait_for(std::chrono::seconds(5)) == std::future_status::ready && taken.get();
    }

    std::vector<std::string> questions;
    std::vector<std::string> copied;
    std::vector<std::string> messages;
    std::vector<bool> probes;
    CServerList* list = nullptr; // probed while the question is open
    bool answer = false;
};

// Where a picture of a window goes: <build>/ui-shots/<name>.png.
inline QString ShotPath(const QString& name) {
    QDir dir(QCoreApplication::applicationDirPath());
    if (dir.dirName() == QLatin1String("bin") || dir.dirName() == QLatin1String("tests"))
        dir.cdUp();
    dir.mkpath(QStringLiteral("ui-shots"));
    return dir.filePath(QStringLiteral("ui-shots/") + name + QStringLiteral(".png"));
}

} // namespace velodar::test
