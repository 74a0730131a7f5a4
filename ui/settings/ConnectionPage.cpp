/*
 * Builds the connection settings page: a port group, two concurrent-user combo boxes, auto login
 * and auto start check boxes, and a log check box, stacked vertically. Values travel as
 * CConnectionValues: SetValues fills the widgets and Values reads them back, with each combo box's
 * choice given as its index. The constructor can load the stored values at once. The auto-port box
 * enables or disables the port field.
 */
#include "ui/settings/ConnectionPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/settings/SettingsTexts.h"

namespace velodar {

namespace {

QComboBox* UsersList(QWidget* parent) {
    auto* list = new QComboBox(parent);
    QStringList items;
    // One item for each user count from 1 to kUsersItems.
    for (int users = 1; users <= kUsersItems; ++users)
        items << QString::fromStdString(UsersItemText(users));
    // A sorted list: the blank in front of 1..9 sorts them first, so the
    // item for n users has index n - 1.
    items.sort();
    list->addItems(items);
    // Blank until the stored choice is read.
    list->setCurrentIndex(-1);
    return list;
}

QLabel* WrappedLabel(const QString& text, QWidget* parent) {
    // Wrapping lets the long notes fit the group's width instead of widening the page.
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Every widget is parented to the page, so Qt deletes it with the page; object names let them be
// found with findChild.
CConnectionPage::CConnectionPage(QWidget* parent, bool loadValues)
    : QWidget(parent), m_autoLogin(new QCheckBox(QStringLiteral("프로그램 시작시 자동 로그인"), this)),
      m_autoStart(new QCheckBox(QStringLiteral("윈도우 시작시 프로그램  자동 실행"), this)),
      m_autoPort(new QCheckBox(QStringLiteral("서버 포트 자동 설정"), this)), m_port(new QLineEdit(this)),
      m_down(UsersList(this)), m_up(UsersList(this)),
      m_writeLog(new QCheckBox(QStringLiteral("파일 전송시 로그 저장"), this)) {
    setObjectName(QStringLiteral("connectionPage"));
    m_port->setObjectName(QStringLiteral("port"));
    m_down->setObjectName(QStringLiteral("downUsers"));
    m_up->setObjectName(QStringLiteral("upUsers"));

    auto* port = new QGroupBox(QStringLiteral("포트 (Port)"), this);
    auto* portGrid = new QGridLayout(port);
    // The note spans the three columns of row 0, above the label, the field and the check box.
    portGrid->addWidget(WrappedLabel(QStringLiteral("*서버 운영시 사용되는 포트를 임의로 지정할 수 있습니다. 포트가 "
                                                    "중복될경우 임의의포트번호를 설정하세요 (1024~65535)"),
                                     port),
                        0, 0, 1, 3);
    portGrid->addWidget(new QLabel(QStringLiteral("접속 포트 (TCP/UDP)"), port), 1, 0);
    portGrid->addWidget(m_port, 1, 1);
    portGrid->addWidget(m_autoPort, 1, 2);

    auto* users = new QGroupBox(QStringLiteral("동시 접속자수 제한"), this);
    auto* usersGrid = new QGridLayout(users);
    usersGrid->addWidget(new QLabel(QStringLiteral("다운로드"), users), 0, 0);
    usersGrid->addWidget(m_down, 0, 1);
    usersGrid->addWidget(new QLabel(QStringLiteral("업로드"), users), 0, 2);
    usersGrid->addWidget(m_up, 0, 3);
    // The note spans all four columns under the two combo boxes.
    usersGrid->addWidget(WrappedLabel(QStringLiteral("*동시에 접속할수 있는 동시 접속자수를 세팅한다"), users), 1, 0,
                         1, 4);

    auto* autos = new QGroupBox(QStringLiteral("자동 로그인 / 자동 실행"), this);
    auto* autoLayout = new QVBoxLayout(autos);
    autoLayout->addWidget(m_autoLogin);
    autoLayout->addWidget(m_autoStart);

    auto* log = new QGroupBox(QStringLiteral("로그 파일 작성"), this);
    auto* logLayout = new QVBoxLayout(log);
    logLayout->addWidget(m_writeLog);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(port);
    layout->addWidget(users);
    layout->addWidget(autos);
    layout->addWidget(log);
    // The stretch keeps the groups packed at the top.
    layout->addStretch();

    // clicked fires only on user clicks, not on setChecked, so SetValues calls OnAutoPort itself.
    connect(m_autoPort, &QAbstractButton::clicked, this, &CConnectionPage::OnAutoPort);
    // Without loading, the combo boxes stay blank and the fields empty until the caller uses
    // SetValues.
    if (!loadValues)
        return;

    SetValues(CSettingsPresenter::LoadConnection());
}

void CConnectionPage::SetValues(const CConnectionValues& values) {
    m_autoLogin->setChecked(values.autoLogin);
    m_autoStart->setChecked(values.autoStart);
    m_autoPort->setChecked(values.autoPort);
    // Per the sorted list, index n - 1 selects n users; -1 leaves the box blank.
    m_down->setCurrentIndex(values.downIndex);
    m_up->setCurrentIndex(values.upIndex);
    m_port->setText(QString::fromStdString(values.portText));
    m_writeLog->setChecked(values.writeLog);
    // The port field's state must match the loaded check box, and setChecked does not emit
    // clicked.
    OnAutoPort();
}

// The port can be typed only while automatic port setting is off.
void CConnectionPage::OnAutoPort() { m_port->setEnabled(!m_autoPort->isChecked()); }

CConnectionValues CConnectionPage::Values() const {
    CConnectionValues values;
    values.autoLogin = m_autoLogin->isChecked();
    values.autoStart = m_autoStart->isChecked();
    values.autoPort = m_autoPort->isChecked();
    // Gives -1 while a combo box is still blank.
    values.downIndex = m_down->currentIndex();
    values.upIndex = m_up->currentIndex();
    // The port is passed on as typed; nothing here checks its range.
    values.portText = m_port->text().toStdString();
    values.writeLog = m_writeLog->isChecked();
    return values;
}

} // namespace velodar
