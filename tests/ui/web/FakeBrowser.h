#pragma once
// A browser that records what the windows ask of it and lets a test play
// the engine's part (title, history state, new windows, program links).

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/web/WebBrowser.h"

namespace velodar::test {

class FakeBrowser : public IWebBrowser {
public:
    FakeBrowser() : m_widget(new QWidget) {}
    ~FakeBrowser() override { delete m_widget; }

    QWidget* Widget() override { return m_widget; }
    void Navigate(const QUrl& url) override {
        calls.push_back("navigate " + url.toString().toStdString());
        url_ = url;
    }
    void Post(const QUrl& url, const QByteArray& body) override {
        calls.push_back("post " + url.toString().toStdString() + " " + body.toStdString());
        url_ = url;
    }
    void Back() override { calls.push_back("back"); }
    void Forward() override { calls.push_back("forward"); }
    void Stop() override { calls.push_back("stop"); }
    void Reload() override { calls.push_back("reload"); }
    QUrl Url() const override { return url_; }
    QString Title() const override { return title; }
    bool CanGoBack() const override { return canBack; }
    bool CanGoForward() const override { return canForward; }

    void SetHistory(bool back, bool forward) {
        canBack = back;
        canForward = forward;
        emit historyChanged();
    }

    std::vector<std::string> calls;
    QString title;
    bool canBack = false;
    bool canForward = false;

private:
    QPointer<QWidget> m_widget;
    QUrl url_;
};

// A new-window request as the engine would give it.
class FakeNewWindow : public INewWindowRequest {
public:
    explicit FakeNewWindow(const QString& url) : m_url(url) {}
    QUrl Url() const override { return m_url; }
    void OpenIn(IWebBrowser& target) override { openedIn = &target; }
    IWebBrowser* openedIn = nullptr;

private:
    QUrl m_url;
};

} // namespace velodar::test
