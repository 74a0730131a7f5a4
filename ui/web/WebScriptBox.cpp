/*
 * Replaces a web page's alert, confirm and prompt with the program's own non-modal dialogs,
 * answered without blocking the program. The injected box script turns each call into a
 * synchronous GET on the box scheme. The handler checks the request's path, mark header and
 * method, finds the CWebScriptBox by the token in the path, and calls Ask with a callback that
 * replies to the request. Ask consults the rule and either answers at once or shows a dialog and
 * keeps the callback until Finish. A process-wide registry of live boxes links tokens to pages,
 * and RegisterScriptBoxScheme must run before any profile is made.
 */
#include "ui/web/WebScriptBox.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "ui/web/WebDownloadSaver.h"

namespace velodar {
namespace {

// Process-wide sink for the too-often line; it stays empty until SetLog, so Ask tests it before
// calling.
std::function<void(const std::string&)>& LogTarget() {
    static std::function<void(const std::string&)> log;
    return log;
}

// Registry of every live CWebScriptBox: the constructor adds to it and the destructor removes from
// it, and ForToken and EndAll walk it.
std::vector<CWebScriptBox*>& AllBoxes() {
    static std::vector<CWebScriptBox*> boxes;
    return boxes;
}

// A page's own name in its box requests: nothing a page could guess.
QString NewToken() {
    // Two 64-bit values, each written as 16 zero-padded hex digits, so every token is 32
    // characters; for example 0xab becomes "00000000000000ab".
    const quint64 a = QRandomGenerator::system()->generate64();
    const quint64 b = QRandomGenerator::system()->generate64();
    return QString::number(a, 16).rightJustified(16, QLatin1Char('0')) +
           QString::number(b, 16).rightJustified(16, QLatin1Char('0'));
}

// Milliseconds on the steady clock, so changes to the wall clock do not shift the times the rule
// compares.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The page's words as plain text, cut to a length a box can show.
QString BoxText(const QString& text) {
    // For example, 1000 characters are kept whole, and 1001 become 1000 plus an ellipsis. The
    // script sends up to kMaxTextLength + 1 characters so that this case can be seen here.
    if (text.size() <= CWebScriptBox::kMaxTextLength)
        return text;
    return text.left(CWebScriptBox::kMaxTextLength) + QString::fromUtf8("…");
}

// The page's text goes in a plain-text label, so markup from the page is shown as written. A
// prompt adds a line edit, and an alert gets only the accept button.
class CScriptBoxDialog : public QDialog {
public:
    CScriptBoxDialog(CWebScriptBox::EKind kind, const QString& text, const QString& value, QWidget* parent)
        : QDialog(parent) {
        setObjectName(QStringLiteral("scriptBox"));
        setWindowTitle(QApplication::applicationName());
        setWindowModality(Qt::NonModal);
        if (parent)
            setWindowIcon(parent->window()->windowIcon());
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(BoxText(text), this);
        label->setObjectName(QStringLiteral("scriptText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The width bounds let word wrap break long text; SetFixedSize then sizes the dialog to
        // its contents.
        label->setMinimumWidth(280);
        label->setMaximumWidth(460);
        layout->addWidget(label);
        if (kind == CWebScriptBox::EKind::Prompt) {
            m_edit = new QLineEdit(value, this);
            m_edit->setObjectName(QStringLiteral("scriptValue"));
            layout->addWidget(m_edit);
        }
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* ok = buttons->addButton(QString::fromUtf8("확인"), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        if (kind != CWebScriptBox::EKind::Alert)
            buttons->addButton(QString::fromUtf8("취소"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        if (m_edit)
            m_edit->setFocus();
        else
            ok->setFocus();
    }
    // Empty for alert and confirm, which have no line edit.
    QString Value() const { return m_edit ? m_edit->text() : QString(); }

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace

// As a child of the page, the object is deleted with it; registration makes its token findable by
// the handler.
CWebScriptBox::CWebScriptBox(QWebEnginePage* page)
    : QObject(page), m_page(page), m_token(NewToken()) {
    AllBoxes().push_back(this);
}

CWebScriptBox::~CWebScriptBox() {
    auto& all = AllBoxes();
    // Removed first, so ForToken can no longer hand this object to a request.
    std::erase(all, this);
    // The page goes with its requests: nobody is left to answer.
    m_answer = nullptr;
    // Any pending answer is dropped uncalled. data() is null when no box is up, and deleting null
    // does nothing.
    delete m_box.data();
}

void CWebScriptBox::SetLog(std::function<void(const std::string&)> log) { LogTarget() = std::move(log); }

void CWebScriptBox::EndAll() {
    // The loop runs over a copy, so changes to the registry caused by End do not disturb it.
    const std::vector<CWebScriptBox*> all = AllBoxes();
    for (CWebScriptBox* box : all)
        box->End();
}

CWebScriptBox* CWebScriptBox::ForToken(const QString& token) {
    // Tokens from NewToken are never empty, so an empty path segment matches no page.
    if (token.isEmpty())
        return nullptr;
    for (CWebScriptBox* box : AllBoxes())
        if (box->m_token == token)
            return box;
    return nullptr;
}

// In the script, ask builds scheme:token/kind?n=serial&t=text[&v=offered], where the rising n
// keeps each URL distinct. It then sends the request synchronously with the mark header. A 200
// reply starting with "1" yields the rest; anything else, including a thrown error, yields null.
// So confirm is true only on "1", and a cancelled prompt returns null.
QString CWebScriptBox::BoxScript() const {
    // The token stays in the outer function, which no page script can reach.
    return QStringLiteral(R"JS(
(function (token, longest, scheme, markName) {
    'use strict';
    // Taken before any script of the page runs: what the page changes later
    // (a prototype's method, Function.prototype.call, a getter) does not
    // reach the boxes, and nothing the page is handed while it asks leads
    // back to the token.
    var apply = Reflect.apply, Request = window.XMLHttpRequest, proto = Request.prototype;
    var open = proto.open, send = proto.send, mark = proto.setRequestHeader;
    var describe = Object.getOwnPropertyDescriptor;
    var statusOf = describe(proto, 'status').get, textOf = describe(proto, 'responseText').get;
    var encode = window.encodeURIComponent, text = window.String;
    var substr = text.prototype.substr, charAt = text.prototype.charAt;
    var serial = 0;
    function cut(value, length) {
        return apply(substr, text(value), [0, length]);
    }
    function ask(kind, message, offered) {
        var url = scheme + ':' + token + '/' + kind + '?n=' + (++serial) +
            '&t=' + encode(cut(message, longest + 1));
        if (offered !== undefined)
            url += '&v=' + encode(cut(offered, longest));
        var request = new Request();
        var answer = '';
        try {
            apply(open, request, ['GET', url, false]);
            apply(mark, request, [markName, '1']);
            apply(send, request, []);
            answer = apply(statusOf, request, []) === 200 ? apply(textOf, request, []) : '';
        } catch (e) {
            return null;
        }
        return apply(charAt, answer, [0]) === '1' ? apply(substr, answer, [1]) : null;
    }
    window.alert = function alert(message) {
        ask('alert', message === undefined ? '' : message);
    };
    window.confirm = function confirm(message) {
        return ask('confirm', message === undefined ? '' : message) !== null;
    };
    window.prompt = function prompt(message, offered) {
        return ask('prompt', message === undefined ? '' : message, offered === undefined ? '' : offered);
    };
})('%1', %2, '%3', '%4');
)JS")
        .arg(m_token, QString::number(kMaxTextLength), QString::fromLatin1(kScheme), QString::fromLatin1(kMarkHeader));
}

QWidget* CWebScriptBox::BoxParent() const {
    // Null when the page has no view, which makes Ask answer at once.
    QWebEngineView* view = QWebEngineView::forPage(m_page);
    return view ? view->window() : nullptr;
}

// Over its own page: across the top of the page's view, as a browser puts
// its boxes, not where the window manager would centre a dialog (over the
// modal window it stands on). A window of the program that stands over
// the page (the login dialog) is left uncovered: the box goes below it,
// else above it, where the page has room.
void CWebScriptBox::Place(QDialog* box) const {
    // Worked case: a page at (100,200) of 800x600 and a 300x120 box give a framed size of 308x154
    // and x = 500 - 154 = 346. The first top is 200 + min(40, 75) = 240. If a login window at y
    // 250..450 covers it, the candidates are 459 and 88; 88 lies above the page, and 459 fits
    // because its bottom, 612, is within 799.
    QWebEngineView* view = QWebEngineView::forPage(m_page);
    if (!view || !view->isVisible())
        return;
    box->adjustSize();
    const QRect page(view->mapToGlobal(QPoint(0, 0)), view->size());
    // The box with the window manager's frame around it.
    const QSize size(box->width() + 2 * kFrameRoom, box->height() + kTitleRoom + kFrameRoom);
    std::vector<QRect> others;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != box && top != view->window() && top->isVisible() && top->windowType() != Qt::ToolTip &&
            top->windowType() != Qt::Popup && top->frameGeometry().intersects(page))
            others.push_back(top->frameGeometry());
    const int x = page.center().x() - size.width() / 2;
    // The margin shrinks to an eighth of the page's height on short pages.
    std::vector<int> tops{page.top() + std::min(kBoxTopMargin, page.height() / 8)};
    for (const QRect& other : others)
        tops.push_back(other.bottom() + 1 + kGap);
    for (const QRect& other : others)
        tops.push_back(other.top() - kGap - size.height());
    // If no candidate fits, the box goes at the first top even if it overlaps.
    QPoint at(x, tops.front());
    for (const int top : tops) {
        const QRect place(QPoint(x, top), size);
        if (place.top() < page.top() || place.bottom() > page.bottom())
            continue;
        if (std::none_of(others.begin(), others.end(), [&](const QRect& r) { return r.intersects(place); })) {
            at = place.topLeft();
            break;
        }
    }
    if (const QScreen* screen = view->screen()) {
        const QRect room = screen->availableGeometry();
        // The clamp keeps the framed box on the screen's free area; max keeps the upper bound at
        // least the lower, as std::clamp needs, when the box is wider or taller than that area.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - size.height())));
    }
    box->move(at);
}

void CWebScriptBox::Ask(EKind kind, const QString& text, const QString& offered, FAnswer answer) {
    QWidget* parent = BoxParent();
    const auto atOnce = [&answer] {
        if (answer)
            answer(false, QString());
    };
    // The callback runs at once when the page's boxes are hidden, a box is already up, or there is
    // no visible window to stand on.
    if (!m_shown || m_box || !parent || !parent->isVisible())
        return atOnce();
    // The rule gets the current time and the page's gesture count; only Show goes on to a dialog.
    switch (m_rule.Ask(NowMs(), CWebDownloadSaver::GestureCount(m_page))) {
    case CScriptBoxRule::EVerdict::Show:
        break;
    case CScriptBoxRule::EVerdict::AnswerAndTell:
        if (LogTarget())
            LogTarget()(kTooOftenText);
        return atOnce();
    case CScriptBoxRule::EVerdict::Answer:
        return atOnce();
    }
    auto* box = new CScriptBoxDialog(kind, text, offered, parent);
    m_box = box;
    m_answer = std::move(answer);
    // The serial names this box, so EndAsked from a request for an older box leaves it alone.
    ++m_serial;
    connect(box, &QDialog::finished, this, [this, box](int result) {
        // A finished signal from a dialog that is no longer the open box does nothing, so its
        // answer is never given twice.
        if (m_box != box)
            return;
        Finish(result == QDialog::Accepted, box->Value());
    });
    // The box is placed before show, so it first appears in its place.
    Place(box);
    box->show();
    box->raise();
    box->activateWindow();
}

void CWebScriptBox::Finish(bool accepted, const QString& value) {
    // State is cleared before the callback runs, so a callback that asks again finds no box open.
    // deleteLater is used because Finish runs from the dialog's own finished signal.
    QPointer<QDialog> shown = m_box;
    m_box = nullptr;
    FAnswer answer = std::move(m_answer);
    m_answer = nullptr;
    if (shown) {
        shown->hide();
        shown->deleteLater();
    }
    if (answer)
        answer(accepted, accepted ? value : QString());
    emit closed();
}

void CWebScriptBox::End() {
    // reject emits finished, which reaches Finish as not accepted.
    if (m_box)
        m_box->reject();
}

void CWebScriptBox::EndAsked(int serial) {
    if (m_box && m_serial == serial)
        End();
}

namespace {

// A page's box request, answered when its box is: "1" and a prompt's text
// when accepted, "0" when not. What names no page, or no box, is refused.
class CScriptBoxHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // The path must be exactly token/kind; for example, velodar-box:<token>/prompt splits into the
    // token and "prompt".
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QStringList parts = url.path().split(QLatin1Char('/'));
        CWebScriptBox* boxes = parts.size() == 2 ? CWebScriptBox::ForToken(parts[0]) : nullptr;
        std::optional<CWebScriptBox::EKind> kind;
        if (parts.size() == 2 && parts[1] == QLatin1String("alert"))
            kind = CWebScriptBox::EKind::Alert;
        else if (parts.size() == 2 && parts[1] == QLatin1String("confirm"))
            kind = CWebScriptBox::EKind::Confirm;
        else if (parts.size() == 2 && parts[1] == QLatin1String("prompt"))
            kind = CWebScriptBox::EKind::Prompt;
        // Only the box script's own request carries its mark: a picture, a
        // frame or a navigation that names the scheme gets nothing.
        bool marked = false;
        // The header name is matched case-insensitively; if it occurs more than once, the last
        // value decides.
        const QMap<QByteArray, QByteArray> headers = job->requestHeaders();
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            if (it.key().compare(CWebScriptBox::kMarkHeader, Qt::CaseInsensitive) == 0)
                marked = it.value() == "1";
        // Anything unmarked, unknown or not a GET fails without reaching a box.
        if (!boxes || !kind || !marked || job->requestMethod() != QByteArrayLiteral("GET")) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // FullyDecoded undoes the script's encodeURIComponent.
        const QUrlQuery query(url);
        // The job may be destroyed before the person answers; the callback then does nothing.
        QPointer<QWebEngineUrlRequestJob> held(job);
        boxes->Ask(*kind, query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded),
                   query.queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded),
                   [held](bool accepted, const QString& value) {
                       if (!held)
                           return;
                       // The buffer is the job's child and goes with it. The body is "1" plus the
                       // UTF-8 text, or "0", which is what the script's first-character test
                       // reads.
                       auto* body = new QBuffer(held);
                       body->setData(accepted ? QByteArrayLiteral("1") + value.toUtf8() : QByteArrayLiteral("0"));
                       held->reply(QByteArrayLiteral("text/plain;charset=utf-8"), body);
                   });
        // A request that goes unanswered (the page left, its renderer
        // ended) takes its box with it.
        if (held && boxes->Open()) {
            QPointer<CWebScriptBox> owner(boxes);
            const int serial = boxes->Serial();
            connect(job, &QObject::destroyed, boxes, [owner, serial] {
                if (owner)
                    owner->EndAsked(serial);
            });
        }
    }
};

} // namespace

void RegisterScriptBoxScheme() {
    static bool registered = false;
    // The static flag makes later calls no-ops; QtWebEngine accepts scheme registrations only
    // before its profiles exist.
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(CWebScriptBox::kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Asked from every page, secure or not, whatever its content policy.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AnswerScriptBoxes(QWebEngineProfile* profile) {
    RegisterScriptBoxScheme();
    // Installed once per profile; the profile is the handler's parent and owns it.
    if (!profile->urlSchemeHandler(CWebScriptBox::kScheme))
        profile->installUrlSchemeHandler(CWebScriptBox::kScheme, new CScriptBoxHandler(profile));
}

QString LeavePageQuestion() {
    // The context and source text select the web engine's own translation of the question.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace velodar
