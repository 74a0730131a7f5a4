#pragma once
// The explorer page against the real program parts: this user ("alice")
// is the test process, with its application core logged in at the test
// service, its main window and the explorer page as page 3; the browsed
// user "B" is a velodar-node serving the folder "s". The page's requests go
// to the real browse session, counted on the way.

#include <QApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppCore.h"
#include "nodetest/NodeFixture.h"
#include "support/qt/LiveCore.h"
#include "ui/explorer/ExplorerPage.h"
#include "ui/main/GuiQuestions.h"
#include "ui/main/LoginDialogs.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UiBridge.h"

namespace velodar::test {

// The page's questions, dialog, notice and clipboard, recorded; the folder
// dialog's answer comes from a function the test sets.
class RecordingExplorerUi : public IExplorerUi {
public:
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        if (onQuestion)
            onQuestion();
        return answer;
    }
    std::optional<std::string> RunFolderDialog(const CFolderDialogInput& input) override {
        dialogs.push_back(input);
        return onDialog ? onDialog(input) : std::nullopt;
    }
    void ShowNotice(const std::string& text) override { notices.push_back(text); }
    void CopyText(const std::string& text) override { copied.push_back(text); }

    std::vector<std::string> questions;
    std::vector<CFolderDialogInput> dialogs;
    std::vector<std::string> notices;
    std::vector<std::string> copied;
    bool answer = false;
    std::function<void()> onQuestion;
    std::function<std::optional<std::string>(const CFolderDialogInput&)> onDialog;
};

// The real session's requests, counted.
class CountingRequests : public CBrowserRequests {
public:
    using CBrowserRequests::CBrowserRequests;
    int List(const std::string& path) override {
        lists.push_back(path);
        return CBrowserRequests::List(path);
    }
    int FolderSummary(const std::string& path) override {
        summaries.push_back(path);
        return CBrowserRequests::FolderSummary(path);
    }
    int FileList(const std::string& folder, const std::string& target) override {
        fileLists.push_back(folder + " " + target);
        return CBrowserRequests::FileList(folder, target);
    }
    // With holdStatus, a status request is counted but not sent: its answer
    // is still on its way until the test injects it.
    int ServerStatus() override {
        if (holdStatus) {
            ++heldStatuses;
            return 0;
        }
        return CBrowserRequests::ServerStatus();
    }
    std::vector<std::string> lists;
    std::vector<std::string> summaries;
    std::vector<std::string> fileLists;
    bool holdStatus = false;
    int heldStatuses = 0;
};

class ExplorerFixture : public nodetest::NodeFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the window thread's events until done() or the bound.
    static bool Spin(const std::function<bool()>& done, int ms = 10000);
    // Browses B through the page's ID edit and waits for its root listing.
    void BrowseB();
    // Double-clicks the list row of that name and waits for the listing of path.
    void Enter(const std::string& name, const std::string& path);
    int RowOf(const std::string& name) const;
    // A mouse press on the tree item, as the user makes it.
    void ClickTreeItem(const QModelIndex& index);
    // The tree item below the root with that path of names.
    QModelIndex TreeItem(const std::vector<std::string>& names) const;
    bool LogHas(const std::string& text) const;
    std::string LogText() const;
    // Feeds a report as the bridge would deliver it, with the live generation.
    void Inject(CBrowseReport report);
    // Whether a thread other than this one can take the server list's lock.
    static bool ProbeServerListLock();

    std::unique_ptr<nodetest::NodeProcess> bob;
    std::string aliceHome;
    std::unique_ptr<CAppCore> core;
    CUiBridge bridge;
    CGuiQuestions questions;
    RecordingExplorerUi ui;
    std::unique_ptr<CountingRequests> requests;
    std::unique_ptr<CMainDlg> window;
    CServerExplorerDlg* page = nullptr;

private:
    AnswerLogin m_dialogs;
};

} // namespace velodar::test
