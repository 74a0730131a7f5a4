#pragma once
// The few settings a login needs (the server's description, the download
// folder and one shared folder) until the full settings dialog exists.

#include <QDialog>

class QLineEdit;

namespace velodar {

class CSettingsStandIn : public QDialog {
public:
    explicit CSettingsStandIn(QWidget* parent = nullptr);
    // Writes the settings; false (and the dialog stays) when a value is refused.
    bool Save();

    QLineEdit* ServerName() const { return m_serverName; }
    QLineEdit* DownloadPath() const { return m_downloadPath; }
    QLineEdit* ShareName() const { return m_shareName; }
    QLineEdit* SharePath() const { return m_sharePath; }

protected:
    void accept() override;

private:
    QLineEdit* m_serverName;
    QLineEdit* m_downloadPath;
    QLineEdit* m_shareName;
    QLineEdit* m_sharePath;
};

} // namespace velodar
