#pragma once
// Reads the message boxes a window opens while they are up: caption, text,
// text format, buttons and width, then answers each with its first button so the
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
    // The buttons' texts in the box's order, and the box's width as shown.
    QStringList buttons;
    int width = 0;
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
                const QList<QAbstractButton*> buttons = box->buttons();
                QStringList texts;
                for (QAbstractButton* button : buttons)
                    texts.push_back(button->text());
                seen.push_back({box->windowTitle(), box->text(), box->textFormat(), texts, box->width()});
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
