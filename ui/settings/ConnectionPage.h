#pragma once
// "접속 설정": automatic login and start, the port, the users limits and
// the transfer log. Window thread only.

#include "ui/settings/SettingsPresenter.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace velodar {

class CConnectionPage : public QWidget {
public:
    // Without loadValues the page only has its controls (to be measured).
    explicit CConnectionPage(QWidget* parent = nullptr, bool loadValues = true);

    CConnectionValues Values() const;
    // The stored values, read elsewhere.
    void SetValues(const CConnectionValues& values);
    // Check 1045: the port edit is enabled exactly when it is off.
    void OnAutoPort();

    QCheckBox* AutoLogin() const { return m_autoLogin; }
    QCheckBox* AutoStart() const { return m_autoStart; }
    QCheckBox* AutoPort() const { return m_autoPort; }
    QLineEdit* Port() const { return m_port; }
    QComboBox* DownUsers() const { return m_down; }
    QComboBox* UpUsers() const { return m_up; }
    QCheckBox* WriteLog() const { return m_writeLog; }

private:
    QCheckBox* m_autoLogin;
    QCheckBox* m_autoStart;
    QCheckBox* m_autoPort;
    QLineEdit* m_port;
    QComboBox* m_down;
    QComboBox* m_up;
    QCheckBox* m_writeLog;
};

} // namespace velodar
