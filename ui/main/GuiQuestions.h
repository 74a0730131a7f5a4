#pragma once
// The engine's questions (replace? resume? update now?) as message boxes on
// the window thread. A question asked from another thread waits there while
// the window thread shows the box. While a box is open the main window's
// tick skips the page refreshes and speed steps (QuestionOpen).

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>

#include "engine/core/IUserQuestions.h"

namespace velodar {

class CGuiQuestions : public QObject, public IUserQuestions {
public:
    explicit CGuiQuestions(QObject* parent = nullptr);
    // The box's parent (the main window once it exists).
    void SetParentWindow(QWidget* window) { m_window = window; }

    EAnswer Ask(const std::string& text, EButtons buttons) override;

    static bool QuestionOpen() { return s_open.load() > 0; }

private:
    EAnswer AskHere(const std::string& text, EButtons buttons);

    QPointer<QWidget> m_window;
    static std::atomic<int> s_open;
};

// The application's title: the caption of every message box and of the main
// window.
inline constexpr const char* kAppTitle = "벨로다 2.01 (Build 501)";

} // namespace velodar
