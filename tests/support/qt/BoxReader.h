#pragma once
// Reads the message boxes a window opens while they are up: caption, text
// and text format, then answers each with its first button so the
// opener's wait ends. Window thread only.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstddef>
#include <vector>

namespace velodar::test {

struct SeenBox {
    QString caption;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads every message box that comes up and answers it with its first
// button, so the opener's wait ends.
class BoxReader {
public:
    // Runs the event loop until `count` boxes were read (bounded).
    void WaitFor(std::size_t count) {
        QElapsedTimer clock;
        clock.start();
        // The poll's own timer keeps events coming, so each wait ends soon.
        while (seen.size() < count && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    BoxReader() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible() || m_answered.contains(box))
                    continue;
                m_answered.push_back(box);
                seen.push_back({box->windowTitle(), box->text(), box->textFormat()});
                const QList<QAbstractButton*> buttons = box->buttons();
                if (!buttons.isEmpty())
                    buttons.front()->click();
                else
                    box->done(0);
            }
        });
        m_poll.start(10);
    }

    std::vector<SeenBox> seen;

private:
    QTimer m_poll;
    QList<QPointer<QMessageBox>> m_answered;
};

} // namespace velodar::test
