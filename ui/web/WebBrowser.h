#pragma once
// What the windows need of a web browser: navigate, post a form, move in
// the history, stop, reload, and hear of title, history and new-window
// changes. The service's windows are written against this, so their rules
// are tested with a fake; CWebEngineBrowser is the real one.
// Window thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

namespace velodar {

class IWebBrowser;

// A page asked for a new window. Unless OpenIn is called during the signal,
// the browser opens nothing.
class INewWindowRequest {
public:
    virtual ~INewWindowRequest() = default;
    virtual QUrl Url() const = 0;
    // Lets the new window's document load in `target` as the page asked for
    // it (a form post keeps its data).
    virtual void OpenIn(IWebBrowser& target) = 0;
};

class IWebBrowser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IWebBrowser() override = default;

    // The widget that shows the pages (owned by the browser until placed).
    virtual QWidget* Widget() = 0;
    virtual void Navigate(const QUrl& url) = 0;
    // A POST of an "application/x-www-form-urlencoded" body; an empty body
    // is an ordinary GET.
    virtual void Post(const QUrl& url, const QByteArray& formBody) = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void Stop() = 0;
    virtual void Reload() = 0;

    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;

signals:
    void titleChanged(const QString& title);
    // CanGoBack or CanGoForward may have changed.
    void historyChanged();
    void newWindowRequested(velodar::INewWindowRequest& request);
    // The user clicked a link of the program's own scheme; the text as the
    // link's target held it.
    void programLinkClicked(const QByteArray& text);
    void loadFinished(bool ok);
};

} // namespace velodar
