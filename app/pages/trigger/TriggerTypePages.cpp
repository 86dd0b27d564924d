/*
 * Implements the editor pages for trigger events and trigger actions. A page creates its controls
 * on construction, shows a record in LoadFromRecord and writes its part back in SaveToRecord.
 * Simple values pass through field tables bound to record members, while channel numbers,
 * coordinates and radio buttons are copied by hand. The list pages keep their own copy of the
 * whole record, and a list editor works on the list inside that copy. The CAN message page
 * differs: it reuses the rule set dialog as an embedded widget.
 */
#include "app/pages/trigger/TriggerTypePages.h"

#include "app/kit/CtrlTexts.h"
#include "app/config/CANFDJson.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/channel/DialogCANFDSendItem.h"
#include "app/pages/filter/DialogCANFDTiggerRuleIds.h"
#include "app/pages/logic/FdSendRules.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/DialogCANFDTimeoutDetectItem.h"
#include "app/pages/trigger/DialogCANFDTriggerEventDBCSignal.h"
#include "platform/NumText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// In these tables the first number is the value kept in the record and the second the string id of
// its text. Changing a first number would change what existing records mean.
constexpr ComboItem kDiModes[] = {{0, 1126}, {1, 1127}, {2, 1128}};
constexpr ComboItem kSdModes[] = {{0, 1132}, {1, 1133}};
constexpr ComboItem kDoValues[] = {{0, 1134}, {1, 1135}};
constexpr ComboItem kBuzzerModes[] = {{0, 1136}, {1, 1137}};
constexpr ComboItem kRecordModes[] = {{0, 1138}, {1, 1139}};
constexpr ComboItem kVinModes[] = {{0, 159}, {1, 160}};

constexpr NumberRule kDwellRule{.min = 0, .max = static_cast<std::int64_t>(kGpsMaxDwellTime)};
constexpr NumberRule kRadiusRule{.min = 0, .max = static_cast<std::int64_t>(kGpsMaxRadius)};
// Unlike the two ranges above, this one starts at 1, so the power-on timer has no zero setting.
constexpr NumberRule kTimingRule{.min = 1, .max = 86400000};

// Channel combo "0", "1", ... (value = index).
void FillChannelNumbers(QComboBox* combo, int count) {
    combo->clear();
    for (int i = 0; i < count; ++i) AddComboItem(combo, static_cast<DWORD>(i), QString::number(i));
    // An empty combo gets index -1, which is no selection in Qt. A count of 2 gives the entries 0
    // and 1 with 0 selected.
    combo->setCurrentIndex(count > 0 ? 0 : -1);
}

}  // namespace

// Puts a report list above its row of list buttons and returns the list, which the caller then
// attaches to a list editor. The layout is installed on parent, so parent must not have one yet.
// The host registers the controls by id, while parent is the widget they sit in.
CReportList* BuildListWithButtons(CCtrlHost& host, QWidget* parent, int listId, std::span<const ReportColumn> columns) {
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = host.AddCtrl<CReportList>(listId, parent);
    list->SetColumns(columns);
    list->FitColumnsToTitles();
    // Summed after the columns were fitted, since fitting can change their widths. Fitted widths
    // of 40, 40, 150 and 100 add up to 330 and give a minimum of 354, so the columns fit with a
    // little room to spare.
    int width = 0;
    for (int c = 0; c < list->columnCount(); ++c) width += list->columnWidth(c);
    list->setMinimumWidth(width + 24);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    AddListButtons(host, buttons, parent);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // When the texts change, the titles are renewed first and the columns fitted afterwards; the
    // other way round the fit would measure the old titles.
    host.BindRetext(list, [list] {
        list->RetextColumns();
        list->FitColumnsToTitles();
    });
    return list;
}

namespace {

// Common settings of the list pages here: the largest number of entries, the message for a full
// list, and row numbers that count from 1 instead of 0.
ListEditorOptions ItemListOptions() {
    ListEditorOptions o;
    o.maxCount = kCanFdMaxTriggerItems;
    o.maxMessageId = IDS_TRG_LIST_FULL;
    o.firstNumber = 1;
    return o;
}

}  // namespace

// The page is both the widget and the host of its own controls, so derived constructors can call
// AddCtrl and BindText directly. The template id in decimal becomes the object name.
CTriggerTypePage::CTriggerTypePage(int templateId, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, templateId) {
    setObjectName(QString::number(templateId));
}

// Row texts -----------------------------------------------------------------------------------

QStringList PeriodMsgRowTexts(const CANFDMsgTimeoutCfg& msg) {
    // The flag bits are tested one by one, so the frame kind and the frame format are independent
    // of each other. The three texts fill the columns after the index column and must keep the
    // column order of the periodic frames page.
    const wchar_t* kind = (msg.MsgFlag & kFdMsgFd) ? L"CANFD" : L"CAN";
    return {QString::number(msg.Chn),
            Q(plat::WFormat(L"%ls %ls 0x%X", kind, GetFrameFormatText((msg.MsgFlag & kFdMsgExt) != 0).c_str(),
                            msg.MsgID)),
            Q(plat::WFormat(L"%d ms", static_cast<int>(msg.Period)))};
}

QStringList SignalCondRowTexts(const CANFDSignalCondition& cond) {
    std::wstring range;
    // Type 1 is a range between two bounds; any other type is shown as a list of values. Bounds 1
    // and 2.5 give "1.000 <= Value <= 2.500", the values 1 and 2 give "1.000 2.000 ", and a
    // condition without values gives an empty text.
    if (cond.Type == 1) {
        range = plat::WFormat(L"%.3f <= Value <= %.3f", cond.MinValue, cond.MaxValue);
    } else {
        for (double v : cond.Value) range += plat::WFormat(L"%.3f ", v);
    }
    // Five texts for the columns after the index, in the column order of the DBC signals page. Any
    // IsOut other than 0 reads as outside.
    return {QString::number(cond.Chn),
            Q(plat::WFormat(L"%ls 0x%X", GetFrameFormatText(cond.Ext != 0).c_str(), cond.MsgID)),
            Q(AnsiToWide(cond.SignalName)), Q(LoadLangString(cond.IsOut == 0 ? IDS_RANGE_INSIDE : IDS_RANGE_OUTSIDE)),
            Q(range)};
}

// Joins three words: the protocol, a word that depends on the protocol, and the frame format. Each
// part ends with a space, so the result does too.
std::wstring SendMsgFlagsText(std::int32_t flags) {
    const bool fd = (flags & kFdMsgFd) != 0;
    std::wstring text = plat::WFormat(L"%ls ", fd ? L"CANFD" : L"CAN");
    // The second word reports the bit rate switch for CAN FD, which has no remote frames, and the
    // remote flag for classic CAN. A remote flag on an FD message is therefore not shown, nor is a
    // rate switch flag on a classic one.
    if (fd) text += LoadLangString((flags & kFdMsgBrs) ? 957 : 956) + L" ";
    else text += LoadLangString((flags & kFdMsgRemote) ? 768 : 767) + L" ";
    text += LoadLangString((flags & kFdMsgExt) ? 450 : 449) + L" ";
    return text;
}

// Three texts for the columns after the index, in the column order of the messages action page.
QStringList SendMsgRowTexts(const CANFDSendMsg& msg) {
    return {QString::number(msg.Chn), Q(plat::WFormat(L"0x%X", msg.MsgID)), Q(SendMsgFlagsText(msg.MsgFlag))};
}

// DI ----------------------------------------------------------------------------------------------

const CFieldTable<CANFDTriggerEventCfg>& CDialogCANFDTriggerEventDI::Fields() {
    // The channel is not part of the table, because its entries are numbers made at run time;
    // loading and saving copy DI by hand.
    static const auto table = CFieldTable<CANFDTriggerEventCfg>(TriggerEventArgsDesc(TrgEventDi), kCanFdEventArgsPlace)
                                  .Combo(IDC_EVT_DI_MODE, &CANFDTriggerEventCfg::Mode, kDiModes).OrFirst()
                                  .Label(IDC_EVT_DI_MODE_LABEL);
    return table;
}

CDialogCANFDTriggerEventDI::CDialogCANFDTriggerEventDI(QWidget* parent) : CTriggerTypePage(IDD_EVT_DI, parent) {
    auto* form = new QFormLayout(this);
    auto* channel = AddCtrl<QComboBox>(IDC_EVT_DI_CHANNEL);
    auto* mode = AddCtrl<QComboBox>(IDC_EVT_DI_MODE);
    form->addRow(AddCtrl<QLabel>(IDC_EVT_DI_CHANNEL_LABEL), channel);
    form->addRow(AddCtrl<QLabel>(IDC_EVT_DI_MODE_LABEL), mode);
    // The table finds its controls by id through this host, so it is prepared after AddCtrl has
    // created them. The other table-based pages here keep the same order.
    Fields().Prepare(*this);
    BindText(IDC_EVT_DI_CHANNEL_LABEL, 1268);
    BindText(IDC_EVT_DI_MODE_LABEL, 1269);
    FillChannelNumbers(channel, m_channelCount);
}

int CDialogCANFDTriggerEventDI::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    // A stored input number without an entry in the combo falls back to the first entry, and a
    // later save then stores that one.
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_EVT_DI_CHANNEL), static_cast<int>(record.DI));
    Fields().Load(*this, record);
    return 1;
}

int CDialogCANFDTriggerEventDI::SaveToRecord(CANFDTriggerEventCfg& record) {
    record.DI = static_cast<std::int32_t>(SelectedComboValue(Ctrl<QComboBox>(IDC_EVT_DI_CHANNEL)));
    Fields().Save(*this, record);
    // This page sets the record's type itself. The other pages of this file do not assign it on
    // its own, though the list pages copy it back along with their whole record.
    record.Type = 1;
    return 1;
}

// CAN message --------------------------------------------------------------------------------------

CDialogCANFDTriggerEventCANMsg::CDialogCANFDTriggerEventCANMsg(int channelCount, QWidget* parent)
    : CDialogCANFDTiggerRule(channelCount, parent) {
    // The base class is a dialog; with the plain widget flag it becomes an ordinary child that can
    // sit inside another window.
    setWindowFlags(Qt::Widget);
    // Both switches and the default logic are set before EnsureBuilt, so they are in place when
    // the controls are made. The controls in turn must exist before the loop below can look them
    // up and hide them.
    ListModeEditable = 0;
    LogicEditable = 0;
    // No logic to choose here: an event this page never loaded has every rule
    // to match, as new message events have always been stored.
    Set().IsAnd = 1;
    EnsureBuilt();
    // A page of the event host: no logic choice and no buttons of its own to close.
    for (int id : {IDC_RULESET_LOGIC_LABEL, IDC_RULESET_LOGIC, IDC_RULESET_OK, IDC_RULESET_CANCEL})
        GetDlgItem(id)->hide();
    SetButtonTexts();
}

int CDialogCANFDTriggerEventCANMsg::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    // The whole rule set is taken over, including the logic value that has no visible control
    // here, so saving can hand that value back unchanged.
    Set() = record.Rules;
    SelectComboByData(Ctrl<QComboBox>(IDC_RULESET_LISTMODE), static_cast<DWORD>(record.Rules.Whitelist));
    // The list shows the rules of Set(), so it has to be refilled once they have been replaced.
    RefillRuleList();
    return 1;
}

int CDialogCANFDTriggerEventCANMsg::SaveToRecord(CANFDTriggerEventCfg& record) {
    // The list mode is written as 1 whatever was loaded, while the logic and the rules come from
    // the edited set.
    record.Rules.Whitelist = 1;
    record.Rules.IsAnd = Set().IsAnd;
    record.Rules.Rules = Set().Rules;
    return 1;
}

// GPS ------------------------------------------------------------------------------------------------

const CFieldTable<CANFDTriggerEventCfg>& CDialogCANFDTriggerEventGPS::Fields() {
    // The radius is the one table row tied to the stored event arguments. Dwell time has a table
    // of its own, and the coordinates and the inside or outside choice are copied by hand.
    static const auto table = CFieldTable<CANFDTriggerEventCfg>(TriggerEventArgsDesc(TrgEventGpsArea), kCanFdEventArgsPlace)
                                  .Number(IDC_GPS_RADIUS, &CANFDTriggerEventCfg::Radius, kRadiusRule)
                                  .Label(IDC_GPS_RADIUS_LABEL);
    return table;
}

const CFieldTable<CANFDTriggerEventCfg>& CDialogCANFDTriggerEventGPS::DwellFields() {
    // The dwell time lives in memory only: the saved event has no key for it and reads back as 0.
    static const auto table = CFieldTable<CANFDTriggerEventCfg>()
                                  .Number(IDC_GPS_DWELL, &CANFDTriggerEventCfg::DwellTime, kDwellRule)
                                  .Label(IDC_GPS_DWELL_LABEL);
    return table;
}

CDialogCANFDTriggerEventGPS::CDialogCANFDTriggerEventGPS(QWidget* parent) : CTriggerTypePage(IDD_EVT_GPS, parent) {
    auto* top = new QVBoxLayout(this);
    auto* timeGroup = AddCtrl<QGroupBox>(IDC_GPS_TIME_GROUP);
    auto* timeRow = new QHBoxLayout(timeGroup);
    auto* dwell = AddCtrl<CRangeNumber>(IDC_GPS_DWELL, timeGroup);
    timeRow->addWidget(AddCtrl<QLabel>(IDC_GPS_DWELL_LABEL, timeGroup));
    timeRow->addWidget(dwell);
    // The unit signs here and at the radius are fixed texts with no string id, so they are not
    // bound to the language texts like the labels around them.
    timeRow->addWidget(new QLabel(QStringLiteral("S"), timeGroup));
    timeRow->addStretch(1);
    top->addWidget(timeGroup);

    auto* areaGroup = AddCtrl<QGroupBox>(IDC_GPS_AREA_GROUP);
    auto* grid = new QGridLayout(areaGroup);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_CENTRE_LABEL, areaGroup), 0, 0, 1, 4);
    // Both coordinate edits accept digits, a point and a minus sign. This filters characters, not
    // form: a text like "1-2" can still be typed, and turning it into a number is left to
    // GpsDegreesFromText on saving.
    auto coordinate = [&](int id) {
        auto* e = AddCtrl<CCustomEdit>(id, areaGroup);
        e->AddAllowedChars(L"0123456789.-");
        return e;
    };
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_LATITUDE_LABEL, areaGroup), 1, 0);
    grid->addWidget(coordinate(IDC_GPS_LATITUDE), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_LONGITUDE_LABEL, areaGroup), 1, 2);
    grid->addWidget(coordinate(IDC_GPS_LONGITUDE), 1, 3);
    auto* radius = AddCtrl<CRangeNumber>(IDC_GPS_RADIUS, areaGroup);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_RADIUS_LABEL, areaGroup), 2, 0);
    auto* radiusRow = new QHBoxLayout;
    radiusRow->addWidget(radius);
    radiusRow->addWidget(new QLabel(QStringLiteral("m"), areaGroup));
    grid->addLayout(radiusRow, 2, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_GPS_RANGE_LABEL, areaGroup), 3, 0);
    auto* radios = new QHBoxLayout;
    auto* inside = AddCtrl<QRadioButton>(IDC_GPS_INSIDE, areaGroup);
    auto* outside = AddCtrl<QRadioButton>(IDC_GPS_OUTSIDE, areaGroup);
    radios->addWidget(inside);
    radios->addWidget(outside);
    radios->addStretch(1);
    grid->addLayout(radios, 3, 1, 1, 3);
    top->addWidget(areaGroup);
    top->addStretch(1);

    DwellFields().Prepare(*this);
    Fields().Prepare(*this);
    // Pairs of control id and string id, so a new label needs one entry here. The three controls
    // in the loop after this one take their texts from the dialog template instead.
    const std::pair<int, UINT> texts[] = {{IDC_GPS_TIME_GROUP, 1270}, {IDC_GPS_DWELL_LABEL, 1271},
                                          {IDC_GPS_AREA_GROUP, 1272}, {IDC_GPS_CENTRE_LABEL, 1273},
                                          {IDC_GPS_LATITUDE_LABEL, 1274}, {IDC_GPS_LONGITUDE_LABEL, 1275},
                                          {IDC_GPS_RADIUS_LABEL, 1276}};
    for (const auto& [id, text] : texts) BindText(id, text);
    for (int id : {IDC_GPS_RANGE_LABEL, IDC_GPS_INSIDE, IDC_GPS_OUTSIDE}) BindTemplateText(id);
    // Starts with outside checked, so a page that was never loaded shows a definite choice and
    // saves it as 0.
    SetInside(0);
}

void CDialogCANFDTriggerEventGPS::SetInside(int isIn) {
    auto* inside = Ctrl<QRadioButton>(IDC_GPS_INSIDE);
    auto* outside = Ctrl<QRadioButton>(IDC_GPS_OUTSIDE);
    // Neither checked is a state a stored value can ask for: lift the exclusivity while setting.
    inside->setAutoExclusive(false);
    outside->setAutoExclusive(false);
    // Qt ignores a request to uncheck the checked button while it is auto-exclusive. Going from 1
    // to 2 would then leave inside checked instead of clearing both buttons.
    inside->setChecked(isIn == 1);
    outside->setChecked(isIn == 0);
    inside->setAutoExclusive(true);
    outside->setAutoExclusive(true);
}

int CDialogCANFDTriggerEventGPS::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    // Each coordinate is formatted with its own limit, the same one that SaveToRecord uses to read
    // the text back, so the two calls have to be changed together.
    Ctrl<QLineEdit>(IDC_GPS_LONGITUDE)->setText(Q(GpsDegreesText(record.Longitude, kGpsLongitudeLimit)));
    Ctrl<QLineEdit>(IDC_GPS_LATITUDE)->setText(Q(GpsDegreesText(record.Latitude, kGpsLatitudeLimit)));
    // A stored dwell time or radius beyond its range shows as 0 and 500, not as the bound.
    CANFDTriggerEventCfg shown = record;
    shown.DwellTime = ShownGpsDwellTime(record.DwellTime);
    shown.Radius = ShownGpsRadius(record.Radius);
    // Both tables read the adjusted copy, as the record itself is const here. Saving reads the
    // controls, so an out-of-range radius that was shown as 500 is also stored as 500 unless the
    // user changes it.
    DwellFields().Load(*this, shown);
    Fields().Load(*this, shown);
    // A value other than 1 and 0 checks neither button.
    SetInside(static_cast<int>(record.IsIn));
    return 1;
}

int CDialogCANFDTriggerEventGPS::SaveToRecord(CANFDTriggerEventCfg& record) {
    record.Latitude = GpsDegreesFromText(Ctrl<QLineEdit>(IDC_GPS_LATITUDE)->text().toStdWString(), kGpsLatitudeLimit);
    record.Longitude =
        GpsDegreesFromText(Ctrl<QLineEdit>(IDC_GPS_LONGITUDE)->text().toStdWString(), kGpsLongitudeLimit);
    // Both tables write into the same record but cover different members, so their order does not
    // matter.
    DwellFields().Save(*this, record);
    Fields().Save(*this, record);
    // The record gets 1 or 0 and nothing else; with neither button checked it gets 0, the value
    // for outside.
    record.IsIn = Ctrl<QRadioButton>(IDC_GPS_INSIDE)->isChecked() ? 1 : 0;
    return 1;
}

// SD ------------------------------------------------------------------------------------------------

const CFieldTable<CANFDTriggerEventCfg>& CDialogCANFDTriggerEventSD::Fields() {
    // The combo is the whole page, so loading and saving need no more than the table calls.
    static const auto table = CFieldTable<CANFDTriggerEventCfg>(TriggerEventArgsDesc(TrgEventStorageCard), kCanFdEventArgsPlace)
                                  .Combo(IDC_SD_MODE, &CANFDTriggerEventCfg::Insert, kSdModes).OrFirst()
                                  .Label(IDC_SD_LABEL);
    return table;
}

CDialogCANFDTriggerEventSD::CDialogCANFDTriggerEventSD(QWidget* parent) : CTriggerTypePage(IDD_EVT_SD, parent) {
    auto* form = new QFormLayout(this);
    form->addRow(AddCtrl<QLabel>(IDC_SD_LABEL), AddCtrl<QComboBox>(IDC_SD_MODE));
    Fields().Prepare(*this);
    BindText(IDC_SD_LABEL, 1277);
}

int CDialogCANFDTriggerEventSD::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    Fields().Load(*this, record);
    return 1;
}

int CDialogCANFDTriggerEventSD::SaveToRecord(CANFDTriggerEventCfg& record) {
    Fields().Save(*this, record);
    return 1;
}

// Periodic frames -------------------------------------------------------------------------------------

CDialogCANFDTriggerEventPeriodMsg::CDialogCANFDTriggerEventPeriodMsg(QWidget* parent)
    : CTriggerTypePage(IDD_EVT_PERIOD_MSG, parent) {
    // Static, because the list is given a span, which does not own the columns: the array outlives
    // the constructor and with it the page.
    static constexpr ReportColumn kColumns[] = {
        {IDS_COL_INDEX, 40}, {IDS_COL_CHANNEL, 40}, {IDS_COL_ID, 150}, {IDS_COL_PERIOD, 100}};
    CReportList* list = BuildListWithButtons(*this, this, IDC_EVT_LIST, kColumns);
    // The editor is set up in three steps: the list with its row texts, then the dialog for one
    // entry, and last the entries themselves.
    m_editor.Attach(*this, list, PeriodMsgRowTexts, ItemListOptions());
    m_editor.SetItemDialog([this](CANFDMsgTimeoutCfg& msg, bool isNew) {
        // A new entry starts like the time-out page's first proposal: channel 0, ID 0, 1000 ms.
        if (isNew) msg = CANFDMsgTimeoutCfg{0, 0, 0, 1000};
        CDialogCANFDTimeoutDetectItem dlg(msg, this);
        // The entry is overwritten after OK and not before, so cancelling leaves an existing one
        // as it was; false tells the editor that nothing was accepted.
        if (dlg.DoModal() != IDOK) return false;
        msg = dlg.Entry();
        return true;
    });
    // The editor holds a pointer into m_record, so its changes land there directly. The pointer
    // stays good because m_record is a member that is assigned to but not replaced.
    m_editor.SetItems(&m_record.Msgs);
}

int CDialogCANFDTriggerEventPeriodMsg::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    // The assignment changes the entries behind the editor's pointer without the editor noticing,
    // so the rows are rebuilt right after it.
    m_record = record;
    m_editor.Rebuild(-1);
    return 1;
}

int CDialogCANFDTriggerEventPeriodMsg::SaveToRecord(CANFDTriggerEventCfg& record) {
    // Returns the whole record, not just the messages, so whatever the caller changed in it since
    // the last load is overwritten. The page must therefore be loaded with the record before it is
    // saved to it; otherwise the members of a fresh m_record replace the caller's.
    record = m_record;
    return 1;
}

// DBC signals -----------------------------------------------------------------------------------------

CDialogCANFDTriggerEventDBCSignals::CDialogCANFDTriggerEventDBCSignals(QWidget* parent)
    : CTriggerTypePage(IDD_EVT_DBC_SIGNALS, parent) {
    static constexpr ReportColumn kColumns[] = {{IDS_COL_INDEX, 40},  {IDS_COL_CHANNEL, 40},    {IDS_COL_ID, 50},
                                                {IDS_COL_SIGNAL, 100}, {IDS_COL_RANGE_KIND, 60}, {IDS_COL_RANGE, 100}};
    CReportList* list = BuildListWithButtons(*this, this, IDC_EVT_LIST, kColumns);
    m_editor.Attach(*this, list, SignalCondRowTexts, ItemListOptions());
    m_editor.SetItemDialog([this](CANFDSignalCondition& cond, bool isNew) {
        // A new condition starts from the default values of its type, and whatever the editor
        // passed in is discarded.
        if (isNew) cond = CANFDSignalCondition{};
        CDialogCANFDTriggerEventDBCSignal dlg(this);
        // This dialog takes its condition through a setter instead of its constructor, so the call
        // has to come before DoModal.
        dlg.SetCondition(cond);
        if (dlg.DoModal() != IDOK) return false;
        cond = dlg.Condition();
        return true;
    });
    // As on the periodic frames page, the editor changes the list inside m_record directly.
    m_editor.SetItems(&m_record.Signals);
}

int CDialogCANFDTriggerEventDBCSignals::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    m_record = record;
    // Needed after each load, since the rows still show the conditions of the previous record.
    m_editor.Rebuild(-1);
    return 1;
}

int CDialogCANFDTriggerEventDBCSignals::SaveToRecord(CANFDTriggerEventCfg& record) {
    // Copies all members back, so this page too has to be loaded before it is saved.
    record = m_record;
    return 1;
}

// Power-on timer ----------------------------------------------------------------------------------------

const CFieldTable<CANFDTriggerEventCfg>& CDialogCANFDTriggerEventPowerDelay::Fields() {
    // The label is tied to the number edit in the same table, while the unit label is outside it
    // and gets its text in the constructor.
    static const auto table =
        CFieldTable<CANFDTriggerEventCfg>(TriggerEventArgsDesc(TrgEventPowerOnTimer), kCanFdEventArgsPlace)
                                  .Number(IDC_TIMER, &CANFDTriggerEventCfg::Timing, kTimingRule)
                                  .Label(IDC_TIMER_LABEL);
    return table;
}

CDialogCANFDTriggerEventPowerDelay::CDialogCANFDTriggerEventPowerDelay(QWidget* parent)
    : CTriggerTypePage(IDD_EVT_POWER_DELAY, parent) {
    auto* row = new QHBoxLayout;
    auto* top = new QVBoxLayout(this);
    top->addLayout(row);
    top->addStretch(1);
    auto* timer = AddCtrl<CRangeNumber>(IDC_TIMER);
    row->addWidget(AddCtrl<QLabel>(IDC_TIMER_LABEL));
    row->addWidget(timer);
    row->addWidget(AddCtrl<QLabel>(IDC_TIMER_UNIT));
    row->addStretch(1);
    Fields().Prepare(*this);
    BindText(IDC_TIMER_LABEL, 202);
    BindText(IDC_TIMER_UNIT, 204);
    // Shown until a record is loaded, and stored if the page is saved without one. The number has
    // to lie within kTimingRule, from 1 to 86400000, and is set after Prepare so that the edit is
    // already set up.
    timer->SetValue(10000);
}

int CDialogCANFDTriggerEventPowerDelay::LoadFromRecord(const CANFDTriggerEventCfg& record) {
    Fields().Load(*this, record);
    return 1;
}

int CDialogCANFDTriggerEventPowerDelay::SaveToRecord(CANFDTriggerEventCfg& record) {
    Fields().Save(*this, record);
    return 1;
}

// Action pages ---------------------------------------------------------------------------------------------

CTriggerActionComboPage::CTriggerActionComboPage(int templateId, int comboId, int labelId, UINT labelString,
                                                 std::span<const ComboItem> options, std::int32_t actionType,
                                                 std::int32_t CANFDTriggerActionCfg::*field, QWidget* parent)
    : CTriggerTypePage(templateId, parent),
      m_fields(CFieldTable<CANFDTriggerActionCfg>(TriggerActionArgsDesc(actionType), kCanFdActionArgsPlace)
                   .Combo(comboId, field, options)
                   .OrFirst()
                   .Label(labelId)) {
    // The member pointer passed by the derived page decides which record member the combo edits,
    // so one load and one save serve all of these pages. The table is a member and not a static,
    // because ids, options and record member differ from page to page.
    auto* form = new QFormLayout(this);
    form->addRow(AddCtrl<QLabel>(labelId), AddCtrl<QComboBox>(comboId));
    m_fields.Prepare(*this);
    BindText(labelId, labelString);
}

// A derived page with further controls extends this and SaveToRecord and calls both, as the DO
// page does for its channel.
int CTriggerActionComboPage::LoadFromRecord(const CANFDTriggerActionCfg& record) {
    m_fields.Load(*this, record);
    return 1;
}

int CTriggerActionComboPage::SaveToRecord(CANFDTriggerActionCfg& record) {
    m_fields.Save(*this, record);
    return 1;
}

CDialogCANFDTriggerActionDO::CDialogCANFDTriggerActionDO(QWidget* parent)
    : CTriggerActionComboPage(IDD_ACT_DO, IDC_DO_VALUE, IDC_DO_VALUE_LABEL, 1284, kDoValues, TrgActionDo,
                              &CANFDTriggerActionCfg::Value, parent) {
    // The cast relies on the base constructor having installed a form layout; another layout type
    // there would break this line. Inserting at row 0 puts the channel above the value combo that
    // the base has already added.
    auto* form = static_cast<QFormLayout*>(layout());
    auto* channel = AddCtrl<QComboBox>(IDC_DO_CHANNEL);
    form->insertRow(0, AddCtrl<QLabel>(IDC_DO_CHANNEL_LABEL), channel);
    BindText(IDC_DO_CHANNEL_LABEL, 1283);
    // Offers two outputs, numbered 0 and 1; the entry's value is what goes into DO.
    FillChannelNumbers(channel, 2);
}

int CDialogCANFDTriggerActionDO::LoadFromRecord(const CANFDTriggerActionCfg& record) {
    // The channel is handled here and the output value by the base, so both parts are needed for a
    // complete load.
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_DO_CHANNEL), static_cast<int>(record.DO));
    return CTriggerActionComboPage::LoadFromRecord(record);
}

int CDialogCANFDTriggerActionDO::SaveToRecord(CANFDTriggerActionCfg& record) {
    // Writes the channel by hand; the base call then adds the value through its table, and its
    // result is passed on.
    record.DO = static_cast<std::int32_t>(SelectedComboValue(Ctrl<QComboBox>(IDC_DO_CHANNEL)));
    return CTriggerActionComboPage::SaveToRecord(record);
}

// This page and the next two add no controls or code of their own. They differ in template,
// control ids, label text, options, action type and the record member that is edited.
CDialogCANFDTriggerActionBuzzer::CDialogCANFDTriggerActionBuzzer(QWidget* parent)
    : CTriggerActionComboPage(IDD_ACT_BUZZER, IDC_BUZZER_MODE, IDC_BUZZER_LABEL, 1281, kBuzzerModes, TrgActionBuzzer,
                              &CANFDTriggerActionCfg::Mode, parent) {}

CDialogCANFDTriggerActionCtrlRecord::CDialogCANFDTriggerActionCtrlRecord(QWidget* parent)
    : CTriggerActionComboPage(IDD_ACT_RECORD, IDC_RECORD_MODE, IDC_RECORD_LABEL, 1282, kRecordModes, TrgActionRecord,
                              &CANFDTriggerActionCfg::Record, parent) {}

CDialogCANFDTriggerActionVin::CDialogCANFDTriggerActionVin(QWidget* parent)
    : CTriggerActionComboPage(IDD_ACT_VIN, IDC_VIN_MODE, IDC_VIN_LABEL, 161, kVinModes, TrgActionVinGet,
                              &CANFDTriggerActionCfg::VinGet, parent) {}

CDialogCANFDTriggerActionCANFDMsgs::CDialogCANFDTriggerActionCANFDMsgs(QWidget* parent)
    : CTriggerTypePage(IDD_ACT_MSGS, parent) {
    static constexpr ReportColumn kColumns[] = {
        {IDS_COL_INDEX, 40}, {IDS_COL_CHANNEL, 40}, {IDS_COL_ID, 80}, {IDS_COL_FLAGS, 140}};
    CReportList* list = BuildListWithButtons(*this, this, IDC_ACT_LIST, kColumns);
    m_editor.Attach(*this, list, SendMsgRowTexts, ItemListOptions());
    m_editor.SetItemDialog([this](CANFDSendMsg& msg, bool isNew) {
        // A new message opens the dialog with the dialog's own starting values, and msg is not
        // read; an existing one is handed over for editing. The pointer lets one variable hold the
        // result of either constructor and frees the dialog on every return.
        std::unique_ptr<CDialogCANFDSendItem> dlg =
            isNew ? std::make_unique<CDialogCANFDSendItem>(this) : std::make_unique<CDialogCANFDSendItem>(msg, this);
        if (dlg->DoModal() != IDOK) return false;
        // Reached after OK alone, so a cancelled edit leaves the list entry unchanged.
        msg = dlg->Msg();
        return true;
    });
    // The editor works on the messages inside m_record, which is why loading assigns to m_record
    // and then rebuilds the rows.
    m_editor.SetItems(&m_record.Msgs);
}

int CDialogCANFDTriggerActionCANFDMsgs::LoadFromRecord(const CANFDTriggerActionCfg& record) {
    m_record = record;
    m_editor.Rebuild(-1);
    return 1;
}

int CDialogCANFDTriggerActionCANFDMsgs::SaveToRecord(CANFDTriggerActionCfg& record) {
    // Hands back the complete action record as last loaded, with the edited messages in it, so
    // saving without a prior load would replace the caller's other members too.
    record = m_record;
    return 1;
}
