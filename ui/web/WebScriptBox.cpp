#include "ui/web/WebScriptBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <vector>

#include "ui/web/WebDownloadSaver.h"

namespace velodar {
namespace {

std::function<void(const std::string&)>& LogTarget() {
    static std::function<void(const std::string&)> log;
    return log;
}

std::vector<CWebScriptBox*>& AllBoxes() {
    static std::vector<CWebScriptBox*> boxes;
    return boxes;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The page's words as plain text, cut to a length a box can show.
QString BoxText(const QString& text) {
    if (text.size() <= CWebScriptBox::kMaxTextLength)
        return text;
    return text.left(CWebScriptBox::kMaxTextLength) + QString::fromUtf8("…");
}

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
    QString Value() const { return m_edit ? m_edit->text() : QString(); }

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace

CWebScriptBox::CWebScriptBox(QWebEnginePage* page) : QObject(page), m_page(page) { AllBoxes().push_back(this); }

CWebScriptBox::~CWebScriptBox() {
    auto& all = AllBoxes();
    std::erase(all, this);
    delete m_box.data();
}

void CWebScriptBox::SetLog(std::function<void(const std::string&)> log) { LogTarget() = std::move(log); }

void CWebScriptBox::EndAll() {
    const std::vector<CWebScriptBox*> all = AllBoxes();
    for (CWebScriptBox* box : all)
        box->End();
}

QWidget* CWebScriptBox::BoxParent() const {
    QWebEngineView* view = QWebEngineView::forPage(m_page);
    return view ? view->window() : nullptr;
}

bool CWebScriptBox::Ask(EKind kind, const QString& text, QString* value) {
    const QString offered = value ? *value : QString();
    if (value)
        value->clear();
    QWidget* parent = BoxParent();
    if (!m_shown || m_box || !parent || !parent->isVisible())
        return false;
    switch (m_rule.Ask(NowMs(), CWebDownloadSaver::GestureCount(m_page))) {
    case CScriptBoxRule::EVerdict::Show:
        break;
    case CScriptBoxRule::EVerdict::AnswerAndTell:
        if (LogTarget())
            LogTarget()(kTooOftenText);
        return false;
    case CScriptBoxRule::EVerdict::Answer:
        return false;
    }
    auto* box = new CScriptBoxDialog(kind, text, offered, parent);
    m_box = box;
    QPointer<CWebScriptBox> self(this);
    QEventLoop wait;
    connect(box, &QDialog::finished, &wait, &QEventLoop::quit);
    connect(box, &QObject::destroyed, &wait, &QEventLoop::quit);
    box->show();
    box->raise();
    box->activateWindow();
    wait.exec();
    // The page may have gone while its box was up: touch nothing of it.
    if (!self)
        return false;
    QPointer<QDialog> shown = m_box;
    m_box = nullptr;
    bool accepted = false;
    if (shown) {
        accepted = shown->result() == QDialog::Accepted;
        if (accepted && value)
            *value = static_cast<CScriptBoxDialog*>(shown.data())->Value();
        shown->hide();
        shown->deleteLater();
    }
    emit closed();
    return accepted;
}

void CWebScriptBox::End() {
    if (m_box && m_box->isVisible())
        m_box->reject();
}

QString LeavePageQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

} // namespace velodar
