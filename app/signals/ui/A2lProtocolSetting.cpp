/*
 * Builds the page that edits one XCP link record and converts between that record and its
 * controls. Members that match a single control go through the XcpFields table; version, byte
 * order, granularity, CAN type and frame size need conversion, so LoadConfig and SaveConfig treat
 * them by hand. The CAN type decides which frame sizes the size combo offers, so the type has to
 * be set and OnCanTypeChange run before a size is selected. Nothing the user changes reaches a
 * record until SaveConfig is called.
 */
#include "app/signals/ui/A2lProtocolSetting.h"

#include "app/kit/CtrlUtility.h"
#include "app/kit/FieldTable.h"
#include "app/kit/PathEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/UiSeams.h"
#include "app/signals/XcpConfigInfo.h"
#include "app/signals/ui/A2lProtocolSettingIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Item data of the CAN type combo. The record does not store these numbers: it has the flags CanFd
// and CanFdBrs, which LoadConfig and SaveConfig translate.
constexpr int kCanTypeCan = 0;
constexpr int kCanTypeFd = 1;
constexpr int kCanTypeFdBrs = 2;

// One table ties control ids to record members with their limits, and Prepare, Load and Save all
// run over it. It is built on the first call and shared after that, so it must hold nothing that
// belongs to one page. A new plain number or check box needs a line here and a control in the
// constructor.
const CFieldTable<XcpConfigInfo>& XcpFields() {
    static const auto t = CFieldTable<XcpConfigInfo>()
        .Number(IDC_XCP_MASTER_ADDR, &XcpConfigInfo::MasterAddr, {.max = 0xFFFFFFFF, .hex = true})
        .Check(IDC_XCP_MASTER_EXT, &XcpConfigInfo::MasterFrameType)
        .Number(IDC_XCP_SLAVE_ADDR, &XcpConfigInfo::SlaveAddr, {.max = 0xFFFFFFFF, .hex = true})
        .Check(IDC_XCP_SLAVE_EXT, &XcpConfigInfo::SlaveFrameType)
        .Number(IDC_XCP_MAX_CTO, &XcpConfigInfo::MaxCTOByte, {.max = 255})
        .Number(IDC_XCP_MAX_DTO, &XcpConfigInfo::MaxDTOByte, {.max = 65535})
        .Check(IDC_XCP_DLC_FILL, &XcpConfigInfo::MaxDLCFillIsEnable)
        .Number(IDC_XCP_FILL_BYTE, &XcpConfigInfo::FillByte, {.max = 0xFF, .hex = true})
        .Check(IDC_XCP_SEED_KEY, &XcpConfigInfo::seedKeyEnable)
        .EnableWith(IDC_XCP_SEED_KEY, {IDC_XCP_SEED_KEY_PATH, IDC_XCP_SEED_KEY_BROWSE});
    return t;
}

// Keeps the low eight bits and pads to two digits: 5 gives "05" and 0x1AB gives "AB".
QString FillByteText(std::int64_t value) { return QString::asprintf("%02X", static_cast<unsigned>(value & 0xFF)); }

}  // namespace

// Lays the controls out in a grid from top to bottom. The helpers label and hexUnit write into the
// current row without moving on; the last control of a row advances it with row++. The table's
// Prepare and the Ctrl lookups come after the layout because they need the controls to exist.
A2lProtocolSetting::A2lProtocolSetting(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_A2L_PROTOCOL) {
    setObjectName(QString::number(IDD_A2L_PROTOCOL));
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto label = [&](UINT stringId) {
        auto* l = new QLabel(this);
        BindText(l, stringId);
        grid->addWidget(l, row, 0);
        return l;
    };
    auto hexUnit = [&](int column) {
        auto* l = new QLabel(this);
        BindText(l, IDS_XCP_HEX_UNIT);
        grid->addWidget(l, row, column);
    };

    label(IDS_XCP_VERSION_LABEL);
    grid->addWidget(AddCtrl<QLabel>(IDC_XCP_VERSION), row++, 1);

    label(IDS_XCP_MASTER_LABEL);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_XCP_MASTER_ADDR), row, 1);
    hexUnit(2);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_XCP_MASTER_EXT), row++, 3);

    label(IDS_XCP_SLAVE_LABEL);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_XCP_SLAVE_ADDR), row, 1);
    hexUnit(2);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_XCP_SLAVE_EXT), row++, 3);

    label(IDS_XCP_BYTE_ORDER_LABEL);
    auto* order = AddCtrl<QComboBox>(IDC_XCP_BYTE_ORDER);
    AddComboItem(order, 0, QStringLiteral("Intel"));
    AddComboItem(order, 1, QStringLiteral("Motorola"));
    grid->addWidget(order, row++, 1);

    label(IDS_XCP_GRANULARITY_LABEL);
    auto* granularity = AddCtrl<QComboBox>(IDC_XCP_GRANULARITY);
    AddComboItem(granularity, 0, QStringLiteral("BYTE"));
    AddComboItem(granularity, 1, QStringLiteral("WORD"));
    AddComboItem(granularity, 2, QStringLiteral("DWORD"));
    grid->addWidget(granularity, row++, 1);

    label(IDS_XCP_CAN_TYPE_LABEL);
    m_canType = AddCtrl<QComboBox>(IDC_XCP_CAN_TYPE);
    AddComboItem(m_canType, kCanTypeCan, QStringLiteral("CAN"));
    AddComboItem(m_canType, kCanTypeFd, QStringLiteral("CAN FD"));
    AddComboItem(m_canType, kCanTypeFdBrs, QStringLiteral("CAN FD BRS"));
    grid->addWidget(m_canType, row++, 1);

    label(IDS_XCP_MAX_CTO_LABEL);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_XCP_MAX_CTO), row++, 1);
    label(IDS_XCP_MAX_DTO_LABEL);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_XCP_MAX_DTO), row++, 1);

    label(IDS_XCP_DLC_FILL_LABEL);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_XCP_DLC_FILL), row++, 1);
    label(IDS_XCP_MAX_DLC_LABEL);
    m_maxDlc = AddCtrl<QComboBox>(IDC_XCP_MAX_DLC);
    grid->addWidget(m_maxDlc, row++, 1);
    label(IDS_XCP_FILL_BYTE_LABEL);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_XCP_FILL_BYTE), row, 1);
    hexUnit(2);
    // The unit label is the last thing in this row, so the step to the next row stands on its own.
    ++row;

    label(IDS_XCP_SEED_KEY_LABEL);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_XCP_SEED_KEY), row++, 1);
    // The file's row under its box: the tab stays narrow enough to share a laptop screen.
    auto* path = AddCtrl<QLineEdit>(IDC_XCP_SEED_KEY_PATH);
    path->setReadOnly(true);
    path->setMinimumWidth(160);
    grid->addWidget(path, row, 1, 1, 2);
    auto* browse = AddCtrl<QPushButton>(IDC_XCP_SEED_KEY_BROWSE);
    grid->addWidget(browse, row++, 3, Qt::AlignLeft);
    auto* test = AddCtrl<QPushButton>(IDC_XCP_TEST_CONNECTION);
    test->hide();  // the device answers no connection test
    grid->addWidget(test, row++, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);

    for (int id : {IDC_XCP_SEED_KEY_BROWSE, IDC_XCP_TEST_CONNECTION}) BindTemplateText(id);
    XcpFields().Prepare(*this);
    Ctrl<CRangeNumber>(IDC_XCP_FILL_BYTE)->setText(FillByteText(0));
    Ctrl<QLabel>(IDC_XCP_VERSION)->setText(QStringLiteral("0.0"));
    OnCanTypeChange();
    // Brings the seed-key path and its button into line with the check box's starting state.
    ApplyEnableRules();

    // Qt sends activated for a user's choice only, so code that selects a CAN type has to call
    // OnCanTypeChange itself, as LoadConfig does.
    connect(m_canType, qOverload<int>(&QComboBox::activated), this, [this] { OnCanTypeChange(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseSeedKey(); });
}

// Refills the frame sizes for the chosen type. Classic CAN, or no choice, leaves the single size 8
// and locks the combo; both FD types offer 8 to 64 and start at 64. The earlier size is lost in
// the refill, so a caller that wants another one selects it afterwards.
void A2lProtocolSetting::OnCanTypeChange() {
    m_maxDlc->clear();
    if (GetComboSelData(m_canType) == kCanTypeCan || m_canType->currentIndex() < 0) {
        AddComboItem(m_maxDlc, 8, QStringLiteral("8"));
        m_maxDlc->setCurrentIndex(0);
        m_maxDlc->setEnabled(false);
        return;
    }
    for (int dlc : {8, 12, 16, 20, 24, 32, 48, 64}) AddComboItem(m_maxDlc, dlc, QString::number(dlc));
    SelectComboByData(m_maxDlc, 64);
    m_maxDlc->setEnabled(true);
}

void A2lProtocolSetting::OnBrowseSeedKey() {
    std::wstring path;
    if (!GetFilePicker().OpenFile(this, L"so", L"database Files(*.so)|*.so||", path)) return;
    ShowPath(Ctrl<QLineEdit>(IDC_XCP_SEED_KEY_PATH), path);
}

void A2lProtocolSetting::LoadConfig(const XcpConfigInfo& info) {
    XcpFields().Load(*this, info);
    Ctrl<CRangeNumber>(IDC_XCP_FILL_BYTE)->setText(FillByteText(info.FillByte));
    // The high part is the major and the low byte the minor number: 0x0103 shows as "1.3".
    Ctrl<QLabel>(IDC_XCP_VERSION)->setText(QStringLiteral("%1.%2").arg(info.XcpVersion >> 8).arg(info.XcpVersion & 0xFF));
    SelectComboByData(Ctrl<QComboBox>(IDC_XCP_BYTE_ORDER), static_cast<DWORD>(info.ByteFormat));
    // The record holds 1 or 2 for BYTE or WORD while the combo uses 0 and 1; other values show as
    // DWORD.
    const int granularity = info.AddressGranularity == 1 ? 0 : info.AddressGranularity == 2 ? 1 : 2;
    SelectComboByData(Ctrl<QComboBox>(IDC_XCP_GRANULARITY), static_cast<DWORD>(granularity));
    // The BRS flag counts only together with CanFd; alone it still shows plain CAN.
    SelectComboByData(m_canType, info.CanFd && info.CanFdBrs ? kCanTypeFdBrs : info.CanFd ? kCanTypeFd : kCanTypeCan);
    // This must run before the size is selected, since it clears the size list and puts its own
    // default in.
    OnCanTypeChange();
    SelectComboByData(m_maxDlc, info.MaxDLC);
    if (info.seedKeyEnable) Ctrl<QLineEdit>(IDC_XCP_SEED_KEY_PATH)->setText(info.seedKey);
}

void A2lProtocolSetting::SaveConfig(XcpConfigInfo& info) {
    XcpFields().Save(*this, info);
    const DWORD type = GetComboSelData(m_canType);
    // FD BRS sets both flags, FD only the first, and CAN clears both.
    info.CanFd = type == kCanTypeFd || type == kCanTypeFdBrs;
    info.CanFdBrs = type == kCanTypeFdBrs;
    // With no size selected the record keeps the one it has.
    if (m_maxDlc->currentIndex() >= 0) info.MaxDLC = static_cast<std::uint8_t>(GetComboSelData(m_maxDlc));
    const DWORD order = GetComboSelData(Ctrl<QComboBox>(IDC_XCP_BYTE_ORDER));
    if (order != static_cast<DWORD>(CB_ERR)) info.ByteFormat = static_cast<std::int32_t>(order);
}

std::wstring A2lProtocolSetting::GetSeedKeyPath() const {
    return PathIn(Ctrl<QLineEdit>(IDC_XCP_SEED_KEY_PATH));
}

void A2lProtocolSetting::EnableAll(bool enable) {
    setEnabled(enable);
    ApplyEnableRules();
}
