/*
 * Puts a classic logger's upload settings on a form and writes them back. The constructor creates
 * the controls, with the edit limits taken from four field tables, and hooks the list editor to
 * m_rows. Loading fills the controls and m_rows from the current configuration and ends with the
 * model rule, which unticks what the model does not offer and then sets the enabled states; clicks
 * and combo changes set those again. Saving runs the tables the other way, corrects the values
 * that one table row cannot express, and calls the setters.
 */
#include "app/pages/network/NetTransferConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/logic/TimePeriodFilter.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/NetTransferConfigIds.h"
#include "app/pages/network/TimePeriondConfigDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The item data of the chosen kind becomes the Type of a new row in EditRow.
constexpr ComboItem kKinds[] = {{kNetFilterById, IDS_NT_ID_FILTER}, {kNetFilterByTime, IDS_NT_TIME_FILTER}};
constexpr ComboItem kEmptyActions[] = {{0, 61204}, {1, 61205}, {kEmptyUploadCustom, 61206}};
// Shown as the numbers themselves.
constexpr ComboItem kResumeTimes[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
constexpr ReportColumn kNetTransferColumns[] = {{337, 40}, {338, 80}, {339, 360}};

constexpr NumberRule kNetTransferSizeRule{.min = 1, .max = 100};
constexpr NumberRule kIntervalRule{.min = 1, .max = 60000};
constexpr NumberRule kNetTransferTimeoutRule{.min = 500, .max = 60000};

constexpr int kLogNetDebugBit = 1;  // the bit of the log word
// The one protocol the combo offers. A ticked encryption box is saved as this number, not as a
// plain flag.
constexpr int kEncryptProtocol = 1;
// Shown when the configuration yields no custom data, and also measured to give the edit its
// minimum width.
constexpr wchar_t kCustomDataDefault[] = L"00 00 00 00 00 00 00 00";

constexpr std::pair<int, UINT> kNetTransferTexts[] = {
    {IDC_NT_RESUME, 656},       {IDC_NT_TIMES_LABEL, 657},      {IDC_NT_SIZE_LABEL, 794},
    {IDC_NT_FILTER, 658},       {IDC_NT_ADD, 348},              {IDC_NT_DELETE, 349},
    {IDC_NT_MODIFY, 405},       {IDC_NT_CLEAR, 708},            {IDC_NT_SIZE_UNIT, 659},
    {IDC_NT_OTHER_GROUP, 660},  {IDC_NT_RESUME_NOTE, 661},      {IDC_NT_ENCRYPT, 663},
    {IDC_NT_PROTOCOL_LABEL, 664}, {IDC_NT_ENCRYPT_GROUP, 749},  {IDC_NT_ID_SEND, 671},
    {IDC_NT_DEBUG_LOG, 672},    {IDC_NT_COMPRESS_GROUP, 824},   {IDC_NT_COMPRESS, 824},
    {IDC_NT_TIMEOUT_LABEL, 825}, {IDC_NT_TIMEOUT_UNIT, 826},    {IDC_NT_COMPRESS_NOTE, 827},
};

// A time row keeps its span in the fields of an ID condition: Op holds the condition, IdS and IdL
// the start and end, Chnl the channel. EditRow writes them back by the same mapping, so change
// both together.
TimePeriodFilter PeriodOf(const CanIdCondition& row) { return {row.Op, row.IdS, row.IdL, row.Chnl}; }

// Gives two texts for the three columns, as the editor numbers the rows itself, from 0. Type 1
// marks a time row; any other Type is formatted as an ID condition.
QStringList RowTexts(const CanIdCondition& row) {
    const std::wstring condition = row.Type == 1 ? FormatTimePeriod(PeriodOf(row)) : FormatCanIdCondition(row);
    return {QString::number(row.Chnl), QString::fromStdWString(condition)};
}

// The GEN items the page edits; the others stay as they are.
ClassicGenCfg ReadGen(IDeviceCfg& cfg) {
    // Just these four items are filled in and the other members keep their defaults, so the result
    // has to be written back item by item, as SaveConfig does, and not as a whole.
    ClassicGenCfg r;
    r.NetFlt = cfg.GetNetFlt();
    r.EnCrypt = cfg.GetEnCrypt();
    r.IDSend = cfg.GetIDSend();
    r.Log = cfg.GetLog();
    return r;
}

// A model without a row gives 0, and EditRow passes that count on to its dialogs.
int ChannelCountOfCurrentModel() {
    const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent());
    return row ? row->CanCount : 0;
}

}  // namespace

const CFieldTable<ClassicGenCfg>& CNetTransferConfig::Fields() {
    using R = ClassicGenCfg;
    // Built on the first call and shared from then on. A row added here also needs its member read
    // in ReadGen and set in SaveConfig. EnCrypt is bound as a simple tick; the protocol number it
    // holds is handled by LoadConfig and SaveConfig.
    static const auto table = CFieldTable<R>(ClassicGenDesc())
                                  .Check(IDC_NT_FILTER, &R::NetFlt)
                                  .Check(IDC_NT_ENCRYPT, &R::EnCrypt)
                                  .Check(IDC_NT_ID_SEND, &R::IDSend)
                                  .Bit(IDC_NT_DEBUG_LOG, &R::Log, kLogNetDebugBit);
    return table;
}

const CFieldTable<TimerDataCfg>& CNetTransferConfig::TimerFields() {
    using R = TimerDataCfg;
    // The rule starts at 1, while a stored period of 0 means that timed upload is off. That case,
    // the tick box for it and the custom data have no row here, so LoadConfig and SaveConfig treat
    // them by hand.
    static const auto table = CFieldTable<R>(TimerDataDesc(), kNetFltSection)
                                  .Number(IDC_NT_INTERVAL, &R::TmPd, kIntervalRule).Label(IDC_NT_INTERVAL_LABEL)
                                  .Combo(IDC_NT_EMPTY_ACTION, &R::TmNDA, kEmptyActions).Label(IDC_NT_EMPTY_LABEL);
    return table;
}

const CFieldTable<ResumeCfg>& CNetTransferConfig::ResumeFields() {
    using R = ResumeCfg;
    // The items of kResumeTimes carry no string id, so the constructor adds the numbers to the
    // combo itself.
    static const auto table = CFieldTable<R>(ResumeDesc())
                                  .Check(IDC_NT_RESUME, &R::Enable)
                                  .Combo(IDC_NT_RESUME_TIMES, &R::Times, kResumeTimes).PageItems().Label(IDC_NT_TIMES_LABEL)
                                  .Number(IDC_NT_RESUME_SIZE, &R::Size, kNetTransferSizeRule).Label(IDC_NT_SIZE_LABEL);
    return table;
}

const CFieldTable<CompressCfg>& CNetTransferConfig::CompressFields() {
    using R = CompressCfg;
    static const auto table = CFieldTable<R>(CompressDesc())
                                  .Check(IDC_NT_COMPRESS, &R::CmpEn)
                                  .Number(IDC_NT_COMPRESS_TIME, &R::CmpTime, kNetTransferTimeoutRule)
                                  .Label(IDC_NT_TIMEOUT_LABEL);
    return table;
}

// The controls have to exist before the steps at the end, since texts, enabling and signal
// connections find them by id.
CNetTransferConfig::CNetTransferConfig(QWidget* parent)
    : CFormPage(IDD_NET_TRANSFER_PAGE, IDD_NET_TRANSFER_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto numberEdit = [this](int id, QWidget* parent = nullptr) {
        // Searches the four tables in turn and takes the edit's limits from the row found. The id
        // must have a row in one of them, because the last result is used without a test. The
        // interval, for instance, is found in the second table and gets 1 to 60000.
        const FieldInfo* f = Fields().Find(id);
        if (!f) f = TimerFields().Find(id);
        if (!f) f = ResumeFields().Find(id);
        if (!f) f = CompressFields().Find(id);
        return AddDecimalEdit(*this, id, f->rule, 7, parent);
    };
    // The notes break their own lines.
    auto note = [this](int id) { return AddCtrl<QLabel>(id); };

    // Resuming after a network loss.
    auto* resume = new QGridLayout;
    resume->addWidget(AddCtrl<QCheckBox>(IDC_NT_RESUME), 0, 0, 1, 3);
    resume->addWidget(AddCtrl<QLabel>(IDC_NT_TIMES_LABEL), 1, 0);
    auto* times = AddCtrl<QComboBox>(IDC_NT_RESUME_TIMES);
    // The same values as in kResumeTimes; change both together.
    for (int n = 1; n <= 5; ++n) AddComboItem(times, static_cast<DWORD>(n), QString::number(n));
    resume->addWidget(times, 1, 1, Qt::AlignLeft);
    resume->addWidget(AddCtrl<QLabel>(IDC_NT_SIZE_LABEL), 2, 0);
    resume->addLayout(EditWithUnit(numberEdit(IDC_NT_RESUME_SIZE), AddCtrl<QLabel>(IDC_NT_SIZE_UNIT)), 2, 1);
    resume->setColumnStretch(2, 1);
    resume->addWidget(note(IDC_NT_RESUME_NOTE), 3, 0, 1, 3);
    layout->addLayout(resume);

    // The upload filter.
    layout->addWidget(AddCtrl<QCheckBox>(IDC_NT_FILTER));
    auto* list = AddCtrl<CReportList>(IDC_NT_LIST);
    list->SetColumns(kNetTransferColumns);
    // Room for about eight lines of text, header included; the stretch below gives the list the
    // spare height.
    list->setMinimumHeight(list->fontMetrics().height() * 8);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    auto* kind = AddCtrl<QComboBox>(IDC_NT_KIND);
    BindCombo(kind, kKinds, kNetFilterById);
    buttons->addWidget(kind);
    buttons->addStretch(1);
    for (int id : {IDC_NT_ADD, IDC_NT_DELETE, IDC_NT_MODIFY, IDC_NT_CLEAR}) buttons->addWidget(AddCtrl<QPushButton>(id));
    layout->addLayout(buttons);

    auto* timed = new QGridLayout;
    timed->addWidget(AddCtrl<QCheckBox>(IDC_NT_TIMED), 0, 0, 1, 2);
    timed->addWidget(AddCtrl<QLabel>(IDC_NT_INTERVAL_LABEL), 1, 0);
    timed->addLayout(EditWithUnit(numberEdit(IDC_NT_INTERVAL), AddCtrl<QLabel>(IDC_NT_INTERVAL_UNIT)), 1, 1);
    timed->addWidget(AddCtrl<QLabel>(IDC_NT_EMPTY_LABEL), 2, 0);
    auto* action = AddCtrl<QComboBox>(IDC_NT_EMPTY_ACTION);
    auto* dataRow = new QHBoxLayout;
    dataRow->addWidget(action);
    dataRow->addSpacing(action->fontMetrics().averageCharWidth() * 2);
    dataRow->addWidget(AddCtrl<QLabel>(IDC_NT_HEX_PREFIX));
    auto* data = AddCtrl<CMaskEdit>(IDC_NT_CUSTOM_DATA);
    // Eight pairs of hex digits, with an underscore in each place not yet filled.
    data->SetMask(QStringLiteral("HH HH HH HH HH HH HH HH"), QLatin1Char('_'));
    // Wide enough for all eight bytes plus 16 pixels, so the whole value can be read at once.
    data->setMinimumWidth(data->fontMetrics().horizontalAdvance(QString::fromWCharArray(kCustomDataDefault)) + 16);
    data->SetMaskedText(QString::fromWCharArray(kCustomDataDefault));
    dataRow->addWidget(data);
    dataRow->addStretch(1);
    timed->addLayout(dataRow, 2, 1);
    timed->setColumnStretch(1, 1);
    layout->addLayout(timed);
    for (int id : {IDC_NT_TIMED, IDC_NT_INTERVAL_UNIT, IDC_NT_HEX_PREFIX}) BindTemplateText(id);

    // Encryption, device ID and debug log.
    auto* other = AddCtrl<QGroupBox>(IDC_NT_OTHER_GROUP);
    auto* otherGrid = new QGridLayout(other);
    otherGrid->addWidget(AddCtrl<QCheckBox>(IDC_NT_ENCRYPT, other), 0, 0);
    otherGrid->addWidget(AddCtrl<QLabel>(IDC_NT_PROTOCOL_LABEL, other), 0, 1);
    auto* protocol = AddCtrl<QComboBox>(IDC_NT_PROTOCOL, other);
    // Padded to three digits, so protocol 1 reads 001 while the item data stays 1.
    AddComboItem(protocol, kEncryptProtocol, QStringLiteral("%1").arg(kEncryptProtocol, 3, 10, QLatin1Char('0')));
    protocol->setCurrentIndex(0);
    otherGrid->addWidget(protocol, 0, 2);
    // A plain label next to the protocol, not a group box, whatever its id suggests.
    otherGrid->addWidget(AddCtrl<QLabel>(IDC_NT_ENCRYPT_GROUP, other), 0, 3);
    otherGrid->addWidget(AddCtrl<QCheckBox>(IDC_NT_ID_SEND, other), 1, 0, 1, 4);
    otherGrid->addWidget(AddCtrl<QCheckBox>(IDC_NT_DEBUG_LOG, other), 2, 0, 1, 4);
    otherGrid->setColumnStretch(3, 1);
    layout->addWidget(other);

    // Compression.
    auto* compress = AddCtrl<QGroupBox>(IDC_NT_COMPRESS_GROUP);
    auto* compressGrid = new QGridLayout(compress);
    compressGrid->addWidget(AddCtrl<QCheckBox>(IDC_NT_COMPRESS, compress), 0, 0, 1, 2);
    compressGrid->addWidget(AddCtrl<QLabel>(IDC_NT_TIMEOUT_LABEL, compress), 1, 0);
    compressGrid->addLayout(
        EditWithUnit(numberEdit(IDC_NT_COMPRESS_TIME, compress), AddCtrl<QLabel>(IDC_NT_TIMEOUT_UNIT, compress)),
        1, 1);
    compressGrid->setColumnStretch(1, 1);
    compressGrid->addWidget(AddCtrl<QLabel>(IDC_NT_COMPRESS_NOTE, compress), 2, 0, 1, 2);
    layout->addWidget(compress);

    Fields().Prepare(*this);
    TimerFields().Prepare(*this);
    ResumeFields().Prepare(*this);
    CompressFields().Prepare(*this);
    for (const auto& [id, text] : kNetTransferTexts) BindText(id, text);

    m_editor.Attach(*this, list, RowTexts,
                    {.maxCount = kNetFilterMaxRows,
                     .maxMessageId = IDS_NT_LIST_FULL,
                     .duplicateMessageId = IDS_NT_DUPLICATE,
                     .firstNumber = 0,
                     .showMessage = [](QWidget* p, UINT id) { ShowPlainMessageById(p, id); }});
    // Tells the editor which rows count as equal, the case its duplicate message is for.
    m_editor.SetSame(IsSameUploadFilter);
    m_editor.SetItemDialog([this](CanIdCondition& row, bool isNew) { return EditRow(row, isNew); });
    // The editor works on m_rows through this pointer. The vector is declared before m_editor and
    // therefore outlives it.
    m_editor.SetItems(&m_rows);
    // The row texts are formatted strings, so they must be built again when the texts change; the
    // selected row is passed along to stay selected.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    connect(Ctrl<QPushButton>(IDC_NT_ADD), &QPushButton::clicked, this, [this] { m_editor.Add(); });
    connect(Ctrl<QPushButton>(IDC_NT_DELETE), &QPushButton::clicked, this, [this] { m_editor.Delete(); });
    connect(Ctrl<QPushButton>(IDC_NT_MODIFY), &QPushButton::clicked, this, [this] { m_editor.Modify(); });
    connect(Ctrl<QPushButton>(IDC_NT_CLEAR), &QPushButton::clicked, this, [this] { m_editor.Clear(); });

    // Unlike toggled, clicked is not sent when code calls setChecked, so loading does not come
    // through here for each box. ApplyModelRule makes the one call needed at the end.
    for (int id : {IDC_NT_RESUME, IDC_NT_FILTER, IDC_NT_TIMED, IDC_NT_ENCRYPT, IDC_NT_COMPRESS})
        connect(Ctrl<QCheckBox>(id), &QCheckBox::clicked, this, [this] { ApplyEnabling(); });
    // This signal does come when code changes the selection, so ApplyEnabling can run in the
    // middle of a load with the flags of the earlier model. The call at the end of the load puts
    // that right.
    for (int id : {IDC_NT_KIND, IDC_NT_EMPTY_ACTION})
        connect(Ctrl<QComboBox>(id), qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyEnabling(); });
}

// Joins the four tables, the resume rows first. The filter list, the timed box, the protocol and
// the custom data have no table row and so do not appear.
std::vector<FieldInfo> CNetTransferConfig::BoundFields() const {
    std::vector<FieldInfo> rows = ResumeFields().Rows();
    for (const auto& more : {Fields().Rows(), TimerFields().Rows(), CompressFields().Rows()}) rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

// Answers from the flags of the last load; before the first one they hold their defaults and the
// list is empty. Encryption and the debug log share one flag, so a model without encryption adds
// two keys.
std::vector<std::string> CNetTransferConfig::KeysChangedOnLoad() const {
    std::vector<std::string> keys;
    if (!m_resumeOffered) keys.push_back(ResumeFields().Find(IDC_NT_RESUME)->key);
    if (!m_encryptOffered) keys.insert(keys.end(), {Fields().Find(IDC_NT_ENCRYPT)->key, Fields().Find(IDC_NT_DEBUG_LOG)->key});
    if (!m_compressOffered) keys.push_back(CompressFields().Find(IDC_NT_COMPRESS)->key);
    // A period of 0 (timed upload off) shows as 0, outside the edit's range, and is saved as 0 again.
    if (m_timedOff) keys.push_back(TimerFields().Find(IDC_NT_INTERVAL)->key);
    return keys;
}

// The kind combo counts for new rows alone; an existing row opens the dialog of its own Type,
// whatever the combo shows. An existing row is left untouched on cancel, while a new one has
// already been reset by then.
bool CNetTransferConfig::EditRow(CanIdCondition& row, bool isNew) {
    if (isNew) {
        row = CanIdCondition{};
        row.Type = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_NT_KIND)));
    }
    const int channels = ChannelCountOfCurrentModel();
    if (row.Type == 1) {
        CTimePeriondConfigDlg dlg(PeriodOf(row), LoadLangString(IDS_NT_TIME_FILTER), channels, this);
        if (dlg.DoModal() != IDOK) return false;
        const TimePeriodFilter& f = dlg.GetFilter();
        // Type is already 1 on this path, so copying the four values back completes the row.
        row.Op = f.Cond;
        row.IdS = f.StartSec;
        row.IdL = f.EndSec;
        row.Chnl = f.Chn;
        return true;
    }
    // The ID dialog is reached through a slot that may be empty; the edit then ends as if it had
    // been cancelled.
    const auto& dialog = GetPageDialogs().triggerId;
    if (!dialog) return false;
    TriggerIdRequest request;
    request.condition = row;
    request.title = LoadLangString(IDS_NT_ID_FILTER);
    request.channelCount = channels;
    // Cleared first, so that equal and in-range are the two comparisons offered, whatever the
    // request started with.
    request.offers = {};
    request.offers[CmpEqual] = true;
    request.offers[CmpInRange] = true;
    if (!dialog(this, request)) return false;
    // The answer replaces the whole row, Type included, so Type is set to 0 afterwards to keep
    // this an ID row.
    row = request.condition;
    row.Type = 0;
    return true;
}

// Works out the enabled states afresh from the ticks, the combos and the model flags. It changes
// no value, so it can be called at any time and in any order.
void CNetTransferConfig::ApplyEnabling() {
    auto checked = [this](int id) { return Ctrl<QCheckBox>(id)->isChecked(); };
    auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) Ctrl<QWidget>(id)->setEnabled(on);
    };
    enable({IDC_NT_RESUME}, m_resumeOffered);
    enable({IDC_NT_RESUME_TIMES, IDC_NT_RESUME_SIZE}, m_resumeOffered && checked(IDC_NT_RESUME));
    const bool filter = checked(IDC_NT_FILTER);
    enable({IDC_NT_LIST, IDC_NT_KIND, IDC_NT_ADD, IDC_NT_DELETE, IDC_NT_MODIFY, IDC_NT_CLEAR}, filter);
    // Each condition builds on the one before: filter, then ID kind, then timed, then the custom
    // action. With the filter ticked but the time kind chosen, byId is false, so the interval, the
    // empty action and the custom data all go grey, while the timed tick stays as it was.
    const bool byId = filter && GetComboSelData(Ctrl<QComboBox>(IDC_NT_KIND)) == kNetFilterById;
    enable({IDC_NT_TIMED}, byId);
    const bool timed = byId && checked(IDC_NT_TIMED);
    enable({IDC_NT_INTERVAL, IDC_NT_EMPTY_ACTION}, timed);
    enable({IDC_NT_CUSTOM_DATA}, timed && GetComboSelData(Ctrl<QComboBox>(IDC_NT_EMPTY_ACTION)) == kEmptyUploadCustom);
    enable({IDC_NT_ENCRYPT, IDC_NT_DEBUG_LOG}, m_encryptOffered);
    enable({IDC_NT_PROTOCOL}, m_encryptOffered && checked(IDC_NT_ENCRYPT));
    enable({IDC_NT_COMPRESS}, m_compressOffered);
    enable({IDC_NT_COMPRESS_TIME}, m_compressOffered && checked(IDC_NT_COMPRESS));
}

// Must run after the fields are loaded, since a later load would bring back the ticks removed
// here.
void CNetTransferConfig::ApplyModelRule() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    const ModelTraits& t = GetModelTraits(type);
    m_resumeOffered = t.NetTransferResume;
    m_encryptOffered = t.NetTransferEncryption;
    m_compressOffered = t.NetTransferCompression;
    // For this family the storage flag replaces the trait: with HasStorage 0 resuming is not
    // offered, even if the trait says it is. A model without a row keeps the trait's answer.
    if (row && row->Family == FamilyUsbIni) m_resumeOffered = row->HasStorage != 0;
    // Ticks are just removed here, not set, so an offered option keeps its loaded state.
    if (!m_resumeOffered) Ctrl<QCheckBox>(IDC_NT_RESUME)->setChecked(false);
    if (!m_encryptOffered) {
        Ctrl<QCheckBox>(IDC_NT_ENCRYPT)->setChecked(false);
        Ctrl<QCheckBox>(IDC_NT_DEBUG_LOG)->setChecked(false);
    }
    if (!m_compressOffered) Ctrl<QCheckBox>(IDC_NT_COMPRESS)->setChecked(false);
    // Needed even when nothing was unticked, because the flags may have changed and setChecked
    // does not send clicked.
    ApplyEnabling();
}

void CNetTransferConfig::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    const ClassicGenCfg gen = ReadGen(*cfg);
    Fields().Load(*this, gen);
    TimerDataCfg timer;
    cfg->GetNetFltTimer(&timer);
    TimerFields().Load(*this, timer);
    // The braces fill the members by position, so the getters must stay in the order in which
    // ResumeCfg declares them.
    ResumeFields().Load(*this, ResumeCfg{cfg->GetCtnEnable(), cfg->GetCtnTimes(), cfg->GetCtnSize()});
    CompressFields().Load(*this, CompressCfg{cfg->GetCmpEn(), cfg->GetCmpTime()});
    // Emptied first, so no row of the configuration shown before can remain.
    m_rows.clear();
    cfg->GetNetFltList(m_rows);
    // Given again because the contents were replaced behind the editor's back, and its list has to
    // show the new rows.
    m_editor.SetItems(&m_rows);

    // The timed upload is on while it has a period; the custom data is eight hex bytes.
    m_timedOff = timer.TmPd <= 0;
    Ctrl<QCheckBox>(IDC_NT_TIMED)->setChecked(!m_timedOff);
    // Comes after the table's load, to put the stored number itself into an edit whose range
    // begins at 1.
    if (m_timedOff) Ctrl<QLineEdit>(IDC_NT_INTERVAL)->setText(QString::number(timer.TmPd));
    const std::wstring data = RegroupCustomData(timer.TmNDAUD);
    // An empty result falls back to eight zero bytes, so the edit shows a complete value.
    Ctrl<CMaskEdit>(IDC_NT_CUSTOM_DATA)->SetMaskedText(QString::fromStdWString(data.empty() ? kCustomDataDefault : data));
    // Encryption on is the number of its protocol.
    if (gen.EnCrypt != 0) SelectComboByData(Ctrl<QComboBox>(IDC_NT_PROTOCOL), static_cast<DWORD>(gen.EnCrypt));
    // Comes last, as it works on the ticks loaded above and then sets the enabled states for the
    // whole page.
    ApplyModelRule();
}

void CNetTransferConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    ClassicGenCfg gen = ReadGen(*cfg);  // the log word's other bits stay
    Fields().Save(*this, gen);
    // Starts from the stored section, because SetNetFltTimer takes the whole record and members
    // without a control here should keep their values.
    TimerDataCfg timer;
    cfg->GetNetFltTimer(&timer);
    TimerFields().Save(*this, timer);
    // Starts from defaults, unlike the timer: the table fills the three members passed to the
    // setters below. The compression record works the same way with its two.
    ResumeCfg resume;
    ResumeFields().Save(*this, resume);
    CompressCfg compress;
    CompressFields().Save(*this, compress);
    // Has to follow the table's save, which deals with the period edit. With 500 in the edit and
    // the box unticked, 0 is stored, and the next load shows timed upload as off.
    if (!Ctrl<QCheckBox>(IDC_NT_TIMED)->isChecked()) timer.TmPd = 0;
    timer.TmNDAUD = NormalizeCustomData(Ctrl<CMaskEdit>(IDC_NT_CUSTOM_DATA)->MaskedText().toStdWString());
    // The table's save leaves a mere on or off here. On is replaced by the combo's protocol
    // number, and off stays 0, whatever protocol is selected.
    if (gen.EnCrypt != 0) gen.EnCrypt = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_NT_PROTOCOL)));
    cfg->SetCtnEnable(resume.Enable);
    cfg->SetCtnTimes(resume.Times);
    cfg->SetNetFltTimer(&timer);
    cfg->SetCtnSize(resume.Size);
    cfg->SetNetFlt(gen.NetFlt);
    // Saved whether or not the filter is ticked, so turning the filter off does not lose the rows.
    cfg->SetNetFltList(m_rows);
    cfg->SetEnCrypt(gen.EnCrypt);
    cfg->SetIDSend(gen.IDSend);
    cfg->SetLog(gen.Log);
    cfg->SetCmpEn(compress.CmpEn);
    cfg->SetCmpTime(compress.CmpTime);
}
