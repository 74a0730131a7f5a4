/*
 * Builds the transfer settings page from the kGroups table: one group box with its own exclusive
 * QButtonGroup per policy, each radio registered under its control id, then the power-mode check
 * box and the manual-refresh box. Values and SetValues tie the four groups to CTransferValues
 * fields by index, so the table's order and the fields' order must agree. Stored values are read
 * through CSettingsPresenter only when the constructor is asked to, and the refresh button's
 * answer is shown through the host.
 */
#include "ui/settings/TransferPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/skin/SkinButton.h"
#include "ui/settings/SettingsButtons.h"
#include "ui/settings/SettingsHost.h"

namespace velodar {

namespace {

struct CRadioSpec {
    int id;
    const char* text;
};

struct CGroupSpec {
    const char* title;
    CRadioSpec buttons[3];
};

// Unused slots end with a null text, which the constructor skips. A group's ids are what Values
// writes into its field, e.g. 1101, 1102 or 1103 for the first group.
const CGroupSpec kGroups[4] = {
    {"상대의 파일을 다운로드시 이어받기 방식", {{1101, "확인후 재전송"}, {1102, "덮어쓰기"}, {1103, "이어받기"}}},
    {"내 서버로 다른사람이 업로드시 이어받기 방식", {{1108, "이어올리기"}, {1107, "덮어쓰기"}, {0, nullptr}}},
    {"목록에서 파일 제거시 임시파일 자동삭제", {{1111, "임시파일 삭제안함"}, {1112, "목록에서 제거시 삭제"}, {0, nullptr}}},
    {"파일 전송예약시 동일한 파일이 있을경우", {{1109, "전송취소"}, {1110, "파일전송 (유사이름으로 변경)"}, {0, nullptr}}},
};

} // namespace

CTransferPage::CTransferPage(ISettingsHost& host, QWidget* parent, bool loadValues)
    : QWidget(parent), m_host(host),
      m_power(new QCheckBox(QStringLiteral("파워 모드(이 모드를 사용할 경우 전송속도를 높여줍니다)"), this)),
      m_refresh(MakeSettingsButton(kChangeBitmap, QStringLiteral("수동갱신"), this)) {
    setObjectName(QStringLiteral("transferPage"));
    m_power->setObjectName(QStringLiteral("powerMode"));
    auto* layout = new QVBoxLayout(this);
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(kGroups[g].title), this);
        auto* row = new QHBoxLayout(box);
        // The group makes its radios exclusive; checkedId then gives the chosen control id, or -1
        // while none is checked, as in a page built without values.
        m_groups[g] = new QButtonGroup(this);
        for (const CRadioSpec& spec : kGroups[g].buttons) {
            if (!spec.text)
                continue;
            auto* radio = new QRadioButton(QString::fromUtf8(spec.text), box);
            radio->setObjectName(QStringLiteral("radio%1").arg(spec.id));
            m_groups[g]->addButton(radio, spec.id);
            // The map lets SetValues and Radio reach a button by its id.
            m_radios[spec.id] = radio;
            row->addWidget(radio);
        }
        row->addStretch();
        layout->addWidget(box);
    }
    auto* power = new QGroupBox(QStringLiteral("파워 모드"), this);
    auto* powerRow = new QHBoxLayout(power);
    powerRow->addWidget(m_power);
    layout->addWidget(power);

    auto* refresh = new QGroupBox(QStringLiteral("검색 목록 갱신"), this);
    // The text above its button: beside it, a text wrapped at the dialog's
    // smallest width lost its second line's foot.
    auto* refreshColumn = new QVBoxLayout(refresh);
    auto* refreshRow = new QHBoxLayout;
    auto* explain = new QLabel(QStringLiteral("공유 폴더의 파일을 바꾸셨다면 [수동갱신]을 누르세요. 다른 사용자의 "
                                              "검색에 새 목록이 나옵니다."),
                               refresh);
    explain->setWordWrap(true);
    refreshColumn->addWidget(explain);
    refreshColumn->addLayout(refreshRow);
    refreshRow->addStretch();
    refreshRow->addWidget(m_refresh);
    layout->addWidget(refresh);
    layout->addStretch();

    connect(m_refresh, &QAbstractButton::clicked, this, &CTransferPage::OnManualRefresh);
    // A page built only to be measured returns here with every radio unchecked and the power box
    // clear.
    if (!loadValues)
        return;

    SetValues(CSettingsPresenter::LoadTransfer());
}

void CTransferPage::SetValues(const CTransferValues& values) {
    // map::at throws std::out_of_range for an id with no radio here, such as a stored value
    // outside the table's ids; checking one radio clears the others of its group.
    for (int id : {values.continueRecv, values.serverRecv, values.tempFile, values.existFile})
        m_radios.at(id)->setChecked(true);
    m_power->setChecked(values.quickSend);
}

QRadioButton* CTransferPage::Radio(int id) const {
    const auto it = m_radios.find(id);
    return it == m_radios.end() ? nullptr : it->second;
}

// A group's checkedId is the id given to addButton, so it is the control id itself.
int CTransferPage::Checked(const QButtonGroup* group) const { return group->checkedId(); }

CTransferValues CTransferPage::Values() const {
    CTransferValues values;
    values.continueRecv = Checked(m_groups[0]);
    values.serverRecv = Checked(m_groups[1]);
    values.tempFile = Checked(m_groups[2]);
    values.existFile = Checked(m_groups[3]);
    values.quickSend = m_power->isChecked();
    return values;
}

void CTransferPage::OnManualRefresh() { m_host.ShowMessage(this, CSettingsPresenter::RequestIndexRefresh()); }

} // namespace velodar
