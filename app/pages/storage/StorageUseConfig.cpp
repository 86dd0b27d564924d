/*
 * Divides the recording storage among the CAN, LIN, DI and GPS sources, aiming at a sum of 100.
 * LoadConfig reads on states, quotas and the record format of the current device into a share
 * board and shows them; source events and saving are ignored until it has run. Edits and events
 * then pass through the board and renew the total box, whose text decides whether the shares must
 * be scaled. SaveConfig scales if needed and writes the quotas back. The constructor builds
 * widgets for the largest case, and LoadConfig shows those the device has.
 */
#include "app/pages/storage/StorageUseConfig.h"

#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/IniIoSections.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/storage/StorageShareIds.h"
#include "app/pages/storage/StorageUseConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "CRF" and "BLF" by item index; the page offers "BLF" only where the model
// keeps the choice.
constexpr ComboItem kStorageUseFormats[] = {{0, 0}, {1, 0}};

// A share's key in the quota record (the network layout names every CAN share).
template <class Access>
std::string QuotaKey(Access member) {
    // member is either a pointer to member or a lambda that returns a reference. The lambda form
    // serves array elements such as Can[i], which a pointer to member cannot name.
    return QuotaNetDesc().Home() + "/" + QuotaNetDesc().KeyOf(member);
}

}  // namespace

const CFieldTable<RecordFormatCfg>& CStorageUseConfig::Fields() {
    static const auto table = CFieldTable<RecordFormatCfg>(RecordFormatDesc())
                                  .Combo(IDC_SU_FORMAT, &RecordFormatCfg::CanRcType, kStorageUseFormats).PageItems()
                                  .Label(IDC_SU_FORMAT_LABEL);
    return table;
}

CStorageUseConfig::CStorageUseConfig(QWidget* parent) : CFormPage(IDD_STORAGE_USE_PAGE, IDD_STORAGE_USE_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto changed = [this] { UpdateShareTotal(); };
    // Tabs for the maximum number of CAN channels are made once, and LoadConfig limits how many
    // are shown. Callbacks fired during construction end in UpdateShareTotal, which returns until
    // m_loaded is set.
    m_tabs = AddShareTabs(*this, IDC_SU_CAN_TABS, nullptr, kStorageUseCanTabs, CStorageShareDlg::Kind::Can,
                          QStringLiteral("CAN"), changed);
    layout->addWidget(m_tabs);

    auto* rows = new QGridLayout;
    m_lin = AddShareRow(*this, rows, 0, IDC_SU_LIN_CHECK, IDC_SU_LIN_EDIT, IDC_SU_LIN_SLIDER, changed);
    m_di[0] = AddShareRow(*this, rows, 1, IDC_SU_DI0_CHECK, IDC_SU_DI0_EDIT, IDC_SU_DI0_SLIDER, changed);
    m_di[1] = AddShareRow(*this, rows, 2, IDC_SU_DI1_CHECK, IDC_SU_DI1_EDIT, IDC_SU_DI1_SLIDER, changed);
    m_gps = AddShareRow(*this, rows, 3, IDC_SU_GPS_CHECK, IDC_SU_GPS_EDIT, IDC_SU_GPS_SLIDER, changed);
    rows->setColumnStretch(3, 1);
    layout->addLayout(rows);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AddCtrl<QLabel>(IDC_SU_TOTAL_LABEL));
    auto* total = AddCtrl<QLineEdit>(IDC_SU_TOTAL);
    total->setReadOnly(true);
    total->setMaximumWidth(total->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    bottom->addWidget(total);
    bottom->addWidget(new QLabel(QStringLiteral("%"), this));
    bottom->addStretch(1);
    bottom->addWidget(AddCtrl<QPushButton>(IDC_SU_SCALE));
    bottom->addWidget(AddCtrl<QPushButton>(IDC_SU_DEFAULTS));
    layout->addLayout(bottom);

    auto* format = new QHBoxLayout;
    format->addWidget(AddCtrl<QLabel>(IDC_SU_FORMAT_LABEL));
    format->addWidget(AddCtrl<QComboBox>(IDC_SU_FORMAT));
    format->addStretch(1);
    layout->addLayout(format);
    layout->addStretch(1);

    Fields().Prepare(*this);
    for (int id : {IDC_SU_LIN_CHECK, IDC_SU_DI0_CHECK, IDC_SU_DI1_CHECK, IDC_SU_GPS_CHECK, IDC_SU_TOTAL_LABEL})
        BindTemplateText(id);
    BindText(IDC_SU_SCALE, IDS_SU_SCALE);
    BindText(IDC_SU_DEFAULTS, IDS_SU_DEFAULTS);
    BindText(IDC_SU_FORMAT_LABEL, IDS_SU_FORMAT);
    BindRetext(m_tabs, [this] { m_tabs->Retext(); });
    connect(Ctrl<QPushButton>(IDC_SU_SCALE), &QPushButton::clicked, this, [this] { AdjustSharesTo100(); });
    connect(Ctrl<QPushButton>(IDC_SU_DEFAULTS), &QPushButton::clicked, this, [this] { ApplySharePresets(); });
    // The bus is given this page's address, so the destructor has to unsubscribe it.
    CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, this);
}

CStorageUseConfig::~CStorageUseConfig() { CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, this); }

CStorageShareDlg* CStorageUseConfig::CanShare(int i) const { return m_tabs->Child<CStorageShareDlg>(i); }

// isHidden reflects what LoadConfig requested through SetVisible, whereas isVisible would also be
// false while the whole page is off screen. An unknown kind or a DI index outside 0 and 1 gives
// false.
bool CStorageUseConfig::RowShown(int kind, int index) const {
    const ShareRowCtrls* row = kind == StorageLin ? &m_lin : kind == StorageGps ? &m_gps
                              : kind == StorageDi && index >= 0 && index < 2 ? &m_di[index] : nullptr;
    return row && !row->edit->isHidden();
}

void CStorageUseConfig::LoadConfig() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    IDeviceCfg* cfg = CurCfg();
    const DeviceModelRow* row = ModelRowOf(type);
    // The counts are limited to the widgets that exist: a model row with a DiCount of 4 gives 2,
    // and a device without a model row gives 0 throughout.
    m_canCount = std::clamp(row ? row->CanCount : 0, 0, kStorageUseCanTabs);
    m_linCount = std::clamp(row ? row->LinCount : 0, 0, 1);
    m_diCount = std::clamp(row ? row->DiCount : 0, 0, 2);
    m_gpsPresent = row && row->GnssMask > 0;

    // The on states as the configuration has them now: the source pages with
    // lower ids have published theirs before this page was loaded.
    m_board = CShareBoard();
    // Replacing the board drops the widgets an earlier load registered for another device. The
    // values set below go into the model and reach the widgets at Push.
    m_board.SetModel(CStorageShareModel::StorageUseForType(type));
    CStorageShareModel& shares = m_board.Model();
    m_tabs->SetShownCount(m_canCount);
    for (int i = 0; i < m_canCount; ++i) {
        m_board.AddDialog(StorageCan, i, CanShare(i));
        shares.SetOn(StorageCan, i, cfg->GetCanEnable(static_cast<unsigned>(i)) != 0);
        shares.SetValue(StorageCan, i, cfg->GetQuota(StorageCan, i));
    }
    // Registered even when the row is hidden: the board walks the model's shares, so a row without
    // a share is left alone.
    m_board.AddRow(StorageLin, 0, m_lin);
    m_lin.SetVisible(m_linCount > 0);
    if (m_linCount > 0) {
        shares.SetOn(StorageLin, 0, cfg->GetLinEnable(0) != 0);
        shares.SetValue(StorageLin, 0, cfg->GetQuota(StorageLin, 0));
    }
    for (int i = 0; i < 2; ++i) {
        m_board.AddRow(StorageDi, i, m_di[i]);
        m_di[i].SetVisible(i < m_diCount);
        if (i >= m_diCount) continue;
        shares.SetOn(StorageDi, i, cfg->GetDiEnable(static_cast<unsigned>(i)) != 0);
        shares.SetValue(StorageDi, i, cfg->GetQuota(StorageDi, i));
    }
    m_board.AddRow(StorageGps, 0, m_gps);
    m_gps.SetVisible(m_gpsPresent);
    if (m_gpsPresent) {
        shares.SetOn(StorageGps, 0, cfg->GetGpsEnable() != 0);
        shares.SetValue(StorageGps, 0, cfg->GetQuota(StorageGps, 0));
    }

    // "BLF" only where the model's configuration keeps the choice.
    m_format = RecordFormatCfg{};
    m_formatKept = cfg->GetParam(IDeviceCfg::ParamCanRcType, &m_format.CanRcType, sizeof m_format.CanRcType) != 0;
    m_formatCount = m_formatKept && StorageUseOffersBlf(type) ? 2 : 1;
    auto* combo = Ctrl<QComboBox>(IDC_SU_FORMAT);
    // The list is refilled on each load, as its length depends on the device, and has to be
    // complete before Load selects an entry.
    combo->clear();
    AddComboItem(combo, 0, QStringLiteral("CRF"));
    if (m_formatCount > 1) AddComboItem(combo, 1, QStringLiteral("BLF"));
    Fields().Load(*this, m_format);

    m_board.Push();
    m_loaded = true;
    // The callbacks were ignored during Push, so the total is computed here, and TotalIs100 needs
    // the box text to be current. A loaded total of 90, for example, is scaled at once.
    UpdateShareTotal();
    if (!TotalIs100()) AdjustSharesTo100();
}

// Names the quota keys of the device's shares that are off. SaveConfig writes 0 for those, so
// their stored number can change without the user touching the page.
std::vector<std::string> CStorageUseConfig::KeysChangedOnLoad() const {
    std::vector<std::string> keys;
    if (!m_loaded) return keys;
    const CStorageShareModel& shares = Shares();
    auto key = [](auto member) { return QuotaKey(member); };
    for (int i = 0; i < m_canCount; ++i)
        if (!shares.IsOn(StorageCan, i)) keys.push_back(key([i](auto& r) -> auto& { return r.Can[i]; }));
    for (int i = 0; i < m_diCount; ++i)
        if (!shares.IsOn(StorageDi, i)) keys.push_back(key([i](auto& r) -> auto& { return r.Di[i]; }));
    if (m_linCount > 0 && !shares.IsOn(StorageLin, 0)) keys.push_back(key(&StorageQuotaCfg::Lin));
    if (m_gpsPresent && !shares.IsOn(StorageGps, 0)) keys.push_back(key(&StorageQuotaCfg::GPS));
    return keys;
}

std::vector<FieldInfo> CStorageUseConfig::BoundFields() const {
    // The options are cut to what LoadConfig offered: with m_formatCount at 1, only the first
    // format remains.
    std::vector<FieldInfo> rows = Fields().Rows();
    // Only the models that keep the choice have the key (the row table says which).
    for (FieldInfo& f : rows)
        f.options = std::span<const ComboItem>(kStorageUseFormats).first(static_cast<size_t>(m_formatCount));
    // The shares, each keyed by its quota member; the CAN tabs beyond the model's channels hold none.
    for (FieldInfo f : ShareNumberRows(this)) {
        // The CAN tabs use the same edit id, so the channel is found by comparing the edit's
        // parent with the dialogs of the device's channels. With 2 channels, an edit in the third
        // tab matches none and is dropped.
        if (f.ctrlId == IDC_SHARE_CAN_EDIT) {
            int tab = -1;
            for (int i = 0; i < m_canCount && tab < 0; ++i)
                if (f.within == CanShare(i)) tab = i;
            if (tab < 0) continue;
            f.key = QuotaKey([tab](auto& r) -> auto& { return r.Can[tab]; });
        } else if (f.ctrlId == IDC_SU_LIN_EDIT) {
            f.key = QuotaKey(&StorageQuotaCfg::Lin);
        } else if (f.ctrlId == IDC_SU_DI0_EDIT || f.ctrlId == IDC_SU_DI1_EDIT) {
            const int di = f.ctrlId == IDC_SU_DI0_EDIT ? 0 : 1;
            f.key = QuotaKey([di](auto& r) -> auto& { return r.Di[di]; });
        } else if (f.ctrlId == IDC_SU_GPS_EDIT) {
            f.key = QuotaKey(&StorageQuotaCfg::GPS);
        }
        rows.push_back(f);
    }
    return rows;
}

bool CStorageUseConfig::TotalIs100() const { return Ctrl<QLineEdit>(IDC_SU_TOTAL)->text() == QLatin1String("100"); }

void CStorageUseConfig::SaveConfig() {
    if (!m_loaded) return;
    // Scaling comes before the quotas are written, so that the configuration receives the numbers
    // the page then shows.
    ScaleSharesBeforeSave(Ctrl<QLineEdit>(IDC_SU_TOTAL), [this] { AdjustSharesTo100(); });
    IDeviceCfg* cfg = CurCfg();
    if (m_canCount > 0) {
        Fields().Save(*this, m_format);
        cfg->SetParam(IDeviceCfg::ParamCanRcType, &m_format.CanRcType, sizeof m_format.CanRcType);
    }
    m_board.Pull();
    const CStorageShareModel& shares = m_board.Model();
    // A share that is off is written as 0 even if its edit shows 30; the edit keeps its number.
    auto counted = [&shares](StorageKind kind, int i) { return shares.IsOn(kind, i) ? shares.Value(kind, i) : 0; };
    for (int i = 0; i < m_canCount; ++i) cfg->SetQuota(StorageCan, i, counted(StorageCan, i));
    for (int i = 0; i < m_diCount; ++i) cfg->SetQuota(StorageDi, i, counted(StorageDi, i));
    for (int i = 0; i < m_linCount; ++i) cfg->SetQuota(StorageLin, i, counted(StorageLin, i));
    if (m_gpsPresent) cfg->SetQuota(StorageGps, 0, counted(StorageGps, 0));
}

void CStorageUseConfig::UpdateShareTotal() {
    // While a Push runs, the edits it changes lead here. Skipping those calls leaves one update to
    // the callers, once Push has ended.
    if (m_board.Pushing() || !m_loaded) return;
    Ctrl<QLineEdit>(IDC_SU_TOTAL)->setText(QString::number(m_board.Total()));
}

void CStorageUseConfig::AdjustSharesTo100() {
    m_board.ScaleTo100();
    UpdateShareTotal();
}

void CStorageUseConfig::ApplySharePresets() {
    m_board.ApplyDefaults();
    UpdateShareTotal();
}

// a packs the source, with the kind in the upper 16 bits and the index in the lower: 0x20001 means
// kind 2, index 1. Events before the first load can be dropped, since LoadConfig reads the on
// states itself.
void CStorageUseConfig::OnEvent(int topic, int a, int b) {
    if (topic != EVT_SOURCE_ENABLE || !m_loaded) return;
    if (m_board.OnSourceEvent(a >> 16, a & 0xFFFF, b != 0)) UpdateShareTotal();
}
