#pragma once
// The advertising window in the main window's lower right corner: a small
// browser on the service's advertising page. The page is loaded when the
// main window is first shown, and again when the main window was moved or
// resized: once the geometry has settled (a drag sends many moves) and
// only when it really changed from where the window first settled.
// Window thread only.

#include <QRect>
#include <QTimer>
#include <QWidget>

namespace velodar {

class IWebBrowser;

class CAdvertWindow : public QWidget {
    Q_OBJECT
public:
    // How long the main window's geometry must stay still before the reload.
    static constexpr int kSettleMs = 400;

    // A null browser is the real one on the service's profile.
    explicit CAdvertWindow(QWidget* parent = nullptr, IWebBrowser* browser = nullptr);
    ~CAdvertWindow() override;

    // A form post of `data` to url; empty data loads the page plainly.
    void PostForm(const QUrl& url, const QByteArray& data);
    IWebBrowser& Browser() { return *m_browser; }
    int Loads() const { return m_loads; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LoadAdvert();
    void OnSettled();

    IWebBrowser* m_browser;
    QWidget* m_watched = nullptr;
    QTimer m_settle;
    QRect m_loadedGeometry;
    int m_loads = 0;
};

} // namespace velodar
