#include "ui/web/WebDownloadSaver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QPointer>

#include <chrono>
#include <optional>

#include "engine/store/SettingsCopies.h"

namespace velodar {
namespace {

constexpr const char* kGestureAt = "velodarGestureAt";
constexpr const char* kRefusalTold = "velodarDownloadRefusalTold";
constexpr const char* kGestures = "velodarGestures";

std::function<void(const std::string&)>& LogTarget() {
    static std::function<void(const std::string&)> log;
    return log;
}

qint64 NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The view a widget belongs to: the view's own inner widgets, and the menu
// it opens, have it among their parents.
QWebEngineView* ViewOf(QObject* object) {
    for (QWidget* w = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr; w;
         w = w->parentWidget())
        if (auto* view = qobject_cast<QWebEngineView*>(w))
            return view;
    return nullptr;
}

bool IsGesture(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
        return event->spontaneous();
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        return event->spontaneous() && !key->isAutoRepeat();
    }
    default:
        return false;
    }
}

bool g_questionOpen = false;

// What the person types into the question's name field stays there: the
// dialog's own late updates (its folder still being read, its list's
// selection) never replace it. Checked once the change has been dealt
// with, so the order of the field's two signals does not matter. The
// person's own choice in the dialog's lists (a click, a key) gives the
// field back to the dialog.
class CTypedNameKeeper : public QObject {
public:
    CTypedNameKeeper(QFileDialog& dialog, QLineEdit* field) : QObject(field), m_field(field) {
        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) { m_typed = text; });
        connect(field, &QLineEdit::textChanged, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (m_typed && m_field->text() != *m_typed)
                    m_field->setText(*m_typed);
            });
        });
        for (QAbstractItemView* list : dialog.findChildren<QAbstractItemView*>()) {
            list->installEventFilter(this);
            list->viewport()->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)
            m_typed.reset();
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_field;
    std::optional<QString> m_typed;
};

void KeepTypedName(QFileDialog& dialog) {
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        new CTypedNameKeeper(dialog, field);
}

} // namespace

CWebDownloadSaver::CWebDownloadSaver(QObject* parent) : QObject(parent) {}

void CWebDownloadSaver::Attach(QWebEngineProfile* profile) {
    auto* saver = new CWebDownloadSaver(profile);
    connect(profile, &QWebEngineProfile::downloadRequested, saver, &CWebDownloadSaver::OnDownload);
    // The gestures of every view are noted as they arrive, before a page sees them.
    qApp->installEventFilter(saver);
}

void CWebDownloadSaver::SetLog(std::function<void(const std::string&)> log) { LogTarget() = std::move(log); }

bool CWebDownloadSaver::eventFilter(QObject* watched, QEvent* event) {
    if (IsGesture(event))
        if (QWebEngineView* view = ViewOf(watched))
            if (QWebEnginePage* page = view->page()) {
                page->setProperty(kGestureAt, NowMs());
                page->setProperty(kRefusalTold, false);
                page->setProperty(kGestures, page->property(kGestures).toULongLong() + 1);
            }
    return QObject::eventFilter(watched, event);
}

std::uint64_t CWebDownloadSaver::GestureCount(const QWebEnginePage* page) {
    return page ? page->property(kGestures).toULongLong() : 0;
}

bool CWebDownloadSaver::TakeGesture(QWebEnginePage* page) {
    if (!page)
        return false;
    const QVariant at = page->property(kGestureAt);
    if (!at.isValid())
        return false;
    // One gesture, one download.
    page->setProperty(kGestureAt, QVariant());
    return NowMs() - at.toLongLong() <= kGestureMs;
}

void CWebDownloadSaver::Refuse(QWebEngineDownloadRequest* download) {
    QWebEnginePage* page = download->page();
    const bool told = page && page->property(kRefusalTold).toBool();
    download->cancel();
    if (told)
        return;
    if (page)
        page->setProperty(kRefusalTold, true);
    if (LogTarget())
        LogTarget()(kRefusedText);
}

void CWebDownloadSaver::OnDownload(QWebEngineDownloadRequest* request) {
    // A page saved by the program itself is no page's own download.
    if (g_questionOpen || (!request->isSavePageDownload() && !TakeGesture(request->page()))) {
        Refuse(request);
        return;
    }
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
    KeepTypedName(dialog);
    g_questionOpen = true;
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    g_questionOpen = false;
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
