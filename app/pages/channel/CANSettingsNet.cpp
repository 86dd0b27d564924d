/*
 * Puts the channel tabs, the recording options with the device name, the buzzer and the parts of
 * the file name on one page. The tabs read and write their channels themselves, while three static
 * field tables each serve a small record that LoadConfig fills from the configuration and
 * SaveConfig hands back through its own call. LoadConfig also sets m_count, which limits the loops
 * over the tabs, and m_nameFromModel, which KeysChangedOnLoad reports, so both describe the
 * configuration loaded last.
 */
#include "app/pages/channel/CANSettingsNet.h"

#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/FileTransferCfg.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TabHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/channel/CANSettingsNetIds.h"
#include "app/pages/channel/ChannelControls.h"
#include "app/pages/channel/DialogCANSettingsNet.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

// The buzzer has a table apart from the other options because its value goes through GetBuzzer and
// SetBuzzer and not through the option record.
const CFieldTable<NetLoggerGenCfg>& CCANSettingsNet::Fields() {
    static const auto table = CFieldTable<NetLoggerGenCfg>(NetLoggerGenDesc()).Check(IDC_NET_BUZZER, &NetLoggerGenCfg::Buzzer);
    return table;
}

const CFieldTable<ClassicGenCfg>& CCANSettingsNet::OptionFields() {
    static const auto table = [] {
        CFieldTable<ClassicGenCfg> t(ClassicGenDesc());
        // The control ids are given by position, so swapping two of them would tie a control to
        // the wrong field.
        AddClassicRecordRows(t, {IDC_NET_RC_ERR, IDC_NET_MERGE, IDC_NET_NAME, IDC_NET_NAME_LABEL, IDC_NET_FILE_NAME});
        return t;
    }();
    return table;
}

const CFieldTable<RecFileNameCfg>& CCANSettingsNet::FileNameFields() {
    using R = RecFileNameCfg;
    static const auto table = CFieldTable<R>(RecFileNameDesc())
                                  .Check(IDC_NET_FILE_SN, &R::UseSn)
                                  .Check(IDC_NET_FILE_CSN, &R::UseCsn)
                                  .Text(IDC_NET_FILE_TEXT, &R::Keyword).Label(IDC_NET_FILE_LABEL);
    return table;
}

CCANSettingsNet::CCANSettingsNet(QWidget* parent) : CFormPage(IDD_CAN_NET_PAGE, IDD_CAN_NET_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_NET_CHANNEL_TABS);
    // All tabs are made here, up to the page's limit; a change of model later only alters how many
    // of them are shown.
    for (int ch = 0; ch < kNetChannelTabs; ++ch)
        m_tabs->AddChild(new CDialogCANSettingsNet(ch, m_tabs), [](int i) { return QStringLiteral("CAN%1").arg(i); });
    layout->addWidget(m_tabs);
    layout->addWidget(BuildGeneral());
    layout->addWidget(BuildFileName());
    layout->addStretch(1);

    // The tables and the text bindings find their controls by id, so they come after the builders
    // that create those controls.
    OptionFields().Prepare(*this);
    Fields().Prepare(*this);
    FileNameFields().Prepare(*this);
    const std::pair<int, UINT> texts[] = {
        {IDC_NET_RC_ERR, IDS_NET_RC_ERR},         {IDC_NET_MERGE, IDS_NET_MERGE},
        {IDC_NET_BUZZER, IDS_NET_BUZZER},         {IDC_NET_NAME_GROUP, IDS_NET_NAME_GROUP},
        {IDC_NET_NAME_LABEL, IDS_NET_NAME_LABEL}, {IDC_NET_NAME_NOTE, IDS_NET_NAME_NOTE},
        {IDC_NET_FILE_NAME, IDS_NET_FILE_NAME},   {IDC_NET_FILE_SN, IDS_NET_FILE_SN},
        {IDC_NET_FILE_CSN, IDS_NET_FILE_CSN},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    for (int id : {IDC_NET_FILE_GROUP, IDC_NET_FILE_NOTE}) BindTemplateText(id);

    // Only a click that turns the box on brings the notice. Turning it off does not, nor does a
    // setChecked from code, for which Qt emits no clicked.
    connect(Ctrl<QCheckBox>(IDC_NET_FILE_NAME), &QCheckBox::clicked, this, [this](bool on) {
        if (on) ShowNoticeMessageById(this, IDS_NET_NAME_FOLDER_NOTE);
    });
}

QWidget* CCANSettingsNet::BuildGeneral() {
    // One above the other: side by side, the long English check box texts
    // squeezed the device name and made the page wider than its first window.
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* general = AddCtrl<QGroupBox>(IDC_NET_GENERAL, box);
    auto* generalLayout = new QVBoxLayout(general);
    for (int id : {IDC_NET_RC_ERR, IDC_NET_MERGE, IDC_NET_BUZZER}) generalLayout->addWidget(AddCtrl<QCheckBox>(id, general));
    column->addWidget(general);

    auto* nameGroup = AddCtrl<QGroupBox>(IDC_NET_NAME_GROUP, box);
    auto* nameLayout = new QGridLayout(nameGroup);
    nameLayout->addWidget(AddCtrl<QLabel>(IDC_NET_NAME_LABEL, nameGroup), 0, 0);
    auto* name = AddCtrl<CCustomEdit>(IDC_NET_NAME, nameGroup);
    FilterEditText(name, CleanDeviceName);
    // Room for the longest name the device takes.
    name->setMinimumWidth(
        name->fontMetrics().horizontalAdvance(QString(static_cast<int>(kMaxDeviceName), QLatin1Char('x'))) + 12);
    nameLayout->addWidget(name, 0, 1);
    auto* note = AddCtrl<QLabel>(IDC_NET_NAME_NOTE, nameGroup);
    note->setWordWrap(true);
    nameLayout->addWidget(note, 0, 2);
    // The note spans the three columns below the name. It is filled in LoadConfig from the name as
    // stored, which can differ from what the edit shows.
    nameLayout->addWidget(AddKeptNameNote(*this, IDC_NET_NAME_KEPT, name, nameGroup), 1, 0, 1, 3);
    nameLayout->setColumnStretch(2, 1);
    column->addWidget(nameGroup);
    return box;
}

QWidget* CCANSettingsNet::BuildFileName() {
    auto* group = AddCtrl<QGroupBox>(IDC_NET_FILE_GROUP);
    auto* grid = new QGridLayout(group);
    auto* checks = new QHBoxLayout;
    // The first box stands in this group but belongs to OptionFields; the other two and the text
    // below are saved through FileNameFields.
    for (int id : {IDC_NET_FILE_NAME, IDC_NET_FILE_SN, IDC_NET_FILE_CSN}) checks->addWidget(AddCtrl<QCheckBox>(id, group));
    checks->addStretch(1);
    grid->addLayout(checks, 0, 0, 1, 2);
    grid->addWidget(AddCtrl<QLabel>(IDC_NET_FILE_LABEL, group), 1, 0);
    auto* text = AddCtrl<QLineEdit>(IDC_NET_FILE_TEXT, group);
    // The text goes into an INI line: a pasted line break must not split it.
    FilterEditText(text, CleanFileNameText);
    grid->addWidget(text, 1, 1);
    auto* note = AddCtrl<QLabel>(IDC_NET_FILE_NOTE, group);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

CDialogCANSettingsNet* CCANSettingsNet::Channel(int ch) const { return m_tabs->Child<CDialogCANSettingsNet>(ch); }

// Lists the rows of the three page tables first and then those of the shown tabs. Tabs beyond the
// model's channel count are left out, just as SaveConfig leaves them alone.
std::vector<FieldInfo> CCANSettingsNet::BoundFields() const {
    std::vector<FieldInfo> rows = OptionFields().Rows();
    const std::vector<FieldInfo> general = Fields().Rows();
    rows.insert(rows.end(), general.begin(), general.end());
    const std::vector<FieldInfo> file = FileNameFields().Rows();
    rows.insert(rows.end(), file.begin(), file.end());
    for (int ch = 0; ch < m_count; ++ch) {
        // Every tab uses the same static table, so the rows need the tab and its channel number to
        // be told apart.
        const auto channel = fieldkit::RowsWithin(CDialogCANSettingsNet::Fields().Fields(), Channel(ch), ch);
        rows.insert(rows.end(), channel.begin(), channel.end());
    }
    return rows;
}

std::vector<std::string> CCANSettingsNet::KeysChangedOnLoad() const {
    // An empty device name shows, and is saved as, the model's name.
    if (m_nameFromModel) return {OptionFields().Find(IDC_NET_NAME)->key};
    return {};
}

void CCANSettingsNet::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    // A model without a row gets no channel tabs, and a count above kNetChannelTabs is cut to the
    // tabs that exist. This comes before the loop below, which must not ask for a tab that was
    // never made.
    m_count = std::clamp(row ? row->CanCount : 0, 0, kNetChannelTabs);
    m_tabs->SetShownCount(m_count);
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->LoadChannel(*cfg);

    OptionFields().Load(*this, ReadClassicRecordRows(*cfg, type));
    ShowKeptNameNote(Ctrl<QLabel>(IDC_NET_NAME_KEPT), cfg->GetDevName());
    NetLoggerGenCfg gen;
    // Any stored value other than 0 becomes 1, so a 5 reaches the check box as 1.
    gen.Buzzer = cfg->GetBuzzer() != 0 ? 1 : 0;
    // This asks the configuration and not the edit, because the edit already shows the model's
    // name when the stored one is empty.
    m_nameFromModel = cfg->GetDevName().empty();
    Fields().Load(*this, gen);
    RecFileNameCfg rec;
    // The record is passed as raw memory with its size, so ParamRecCFname and RecFileNameCfg have
    // to stay paired, here and in SaveConfig.
    cfg->GetParam(IDeviceCfg::ParamRecCFname, &rec, sizeof(rec));
    FileNameFields().Load(*this, rec);
}

void CCANSettingsNet::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->SaveChannel(*cfg);
    // This record and the two below start from their defaults, not from the loaded values. A field
    // added to one of them therefore needs a table row, or its default is what gets passed on.
    ClassicGenCfg options;
    OptionFields().Save(*this, options);
    // The options go back through the counterpart of ReadClassicRecordRows, so a row added to the
    // shared table has to be handled in both.
    WriteClassicRecordRows(*cfg, options);
    NetLoggerGenCfg gen;
    Fields().Save(*this, gen);
    cfg->SetBuzzer(gen.Buzzer);

    RecFileNameCfg rec;
    FileNameFields().Save(*this, rec);  // the edit's text is kept clean (FilterEditText)
    cfg->SetParam(IDeviceCfg::ParamRecCFname, &rec, sizeof(rec));
}

void CCANSettingsNet::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // The shown tabs renew their own texts; the titles on the tab bar belong to the host and are
    // renewed after them.
    for (int ch = 0; ch < m_count; ++ch) Channel(ch)->UpdateLanguage();
    m_tabs->Retext();
}
