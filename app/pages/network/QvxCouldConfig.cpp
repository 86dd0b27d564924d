/*
 * Edits a logger's cloud connection: the server, the sources to upload, the upload mode with its
 * compression, and clock synchronisation. LoadConfig first has ReadModelState find out what the
 * model offers, then reads the configuration into records that field tables put on the controls;
 * SaveConfig goes back the same way and leaves out groups the configuration does not keep. Members
 * set by a load steer enabling, the bound fields, the reported keys and the save, so a load has to
 * come first. Through the event bus the page also follows sources that are switched on or off.
 */
#include "app/pages/network/QvxCouldConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniUploadSections.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/DialogCANQvxCloudEnable.h"
#include "app/pages/network/QvxCouldConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <tuple>
#include <utility>

namespace {

// This many tabs are created once in the constructor; ReadModelState then shows as many of them as
// the model has channels.
constexpr int kMaxCanTabs = 24;
constexpr int kServerMaxChars = 63;

// Real time must stay first: a model that offers nothing else gets just the first row of this
// list.
constexpr ComboItem kQvxCouldUploadModes[] = {{kUploadRealTime, 917}, {kUploadSaving, 918}};
constexpr ComboItem kIfaces[] = {{0, 830}, {1, 831}, {2, 832}};

constexpr NumberRule kQvxCouldPortRule{.min = 1, .max = 65535};
// Applies to the number in the edit. Scale(1024) in UploadFields converts between that number and
// CompressSize.
constexpr NumberRule kQvxCouldSizeRule{.min = 1, .max = 64};
constexpr NumberRule kTimeRule{.min = 500, .max = 60000};
constexpr NumberRule kQvxCouldIntervalRule{.min = 30, .max = 1440};
constexpr NumberRule kToleranceRule{.min = 1, .max = 60};

constexpr std::pair<int, UINT> kQvxCouldTexts[] = {
    {IDC_QC_ENABLE, 681},         {IDC_QC_LIN, 682},           {IDC_QC_DI0, 683},
    {IDC_QC_DI1, 684},            {IDC_QC_GPS, 685},           {IDC_QC_CUSTOM_SERVER, 752},
    {IDC_QC_SERVER_LABEL, 753},   {IDC_QC_PORT_LABEL, 754},    {IDC_QC_IFACE_LABEL, 833},
    {IDC_QC_MODE_LABEL, 1032},    {IDC_QC_SIZE_LABEL, 1034},   {IDC_QC_SIZE_UNIT, 1067},
    {IDC_QC_TIME_LABEL, 1036},    {IDC_QC_TIME_UNIT, 1037},    {IDC_QC_SYNC, 120},
    {IDC_QC_INTERVAL_LABEL, 121}, {IDC_QC_INTERVAL_UNIT, 122}, {IDC_QC_TOLERANCE_LABEL, 123},
    {IDC_QC_TOLERANCE_UNIT, 124},
};

// Shown or hidden together by ReadModelState, depending on the model. The interface combo is not
// among them because it stays hidden.
constexpr int kUploadOptionIds[] = {IDC_QC_MODE_LABEL, IDC_QC_SIZE_LABEL, IDC_QC_SIZE_UNIT, IDC_QC_TIME_LABEL,
                                    IDC_QC_TIME_UNIT, IDC_QC_UPLOAD_MODE, IDC_QC_COMPRESS_SIZE, IDC_QC_COMPRESS_TIME};
// The synchronisation box itself is left out: these need it ticked, while the box must stay usable
// to be ticked at all.
constexpr int kSyncIds[] = {IDC_QC_SYNC_INTERVAL, IDC_QC_SYNC_TOLERANCE, IDC_QC_INTERVAL_LABEL, IDC_QC_INTERVAL_UNIT,
                            IDC_QC_TOLERANCE_LABEL, IDC_QC_TOLERANCE_UNIT};

// The box of a source other than a CAN channel; 0 when it has none.
int SourceBox(int kind, int index) {
    if (kind == SOURCE_LIN && index == 0) return IDC_QC_LIN;
    if (kind == SOURCE_DI && index == 0) return IDC_QC_DI0;
    if (kind == SOURCE_DI && index == 1) return IDC_QC_DI1;
    if (kind == SOURCE_GPS && index == 0) return IDC_QC_GPS;
    // An input 2 or a second LIN ends here, and OnEvent then leaves the boxes alone.
    return 0;
}

// Asked anew on each use. LoadConfig compares the stored server with it, and SaveConfig writes it
// when the custom box is not ticked.
std::wstring SettingsServer() { return DefaultIotServer(); }
// Given as text: the load compares it as text and the save reads it through the port rule.
std::wstring SettingsPort() { return std::to_wstring(DefaultIotPort()); }

}  // namespace

// Covers the fields of IotCfg. The LIN, input and custom server boxes have no row and are handled
// by hand in LoadConfig and SaveConfig; the CAN boxes use the table of their tabs.
const CFieldTable<IotCfg>& CQvxCouldConfig::Fields() {
    using R = IotCfg;
    static const auto table = CFieldTable<R>(IotDesc())
                                  .Check(IDC_QC_ENABLE, &R::Enable)
                                  .Text(IDC_QC_SERVER, &R::Url, kServerMaxChars).Chars(kHostNameChars)
                                  .Label(IDC_QC_SERVER_LABEL)
                                  .Number(IDC_QC_PORT, &R::Port, kQvxCouldPortRule).Label(IDC_QC_PORT_LABEL)
                                  .Check(IDC_QC_GPS, &R::GPS)
                                  .Combo(IDC_QC_IFACE, &R::Iface, kIfaces).Label(IDC_QC_IFACE_LABEL)
                                  .Check(IDC_QC_SYNC, &R::AutoSyncTime)
                                  .Number(IDC_QC_SYNC_INTERVAL, &R::AutoSyncInterval, kQvxCouldIntervalRule)
                                  .Label(IDC_QC_INTERVAL_LABEL)
                                  .Number(IDC_QC_SYNC_TOLERANCE, &R::AutoSyncTolerance, kToleranceRule)
                                  .Label(IDC_QC_TOLERANCE_LABEL);
    return table;
}

// A table of its own because the record is read and written separately and may be absent from a
// configuration, see m_uploadKept.
const CFieldTable<UploadCompressCfg>& CQvxCouldConfig::UploadFields() {
    using R = UploadCompressCfg;
    static const auto table = CFieldTable<R>(UploadCompressDesc())
                                  .Combo(IDC_QC_UPLOAD_MODE, &R::UpMode, kQvxCouldUploadModes).Label(IDC_QC_MODE_LABEL)
                                  .Number(IDC_QC_COMPRESS_SIZE, &R::CompressSize, kQvxCouldSizeRule).Scale(1024)
                                  .Label(IDC_QC_SIZE_LABEL)
                                  .Number(IDC_QC_COMPRESS_TIME, &R::CompressTimeout, kTimeRule).Label(IDC_QC_TIME_LABEL);
    return table;
}

CQvxCouldConfig::CQvxCouldConfig(QWidget* parent) : CFormPage(IDD_QVX_CLOUD_PAGE, IDD_QVX_CLOUD_TEMPLATE, parent) {
    CEventBus::GetInstance().Subscribe(EVT_SOURCE_ENABLE, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_QC_ENABLE));

    auto* serverRow = new QGridLayout;
    serverRow->addWidget(AddCtrl<QCheckBox>(IDC_QC_CUSTOM_SERVER), 0, 0, 1, 4);
    serverRow->addWidget(AddCtrl<QLabel>(IDC_QC_SERVER_LABEL), 1, 0);
    auto* server = AddCtrl<CCustomEdit>(IDC_QC_SERVER);
    SanitizeHostNameOnLeave(server);
    serverRow->addWidget(server, 1, 1);
    serverRow->addWidget(AddCtrl<QLabel>(IDC_QC_PORT_LABEL), 1, 2);
    serverRow->addWidget(AddCtrl<CRangeNumber>(IDC_QC_PORT), 1, 3);
    serverRow->setColumnStretch(1, 3);
    serverRow->setColumnStretch(3, 1);
    layout->addLayout(serverRow);

    m_tabs = AddCtrl<CTabHost>(IDC_QC_TABS);
    // The tabs are made for the largest model, so changing the model needs no new widgets. The
    // index given here is the CAN channel number.
    for (int i = 0; i < kMaxCanTabs; ++i)
        m_tabs->AddChild(new CDialogCANQvxCloudEnable(i, *this, m_tabs),
                         [](int index) { return QStringLiteral("CAN%1").arg(index); });
    BindRetext(m_tabs, [this] { m_tabs->Retext(); });
    layout->addWidget(m_tabs);
    auto* sources = new QGridLayout;
    sources->addWidget(AddCtrl<QCheckBox>(IDC_QC_LIN), 0, 0);
    sources->addWidget(AddCtrl<QCheckBox>(IDC_QC_GPS), 0, 1);
    sources->addWidget(AddCtrl<QCheckBox>(IDC_QC_DI0), 1, 0);
    sources->addWidget(AddCtrl<QCheckBox>(IDC_QC_DI1), 1, 1);
    sources->setColumnStretch(2, 1);
    layout->addLayout(sources);

    auto* options = new QGridLayout;
    // The rules passed in below are the constants the field tables use, so the edit and the saved
    // value have the same range.
    auto number = [this](int id, const NumberRule& rule) { return AddDecimalEdit(*this, id, rule, 7); };
    options->addWidget(AddCtrl<QLabel>(IDC_QC_MODE_LABEL), 0, 0);
    auto* modes = AddCtrl<QComboBox>(IDC_QC_UPLOAD_MODE);
    modes->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    options->addWidget(modes, 0, 1, Qt::AlignLeft);
    options->addWidget(AddCtrl<QLabel>(IDC_QC_SIZE_LABEL), 1, 0);
    options->addLayout(EditWithUnit(number(IDC_QC_COMPRESS_SIZE, kQvxCouldSizeRule), AddCtrl<QLabel>(IDC_QC_SIZE_UNIT)),
                       1, 1);
    options->addWidget(AddCtrl<QLabel>(IDC_QC_TIME_LABEL), 2, 0);
    options->addLayout(EditWithUnit(number(IDC_QC_COMPRESS_TIME, kTimeRule), AddCtrl<QLabel>(IDC_QC_TIME_UNIT)), 2, 1);
    options->addWidget(AddCtrl<QLabel>(IDC_QC_IFACE_LABEL), 3, 0);
    auto* iface = AddCtrl<QComboBox>(IDC_QC_IFACE);
    options->addWidget(iface, 3, 1, Qt::AlignLeft);
    options->addWidget(AddCtrl<QCheckBox>(IDC_QC_SYNC), 4, 0, 1, 2);
    options->addWidget(AddCtrl<QLabel>(IDC_QC_INTERVAL_LABEL), 5, 0);
    options->addLayout(
        EditWithUnit(number(IDC_QC_SYNC_INTERVAL, kQvxCouldIntervalRule), AddCtrl<QLabel>(IDC_QC_INTERVAL_UNIT)), 5, 1);
    options->addWidget(AddCtrl<QLabel>(IDC_QC_TOLERANCE_LABEL), 6, 0);
    options->addLayout(
        EditWithUnit(number(IDC_QC_SYNC_TOLERANCE, kToleranceRule), AddCtrl<QLabel>(IDC_QC_TOLERANCE_UNIT)), 6, 1);
    options->setColumnStretch(1, 1);
    layout->addLayout(options);
    layout->addStretch(1);

    Fields().Prepare(*this);
    UploadFields().Prepare(*this);
    for (const auto& [id, text] : kQvxCouldTexts) BindText(id, text);
    // Follows Prepare so that the list ends up with the model's rows and not with the table's full
    // set.
    FillUploadModes();
    // Runs after the table's own refill of the list: the model's rows only.
    BindRetext(modes, [this, modes] {
        RetextComboFromTable(modes, std::span(kQvxCouldUploadModes).first(static_cast<size_t>(m_modeRows)));
    });
    // Hidden, but still a row of the field table, so the interface is loaded and saved with the
    // rest.
    Ctrl<QWidget>(IDC_QC_IFACE_LABEL)->hide();
    iface->hide();

    // The order matters: ApplySyncEnabling settles which edits are enabled, and CommitSyncEdits
    // then passes over the disabled ones.
    connect(Ctrl<QCheckBox>(IDC_QC_ENABLE), &QCheckBox::clicked, this, [this] {
        ApplySyncEnabling();
        CommitSyncEdits();
    });
    connect(Ctrl<QCheckBox>(IDC_QC_SYNC), &QCheckBox::clicked, this, [this] {
        ApplySyncEnabling();
        CommitSyncEdits();
    });
    connect(Ctrl<QCheckBox>(IDC_QC_CUSTOM_SERVER), &QCheckBox::clicked, this, [this] { ApplyServerEnabling(); });
    // activated comes from the user's choice alone, so LoadConfig calls ApplyUploadEnabling on its
    // own.
    connect(modes, qOverload<int>(&QComboBox::activated), this, [this] { ApplyUploadEnabling(); });
}

// Undoes the subscription made in the constructor; the bus must not keep calling a page that is
// gone.
CQvxCouldConfig::~CQvxCouldConfig() { CEventBus::GetInstance().Unsubscribe(EVT_SOURCE_ENABLE, this); }

// The rows describe the model and configuration of the last load: groups that these do not keep
// are left out, and the CAN rows end at m_canCount.
std::vector<FieldInfo> CQvxCouldConfig::BoundFields() const {
    std::vector<FieldInfo> rows;
    std::vector<FieldInfo> all = Fields().Rows();
    for (const FieldInfo& f : UploadFields().Fields()) all.push_back(f);
    for (FieldInfo f : all) {
        // The configuration of a model without positioning has no GPS key;
        // one that keeps no upload mode or clock synchronisation has none of those.
        if (f.ctrlId == IDC_QC_GPS && !m_gps) continue;
        if (!m_uploadKept && (f.ctrlId == IDC_QC_UPLOAD_MODE || f.ctrlId == IDC_QC_COMPRESS_SIZE ||
                              f.ctrlId == IDC_QC_COMPRESS_TIME))
            continue;
        if (!m_syncKept &&
            (f.ctrlId == IDC_QC_SYNC || f.ctrlId == IDC_QC_SYNC_INTERVAL || f.ctrlId == IDC_QC_SYNC_TOLERANCE))
            continue;
        // Narrows the choices to those in the combo: with m_modeRows 1 real time alone remains.
        // The span points into a constant array, so it stays valid after the return.
        if (f.ctrlId == IDC_QC_UPLOAD_MODE)
            f.options = std::span(kQvxCouldUploadModes).first(static_cast<size_t>(m_modeRows));
        rows.push_back(f);
    }
    // The tabs share one table, so each turn passes the tab and its channel number along to tell
    // the rows apart.
    for (int i = 0; i < m_canCount; ++i) {
        const auto channel = fieldkit::RowsWithin(CDialogCANQvxCloudEnable::Fields().Fields(), Channel(i), i);
        rows.insert(rows.end(), channel.begin(), channel.end());
    }
    return rows;
}

// Reflects the last load through m_cloudOn and m_modeShown. The interval and tolerance keys are in
// the list on each call, also when the stored numbers lie within their range.
std::vector<std::string> CQvxCouldConfig::KeysChangedOnLoad() const {
    std::vector<std::string> keys;
    // The interval and the tolerance show and keep what is stored, also
    // outside their range (the shipped tolerance 0), until the user edits them.
    for (int id : {IDC_QC_SYNC_INTERVAL, IDC_QC_SYNC_TOLERANCE}) keys.push_back(Fields().Find(id)->key);
    // With the cloud off the synchronisation is left as stored: the save does not write it.
    if (!m_cloudOn) keys.push_back(Fields().Find(IDC_QC_SYNC)->key);
    // An upload mode the model does not offer (saving on model 12) shows,
    // and is saved, as real time.
    if (!m_modeShown) keys.push_back(UploadFields().Find(IDC_QC_UPLOAD_MODE)->key);
    return keys;
}

CDialogCANQvxCloudEnable* CQvxCouldConfig::Channel(int channel) const {
    return m_tabs->Child<CDialogCANQvxCloudEnable>(channel);
}

// Null when there is no such tab. ReadModelState can go without a test, since its count is clamped
// to the number of tabs created.
QCheckBox* CQvxCouldConfig::CanBox(int channel) const {
    CDialogCANQvxCloudEnable* child = Channel(channel);
    return child ? child->UploadBox() : nullptr;
}

// Refilling sets the selection anew, so it must happen before UploadFields().Load picks the stored
// mode.
void CQvxCouldConfig::FillUploadModes() {
    auto* modes = Ctrl<QComboBox>(IDC_QC_UPLOAD_MODE);
    FillComboFromTable(modes, std::span(kQvxCouldUploadModes).first(static_cast<size_t>(m_modeRows)), kUploadSaving);
}

// Runs first in LoadConfig, because the counts and flags set here bound the loops and enabling
// that follow. When the type has no model row, the values from before stay.
void CQvxCouldConfig::ReadModelState() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    IDeviceCfg* cfg = CurCfg();
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        // A model row with 30 channels would give 24, the number of tabs that exist. The inputs
        // are held to 2 in the same way, one for each box.
        m_canCount = std::clamp(row->CanCount, 0, kMaxCanTabs);
        m_diCount = std::clamp(row->DiCount, 0, 2);
        m_gps = row->GnssMask > 0;
        m_uploadOptions = row->HasCloud != 0;
        m_mobile = row->HasMobile != 0 && row->Family == FamilyNetIni;
    }
    m_tabs->SetShownCount(m_canCount);
    // A channel that is off in the configuration cannot be ticked for upload. This is the state at
    // loading; OnEvent follows later changes.
    for (int i = 0; i < m_canCount; ++i) CanBox(i)->setEnabled(cfg->GetCanEnable(static_cast<unsigned>(i)) != 0);
    for (int id : {IDC_QC_DI0, IDC_QC_DI1, IDC_QC_LIN}) Ctrl<QWidget>(id)->setEnabled(false);
    Ctrl<QWidget>(IDC_QC_GPS)->setEnabled(m_gps && cfg->GetGpsEnable() != 0);
    Ctrl<QWidget>(IDC_QC_IFACE_LABEL)->hide();
    Ctrl<QWidget>(IDC_QC_IFACE)->hide();
    for (int id : kUploadOptionIds) Ctrl<QWidget>(id)->setVisible(m_uploadOptions);
    // Settings that carry the connection itself are shown, not changed.
    m_cloudLink = GetDeviceMgr()->Connection().LinkSettingsReadOnly ? 0 : 1;
    // Kept as a count because FillUploadModes, the retext handler and BoundFields each cut the
    // mode list to its first m_modeRows entries.
    m_modeRows = GetModelTraits(type).CloudRealTimeOnly ? 1 : 2;
    FillUploadModes();
}

// Two conditions must hold: the custom box is ticked and the connection settings may be changed.
// m_cloudLink comes from ReadModelState, so that has to run before.
void CQvxCouldConfig::ApplyServerEnabling() {
    const bool custom = Ctrl<QCheckBox>(IDC_QC_CUSTOM_SERVER)->isChecked();
    Ctrl<QWidget>(IDC_QC_SERVER)->setEnabled(custom && m_cloudLink == 1);
    Ctrl<QWidget>(IDC_QC_PORT)->setEnabled(custom && m_cloudLink == 1);
}

void CQvxCouldConfig::ApplySyncEnabling() {
    const bool cloud = Ctrl<QCheckBox>(IDC_QC_ENABLE)->isChecked();
    auto* sync = Ctrl<QCheckBox>(IDC_QC_SYNC);
    // A model that keeps no clock synchronisation offers none to tick or type.
    sync->setEnabled(cloud && m_syncKept);
    // Needs the whole chain: cloud on, synchronisation ticked and its settings kept. Switching the
    // cloud off disables these but leaves the tick in place.
    for (int id : kSyncIds) Ctrl<QWidget>(id)->setEnabled(cloud && sync->isChecked() && m_syncKept);
}

// Must follow Fields().Load, whose clamped texts it replaces. With a stored tolerance of 0 and the
// range 1..60, the row shows 1; this puts 0 back and remembers both the number 0 and the text "0"
// for KeepUneditedSync.
void CQvxCouldConfig::ShowStoredSync(const IotCfg& iot) {
    m_loadedInterval = iot.AutoSyncInterval;
    m_loadedTolerance = iot.AutoSyncTolerance;
    // An open and a save change nothing unasked: a number outside the range
    // shows as stored (the field row showed it clamped).
    for (const auto& [id, value] : {std::pair{IDC_QC_SYNC_INTERVAL, iot.AutoSyncInterval},
                                    std::pair{IDC_QC_SYNC_TOLERANCE, iot.AutoSyncTolerance}}) {
        auto* edit = Ctrl<CRangeNumber>(id);
        const QSignalBlocker quiet(edit);  // no typing cap on what the file holds
        edit->setText(QString::number(value));
    }
    // Read back from the edits, so that the later comparison sets a control's text against what
    // that same control showed.
    m_shownInterval = Ctrl<CRangeNumber>(IDC_QC_SYNC_INTERVAL)->text();
    m_shownTolerance = Ctrl<CRangeNumber>(IDC_QC_SYNC_TOLERANCE)->text();
}

// Saves the table's fields into iot without changing numbers the user left alone. For an untouched
// tolerance of 0 the table's Save yields 1; afterwards the edit gets "0" back and the record 0. A
// text that differs from the one shown keeps the ranged result.
void CQvxCouldConfig::KeepUneditedSync(IotCfg& iot) {
    auto* interval = Ctrl<CRangeNumber>(IDC_QC_SYNC_INTERVAL);
    auto* tolerance = Ctrl<CRangeNumber>(IDC_QC_SYNC_TOLERANCE);
    // Compared before the Save below, which rewrites the texts and would make an untouched edit
    // look changed.
    const bool intervalKept = interval->text() == m_shownInterval;
    const bool toleranceKept = tolerance->text() == m_shownTolerance;
    Fields().Save(*this, iot);
    // The save put the range on the texts: those the user left alone show what they did.
    for (const auto& [edit, kept, shown] : {std::tuple{interval, intervalKept, m_shownInterval},
                                            std::tuple{tolerance, toleranceKept, m_shownTolerance}}) {
        if (!kept) continue;
        const QSignalBlocker quiet(edit);
        edit->setText(shown);
    }
    // Has to come after the Save, which filled these fields from the ranged texts.
    if (intervalKept) iot.AutoSyncInterval = m_loadedInterval;
    if (toleranceKept) iot.AutoSyncTolerance = m_loadedTolerance;
}

// Runs the edits' own focus-loss handling at once, without waiting for the focus to move. A
// disabled edit is skipped and goes on showing the stored number.
void CQvxCouldConfig::CommitSyncEdits() {
    for (int id : {IDC_QC_SYNC_INTERVAL, IDC_QC_SYNC_TOLERANCE}) {
        auto* edit = Ctrl<CRangeNumber>(id);
        if (edit->isEnabled()) edit->OnEnKillFocus();
    }
}

void CQvxCouldConfig::ApplyUploadEnabling() {
    // Nor does one that keeps no upload mode and compression.
    Ctrl<QWidget>(IDC_QC_UPLOAD_MODE)->setEnabled(m_uploadKept);
    // Compression size and time belong to the saving mode. The mode is taken from the combo, so a
    // load must have set it before this is called.
    const bool saving = GetComboSelData(Ctrl<QComboBox>(IDC_QC_UPLOAD_MODE)) == kUploadSaving;
    Ctrl<QWidget>(IDC_QC_COMPRESS_SIZE)->setEnabled(saving && m_uploadKept);
    Ctrl<QWidget>(IDC_QC_COMPRESS_TIME)->setEnabled(saving && m_uploadKept);
}

void CQvxCouldConfig::LoadConfig() {
    ReadModelState();
    IDeviceCfg* cfg = CurCfg();
    IotCfg iot;
    UploadCompressCfg upload;
    iot.Enable = cfg->GetIotEnable();
    cfg->GetIotServer(&iot.Url, &iot.Port);
    iot.GPS = cfg->GetIotSource(SOURCE_GPS, 0);
    iot.Iface = cfg->GetIotIface();
    iot.AutoSyncTime = cfg->GetIotAutoSyncTime();
    // A zero answer means the configuration does not keep these settings: the controls are then
    // disabled and SaveConfig does not write them. The next line does the same for the upload
    // settings.
    m_syncKept = cfg->GetIotAutoSyncParam(&iot.AutoSyncInterval, &iot.AutoSyncTolerance) != 0;
    m_uploadKept = cfg->GetIotUpload(&upload) != 0;
    Fields().Load(*this, iot);
    ShowStoredSync(iot);
    UploadFields().Load(*this, upload);
    m_cloudOn = iot.Enable != 0;
    // Compares the stored mode with what the combo took. Stored saving on a model with real time
    // alone leaves them unequal, and KeysChangedOnLoad then names the key.
    m_modeShown = GetComboSelData(Ctrl<QComboBox>(IDC_QC_UPLOAD_MODE)) == static_cast<DWORD>(upload.UpMode);

    // The custom server is any other than the program's own.
    const bool isDefault = iot.Url == SettingsServer() && std::to_wstring(iot.Port) == SettingsPort();
    // Host and port must both match to count as the program's own, so the same host with another
    // port ticks the box.
    Ctrl<QCheckBox>(IDC_QC_CUSTOM_SERVER)->setChecked(!isDefault);
    for (int i = 0; i < m_canCount; ++i)
        CDialogCANQvxCloudEnable::Fields().Load(*Channel(i), {cfg->GetIotSource(SOURCE_CAN, i)});
    ApplyUploadEnabling();

    // The device takes no LIN or DI upload from this page.
    Ctrl<QCheckBox>(IDC_QC_LIN)->setChecked(false);
    for (int j = 0; j < m_diCount; ++j) Ctrl<QCheckBox>(j == 0 ? IDC_QC_DI0 : IDC_QC_DI1)->setChecked(false);

    Ctrl<QWidget>(IDC_QC_ENABLE)->setEnabled(m_cloudLink == 1);
    Ctrl<QWidget>(IDC_QC_CUSTOM_SERVER)->setEnabled(m_cloudLink == 1);
    // These two come last because they read the boxes set above, along with m_cloudLink and
    // m_syncKept.
    ApplyServerEnabling();
    ApplySyncEnabling();
}

void CQvxCouldConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    IotCfg iot;
    UploadCompressCfg upload;
    // Used in place of a plain Fields().Save, which would bring an untouched interval or tolerance
    // into range.
    KeepUneditedSync(iot);
    UploadFields().Save(*this, upload);
    cfg->SetIotEnable(iot.Enable);
    // With the cloud off, the stored synchronisation stays as it is, which is what
    // KeysChangedOnLoad reports for that case.
    if (iot.Enable && m_syncKept) {
        cfg->SetIotAutoSyncTime(iot.AutoSyncTime);
        cfg->SetIotAutoSyncParam(iot.AutoSyncInterval, iot.AutoSyncTolerance);
    }
    std::wstring url = iot.Url;
    int port = iot.Port;
    // Without the tick the program's own server is written, whatever the disabled edits still
    // show.
    if (!Ctrl<QCheckBox>(IDC_QC_CUSTOM_SERVER)->isChecked()) {
        url = SettingsServer();
        // The port from the settings did not pass through the edit, so the rule is applied here to
        // bring it within 1..65535.
        port = static_cast<int>(
            kQvxCouldPortRule.Clamped(kQvxCouldPortRule.Read(QString::fromStdWString(SettingsPort()))));
    }
    // Covers the program's own server as well, which has not been through the length limit of the
    // edit.
    if (url.size() > static_cast<size_t>(kServerMaxChars)) url.resize(kServerMaxChars);
    cfg->SetIotServer(url, port);
    // Stops at the model's channel count; the hidden tabs beyond it are not written.
    for (int i = 0; i < m_canCount; ++i) {
        IotCanSourceCfg channel;
        CDialogCANQvxCloudEnable::Fields().Save(*Channel(i), channel);
        cfg->SetIotSource(SOURCE_CAN, i, channel.Upload);
    }
    if (m_uploadKept) cfg->SetIotUpload(&upload);

    auto checked = [this](int id) { return Ctrl<QCheckBox>(id)->isChecked() ? 1 : 0; };
    // LoadConfig cleared these boxes and ReadModelState disabled them, so LIN and the inputs are
    // written as 0 whatever was stored before.
    cfg->SetIotSource(SOURCE_LIN, 0, checked(IDC_QC_LIN));
    for (int j = 0; j < m_diCount; ++j) cfg->SetIotSource(SOURCE_DI, j, checked(j == 0 ? IDC_QC_DI0 : IDC_QC_DI1));
    cfg->SetIotSource(SOURCE_GPS, 0, iot.GPS);
    cfg->SetIotIface(iot.Iface);
}

// Follows a source being switched on or off, so that a source that is off cannot stay ticked for
// upload.
void CQvxCouldConfig::OnEvent(int topic, int a, int b) {
    if (topic != EVT_SOURCE_ENABLE) return;
    // The topic packs two numbers into a: the kind above bit 16, the index in the low 16 bits. For
    // example 0x20005 is kind 2, index 5.
    const int kind = a >> 16;
    const int index = a & 0xFFFF;
    const bool on = b != 0;
    QCheckBox* box = nullptr;
    if (kind == SOURCE_CAN) {
        // Tabs past the model's count do exist but are hidden, so events for them are ignored.
        if (index < m_canCount) box = CanBox(index);
        if (box) box->setEnabled(on);
    } else if (const int id = SourceBox(kind, index)) {
        box = Ctrl<QCheckBox>(id);
        // LIN and the inputs are never uploaded from here.
        box->setEnabled(kind == SOURCE_LIN || kind == SOURCE_DI ? false : on);
    }
    // Switching a source off also removes its tick; switching it on again just enables the box,
    // and the user has to tick it anew.
    if (box && !on) box->setChecked(false);
}
