#include "controls/skin/AppMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPointer>
#include <QSpacerItem>

#include <algorithm>

namespace velodar {

namespace {

// The window manager's title bar: the window's icon, iconify, maximise and
// close buttons beside the caption, and the caption's own padding.
constexpr int kTitleButtons = 5;
constexpr int kTitleButtonRoom = 24;

// Applies the program's words and the caption's room at every show: the box
// lays itself out anew when its text, picture or buttons change, and fixes
// its size as it is shown, from what its layout needs at least.
class CBoxDresser final : public QObject {
public:
    static constexpr const char* kName = "velodarBoxDresser";
    explicit CBoxDresser(QMessageBox* box) : QObject(box), m_box(box) {
        setObjectName(QString::fromLatin1(kName));
        box->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_box && event->type() == QEvent::Show)
            Dress();
        return false;
    }

private:
    void Dress() {
        for (QAbstractButton* button : m_box->buttons()) {
            const QString text = AppButtonText(m_box->standardButton(button));
            if (!text.isEmpty() && button->text() != text)
                button->setText(text);
        }
        auto* grid = qobject_cast<QGridLayout*>(m_box->layout());
        if (!grid)
            return;
        const int width = CaptionRoomWidth(m_box->windowTitle(), m_box->font());
        if (grid != m_grid) {
            // A row of its own under the rest, as wide as the caption needs:
            // the box's own sizing takes it as the least width of its
            // contents. An empty row adds no spacing.
            m_grid = grid;
            m_room = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->addItem(m_room, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        } else if (m_room->sizeHint().width() != width) {
            m_room->changeSize(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            grid->invalidate();
        }
    }

    QMessageBox* m_box;
    QPointer<QGridLayout> m_grid;
    QSpacerItem* m_room = nullptr;
};

} // namespace

QString AppButtonText(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return QStringLiteral("확인");
    case QMessageBox::Cancel:
        return QStringLiteral("취소");
    case QMessageBox::Yes:
        return QStringLiteral("예(&Y)");
    case QMessageBox::No:
        return QStringLiteral("아니요(&N)");
    case QMessageBox::Close:
        return QStringLiteral("닫기");
    default:
        return {};
    }
}

int CaptionRoomWidth(const QString& caption, const QFont& font) {
    QFont title = font;
    title.setBold(true);
    const int text = QFontMetrics(title).horizontalAdvance(caption);
    return text + text / 4 + kTitleButtons * kTitleButtonRoom;
}

void DressAppMessageBox(QMessageBox& box) {
    // Once for a box (the class has no meta-object of its own to look for).
    if (!box.findChild<QObject*>(QString::fromLatin1(CBoxDresser::kName), Qt::FindDirectChildrenOnly))
        new CBoxDresser(&box);
}

QMessageBox* NewAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                              QWidget* parent) {
    auto* box = new QMessageBox(icon, QCoreApplication::applicationName(), text, buttons, parent);
    box->setTextFormat(Qt::PlainText);
    DressAppMessageBox(*box);
    return box;
}

int ExecAppMessageBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
                      QWidget* parent) {
    // The parent may go while the box waits, and the box with it.
    QPointer<QMessageBox> box = NewAppMessageBox(icon, text, buttons, parent);
    const int chosen = box->exec();
    delete box.data();
    return chosen;
}

void ShowAppMessage(QWidget* parent, const QString& text) {
    ExecAppMessageBox(QMessageBox::Information, text, QMessageBox::Ok, parent);
}

bool AskAppYesNo(QWidget* parent, const QString& text) {
    return ExecAppMessageBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, parent) ==
           QMessageBox::Yes;
}

} // namespace velodar
