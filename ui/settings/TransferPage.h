#pragma once
// "전송 설정": the resume policies, the temporary files, the same-name
// rule, the power mode and the manual index refresh. Window thread only.

#include "ui/settings/SettingsPresenter.h"

#include <QWidget>

#include <map>

class QButtonGroup;
class QCheckBox;
class QRadioButton;

namespace velodar {

class CSkinButton;
class ISettingsHost;

class CTransferPage : public QWidget {
public:
    // Without loadValues the page only has its controls (to be measured).
    explicit CTransferPage(ISettingsHost& host, QWidget* parent = nullptr, bool loadValues = true);

    CTransferValues Values() const;
    // The stored values, read elsewhere.
    void SetValues(const CTransferValues& values);
    // Button 1068.
    void OnManualRefresh();

    // The radio button of a control id (1101..1112).
    QRadioButton* Radio(int id) const;
    QCheckBox* PowerMode() const { return m_power; }
    CSkinButton* RefreshButton() const { return m_refresh; }

private:
    int Checked(const QButtonGroup* group) const;

    ISettingsHost& m_host;
    std::map<int, QRadioButton*> m_radios;
    QButtonGroup* m_groups[4] = {};
    QCheckBox* m_power;
    CSkinButton* m_refresh;
};

} // namespace velodar
