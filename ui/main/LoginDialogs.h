#pragma once
// The dialogs the main window opens around a login, behind one seam so the
// window is tested with a scripted stand-in: the login dialog (modal; the
// login itself starts only after it has closed) and the login-wait dialog
// (shown without blocking; the program closes it, or the person with its
// close box while the login goes on).

#include <QWidget>

#include <string>

namespace velodar {

struct CLoginAnswer {
    bool ok = false;
    std::string userId;   // trimmed, cut to the wire limit
    std::string password;
    std::string webPath;  // a link of the dialog was clicked: the web page to show
};

class ILoginDialogs {
public:
    virtual ~ILoginDialogs() = default;
    virtual CLoginAnswer RunLogin(QWidget* parent) = 0;
    virtual void SetWaitText(const std::string& text) = 0;
    virtual void ShowWait(QWidget* parent) = 0;
    virtual void CloseWait() = 0;
};

} // namespace velodar
