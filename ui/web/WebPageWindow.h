#pragma once
// The one web page window of the main window: the help pages of every page
// and the user boards. Modeless; closing only hides it, and the next page
// shown reuses it. Escape never closes it. Its pages' new windows follow
// the service's rule (RouteNewWindow).
// Window thread only.

#include <QDialog>
#include <QPoint>

#include <optional>

namespace velodar {

class CWebEngineBrowser;

class CWebPageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWebPageDlg(QWidget* parent = nullptr);
    CWebEngineBrowser& Browser() { return *m_browser; }

    // Shows the window raised and active, however it was left before (a
    // maximised one too): its page `geometry.size()`, its outer corner (the
    // window manager's frame) at `geometry.topLeft()`.
    void Present(const QRect& geometry);
    // Caption "벨로다 - <title>" (plain text, as every caption).
    void SetTitle(const QString& title);
    void Navigate(const QUrl& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    CWebEngineBrowser* m_browser;
    // The outer corner asked for, while the window manager may still stand
    // the frame elsewhere.
    std::optional<QPoint> m_corner;
    int m_cornerTries = 0;
};

} // namespace velodar
