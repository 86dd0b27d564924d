/*
 * Runs the page that sets when a CAN logger records, for two families of records: the classic one
 * and, when m_variant.mini is set, the mini one. LoadConfig first adapts ranges, channels and
 * condition kinds to the current model, then fills the controls and the members that hold the
 * mode, the start and stop conditions and the two condition lists. m_mode decides which groups are
 * visible and, through ModeList, which list the add, modify, delete and clear handlers work on;
 * they change the member list and redraw it with RebuildList. Nothing reaches the configuration
 * until SaveConfig writes the controls and members back.
 */
#include "app/pages/record/CanTrigger.h"

#include "app/kit/MessageBoxHost.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/CanTriggerIds.h"
#include "app/pages/record/DialogTriggerID.h"
#include "app/pages/record/DialogTriggerIDIds.h"
#include "platform/NumText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

constexpr ComboItem kStorageFull[] = {{1, IDS_TRG_LOOP}, {0, IDS_TRG_STOP_WHEN_FULL}};
constexpr ReportColumn kCanTriggerColumns[] = {
    {IDS_TRG_COL_NUMBER, 40}, {IDS_TRG_COL_CHANNEL, 80}, {IDS_TRG_COL_CONDITION, 320}};
// The second number is the stored mode and also the button's id in m_modes, so checkedId gives the
// value to save without a lookup. The order of the entries is the order on the page.
constexpr RadioItem kModeButtons[] = {{IDC_TRG_MODE_LONG, 0}, {IDC_TRG_MODE_COND, 1}, {IDC_TRG_MODE_PRE, 2},
                                      {IDC_TRG_MODE_TIMED, 3}, {IDC_TRG_MODE_NONE, 4}};
constexpr RadioItem kNoDataButtons[] = {{IDC_TRG_NODATA_NONE, 0}, {IDC_TRG_NODATA_LAST, 1}, {IDC_TRG_NODATA_CUSTOM, 2}};

// Control -> string of the language table.
constexpr std::pair<int, UINT> kCanTriggerTexts[] = {
    {IDC_TRG_MODE_FRAME, 388}, {IDC_TRG_MODE_LONG, 389},    {IDC_TRG_MODE_COND, 390},     {IDC_TRG_MODE_PRE, 391},
    {IDC_TRG_MODE_TIMED, 392}, {IDC_TRG_MODE_NONE, 393},    {IDC_TRG_STORAGE_FRAME, 394}, {IDC_TRG_FULL_LABEL, 395},
    {IDC_TRG_PRE_FRAME, 396},  {IDC_TRG_PRE_LABEL, 397},    {IDC_TRG_PRE_UNIT, 398},      {IDC_TRG_POST_LABEL, 399},
    {IDC_TRG_TIMER_FRAME, 400}, {IDC_TRG_PERIOD_LABEL, 401}, {IDC_TRG_START_LABEL, 402},  {IDC_TRG_STOP_LABEL, 403},
    {IDC_TRG_START_SET, 404},  {IDC_TRG_STOP_SET, 404},     {IDC_TRG_ADD, 348},           {IDC_TRG_DELETE, 349},
    {IDC_TRG_CLEAR, 708},      {IDC_TRG_MODIFY, 405},       {IDC_TRG_NODATA_LABEL, 406},  {IDC_TRG_NODATA_NONE, 407},
    {IDC_TRG_NODATA_LAST, 408}, {IDC_TRG_NODATA_CUSTOM, 409}, {IDC_TRG_FSIZE_LABEL, 561},
};

constexpr std::int64_t kFSizeMax = 512;
// Counted in tens of ms: 8640000 * 10 = 86400000 ms, one day, the same longest time as kPeriodMax.
constexpr std::int64_t kPostMax = 8640000;
constexpr std::int64_t kPeriodMax = 86400000;
constexpr NumberRule kFSizeRule{.min = 1, .max = kFSizeMax};
// 65535 is also the largest number the 16-bit value behind this field can hold.
constexpr NumberRule kDurationRule{.min = 10, .max = 65535};
constexpr NumberRule kPreRule{.min = 10, .max = 100000};
constexpr NumberRule kPostRule{.min = 1, .max = kPostMax};  // units of 10 ms
constexpr NumberRule kCanTriggerPeriodRule{.min = 10, .max = kPeriodMax};

// The GEN rows both families' records hold alike.
template <class R>
CFieldTable<R> GenRows(const RecordDesc<R>& desc, bool mini) {
    auto t = CFieldTable<R>(desc).Combo(IDC_TRG_FULL, &R::RcMode, kStorageFull).Label(IDC_TRG_FULL_LABEL);
    if (mini) t.OrFirst();
    // The time after the trigger is typed in tens of ms but held in ms: Scale(10) makes a typed
    // 500 into 5000 and back. The period and the no-data action sit inside Timed, where a member
    // pointer of R cannot reach, hence the lambdas.
    t.Number(IDC_TRG_FSIZE, &R::FSize, kFSizeRule)
        .Label(IDC_TRG_FSIZE_LABEL)
        .Number(IDC_TRG_PRE, &R::PreVal, kPreRule)
        .Label(IDC_TRG_PRE_LABEL)
        .Number(IDC_TRG_POST, &R::PostVal, kPostRule)
        .Scale(10)
        .Label(IDC_TRG_POST_LABEL)
        .Number(
            IDC_TRG_PERIOD, [](auto& r) -> auto& { return r.Timed.TmPd; }, kCanTriggerPeriodRule)
        .Label(IDC_TRG_PERIOD_LABEL)
        .Radio(
            kNoDataButtons, [](auto& r) -> auto& { return r.Timed.TmNDA; });
    return t;
}

// The stored count of ms as shown in tens: the unsigned number the device
// takes, so a negative count is beyond every shown value.
std::int32_t PostValShown(int stored) {
    const unsigned ms = static_cast<unsigned>(stored);
    // Rounds down to a multiple of ten, so that the scaled field shows a whole number: 1234
    // becomes 1230. A stored -1 reads as 4294967295, is over the limit and becomes 2147483640.
    return ms > static_cast<unsigned>(INT32_MAX) ? INT32_MAX / 10 * 10 : static_cast<std::int32_t>(ms / 10 * 10);
}

// A template because the two record types share these member names but are separate types. The
// configuration's separate getters are gathered into one record that the field table can load
// from.
template <class R>
void LoadGenRows(IDeviceCfg& cfg, R& r) {
    r.RcMode = cfg.GetRcMode();
    r.FSize = cfg.GetFSize();
    r.PreVal = cfg.GetPreVal();
    r.PostVal = PostValShown(cfg.GetPostVal());
    r.Timed.TmPd = cfg.GetTmPd();
    r.Timed.TmNDA = cfg.GetTmNDA();
}

// Custom data: eight bytes of optional hex digits, '_' where none was typed.
const QString kCustomMask = QStringLiteral("hh hh hh hh hh hh hh hh");

std::int64_t ReadNumber(const std::wstring& text) { return plat::ParseInt64Prefix(std::wstring_view(text)); }

// An empty combo has index -1, which is taken as 0 here.
int ComboIndex(const QComboBox* combo) { return std::max(combo->currentIndex(), 0); }

}  // namespace

// This table and the three below are built on first use and shared by all pages. Limits that
// depend on the model must therefore not be written into them; they are set on the controls in
// ApplyModelRules and on copied rows in BoundFields.
const CFieldTable<TriggerSetCfg>& CCanTrigger::ModeFields() {
    static const auto t = CFieldTable<TriggerSetCfg>(TriggerSetDesc()).Radio(kModeButtons, &TriggerSetCfg::TrgMode);
    return t;
}

const CFieldTable<ClassicGenCfg>& CCanTrigger::ClassicFields() {
    static const auto t = GenRows(ClassicGenDesc(), false);
    return t;
}

const CFieldTable<MiniGenCfg>& CCanTrigger::MiniFields() {
    static const auto t = GenRows(MiniGenDesc(), true);
    return t;
}

// The record of this table is the bare 16-bit number itself, so the accessor simply returns it. It
// is kept apart from the other rows because the mini page has no such control.
const CFieldTable<std::uint16_t>& CCanTrigger::DurationFields() {
    static const auto t = CFieldTable<std::uint16_t>(FileDurationDesc())
                              .Number(IDC_TRG_FDURATION, [](auto& seconds) -> auto& { return seconds; }, kDurationRule)
                              .Label(IDC_TRG_FDURATION_LABEL);
    return t;
}

CCanTrigger::CCanTrigger(QWidget* parent)
    : CCanTrigger({IDD_CAN_TRIGGER_PAGE, IDD_CAN_TRIGGER_TEMPLATE, false}, parent) {}

// m_variant is initialized before the body runs, which BuildPage relies on when it decides which
// controls to create. Until the first load, the start and stop conditions are empty ones with a
// data length of 8.
CCanTrigger::CCanTrigger(const CanTriggerVariant& variant, QWidget* parent)
    : CFormPage(variant.pageId, variant.templateId, parent), m_variant(variant) {
    m_on.DataLen = m_off.DataLen = 8;
    BuildPage();
}

// Creates all controls first, then prepares the field tables and binds the texts, and connects the
// handlers last, so no handler can run on a half-built page.
void CCanTrigger::BuildPage() {
    auto* top = new QVBoxLayout(this);

    // Record modes.
    auto* modeBox = AddCtrl<QGroupBox>(IDC_TRG_MODE_FRAME);
    auto* modeRow = new QHBoxLayout(modeBox);
    m_modes = new QButtonGroup(this);
    for (const RadioItem& item : kModeButtons) {
        auto* r = AddCtrl<QRadioButton>(item.ctrlId, modeBox);
        m_modes->addButton(r, item.value);
        modeRow->addWidget(r);
    }
    modeRow->addStretch(1);
    top->addWidget(modeBox);

    // Storage.
    auto* storage = AddCtrl<QGroupBox>(IDC_TRG_STORAGE_FRAME);
    auto* sg = new QGridLayout(storage);
    sg->addWidget(AddCtrl<QLabel>(IDC_TRG_FULL_LABEL, storage), 0, 0);
    auto* full = AddCtrl<QComboBox>(IDC_TRG_FULL, storage);
    sg->addWidget(full, 0, 1);
    sg->addWidget(AddCtrl<QLabel>(IDC_TRG_FSIZE_LABEL, storage), 1, 0);
    auto* fsize = AddCtrl<CRangeNumber>(IDC_TRG_FSIZE, storage);
    sg->addWidget(fsize, 1, 1);
    sg->addWidget(AddCtrl<QLabel>(IDC_TRG_FSIZE_UNIT, storage), 1, 2);
    BindTemplateText(IDC_TRG_FSIZE_UNIT);
    // The mini page does not create the duration controls, so code that looks them up must stay
    // behind a check of m_variant.mini. On the classic page they start disabled until
    // ApplyModelRules knows the model.
    if (!m_variant.mini) {
        sg->addWidget(AddCtrl<QLabel>(IDC_TRG_FDURATION_LABEL, storage), 2, 0);
        sg->addWidget(AddCtrl<CRangeNumber>(IDC_TRG_FDURATION, storage), 2, 1);
        sg->addWidget(AddCtrl<QLabel>(IDC_TRG_FDURATION_UNIT, storage), 2, 2);
        BindTemplateText(IDC_TRG_FDURATION_UNIT);
        for (int id : {IDC_TRG_FDURATION, IDC_TRG_FDURATION_LABEL, IDC_TRG_FDURATION_UNIT}) Ctrl<QWidget>(id)->setEnabled(false);
    }
    sg->setColumnStretch(3, 1);
    top->addWidget(storage);

    // The area of the mode: start/stop pair, list block, amounts, prompt.
    auto* area = AddCtrl<QFrame>(IDC_TRG_AREA);
    auto* av = new QVBoxLayout(area);
    av->setContentsMargins(0, 0, 0, 0);

    m_startStop = new QWidget(area);
    auto* ssg = new QGridLayout(m_startStop);
    ssg->setContentsMargins(0, 0, 0, 0);
    // Label, text line and button of one row, in the order the loop below expects. The text line
    // is read-only because its condition is changed only through the dialog.
    const int startIds[] = {IDC_TRG_START_LABEL, IDC_TRG_START_TEXT, IDC_TRG_START_SET};
    const int stopIds[] = {IDC_TRG_STOP_LABEL, IDC_TRG_STOP_TEXT, IDC_TRG_STOP_SET};
    for (int row = 0; row < 2; ++row) {
        const int* ids = row == 0 ? startIds : stopIds;
        ssg->addWidget(AddCtrl<QLabel>(ids[0], m_startStop), row, 0);
        auto* text = AddCtrl<QLineEdit>(ids[1], m_startStop);
        text->setReadOnly(true);
        ssg->addWidget(text, row, 1);
        ssg->addWidget(AddCtrl<QPushButton>(ids[2], m_startStop), row, 2);
    }
    ssg->setColumnStretch(1, 1);
    av->addWidget(m_startStop);

    m_listBlock = new QWidget(area);
    auto* lb = new QHBoxLayout(m_listBlock);
    lb->setContentsMargins(0, 0, 0, 0);
    m_list = AddCtrl<CReportList>(IDC_TRG_LIST, m_listBlock);
    m_list->SetColumns(kCanTriggerColumns);
    m_list->setMinimumHeight(160);
    lb->addWidget(m_list, 1);
    auto* side = new QVBoxLayout;
    for (int id : {IDC_TRG_KIND, IDC_TRG_CHANNEL}) {
        auto* combo = AddCtrl<QComboBox>(id, m_listBlock);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        side->addWidget(combo);
    }
    for (int id : {IDC_TRG_ADD, IDC_TRG_DELETE, IDC_TRG_CLEAR, IDC_TRG_MODIFY}) side->addWidget(AddCtrl<QPushButton>(id, m_listBlock));
    side->addStretch(1);
    lb->addLayout(side);
    av->addWidget(m_listBlock, 1);

    auto* pre = AddCtrl<QGroupBox>(IDC_TRG_PRE_FRAME, area);
    m_preBox = pre;
    auto* pg = new QGridLayout(pre);
    pg->addWidget(AddCtrl<QLabel>(IDC_TRG_PRE_LABEL, pre), 0, 0);
    auto* preEdit = AddCtrl<CRangeNumber>(IDC_TRG_PRE, pre);
    pg->addWidget(preEdit, 0, 1);
    pg->addWidget(AddCtrl<QLabel>(IDC_TRG_PRE_UNIT, pre), 0, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_TRG_POST_LABEL, pre), 1, 0);
    auto* post = AddCtrl<CRangeNumber>(IDC_TRG_POST, pre);
    pg->addWidget(post, 1, 1);
    auto* postUnit = AddCtrl<QLabel>(IDC_TRG_POST_UNIT, pre);
    // Reserves room for the longest text the label gets, 8640000 * 10, so the columns do not shift
    // while the user types.
    postUnit->setMinimumWidth(postUnit->fontMetrics().horizontalAdvance(QStringLiteral("*10 = 86400000 ms")));
    pg->addWidget(postUnit, 1, 2);
    pg->setColumnStretch(3, 1);
    av->addWidget(pre);

    auto* timer = AddCtrl<QGroupBox>(IDC_TRG_TIMER_FRAME, area);
    m_timerBox = timer;
    auto* tg = new QGridLayout(timer);
    tg->addWidget(AddCtrl<QLabel>(IDC_TRG_PERIOD_LABEL, timer), 0, 0);
    auto* period = AddCtrl<CRangeNumber>(IDC_TRG_PERIOD, timer);
    tg->addWidget(period, 0, 1);
    auto* periodUnit = AddCtrl<QLabel>(IDC_TRG_PERIOD_UNIT, timer);
    periodUnit->setText(QStringLiteral("ms"));
    tg->addWidget(periodUnit, 0, 2);
    tg->addWidget(AddCtrl<QLabel>(IDC_TRG_NODATA_LABEL, timer), 1, 0, 1, 4);
    auto* noData = new QHBoxLayout;
    m_noDataButtons = new QButtonGroup(this);
    for (const RadioItem& item : kNoDataButtons) {
        auto* r = AddCtrl<QRadioButton>(item.ctrlId, timer);
        m_noDataButtons->addButton(r, item.value);
        noData->addWidget(r);
    }
    auto* custom0x = AddCtrl<QLabel>(IDC_TRG_CUSTOM_0X, timer);
    BindTemplateText(IDC_TRG_CUSTOM_0X);
    noData->addWidget(custom0x);
    m_custom = AddCtrl<CMaskEdit>(IDC_TRG_CUSTOM, timer);
    m_custom->SetMask(kCustomMask, QLatin1Char('_'));
    // The mask is 23 characters long, eight pairs and seven spaces; the width of 27 digits leaves
    // some room to spare.
    m_custom->setMinimumWidth(m_custom->fontMetrics().horizontalAdvance(QString(27, QLatin1Char('0'))));
    noData->addWidget(m_custom);
    noData->addStretch(1);
    tg->addLayout(noData, 2, 0, 1, 4);
    tg->setColumnStretch(3, 1);
    av->addWidget(timer);

    auto* prompt = AddCtrl<QLabel>(IDC_TRG_PROMPT, area);
    prompt->setWordWrap(true);
    av->addWidget(prompt);
    av->addStretch(1);
    top->addWidget(area, 1);

    // The minimums of the size and the period follow the model (ApplyModelRules).
    ModeFields().Prepare(*this);
    // Follows the creation of the controls, which the tables find by id. The duration table is
    // prepared only where its controls exist.
    if (m_variant.mini) {
        MiniFields().Prepare(*this);
    } else {
        ClassicFields().Prepare(*this);
        DurationFields().Prepare(*this);
    }
    for (const auto& [id, text] : kCanTriggerTexts) BindText(id, text);
    BindRetext(m_list, [this] { m_list->RetextColumns(); });

    // textChanged also fires when a load sets the text, so the label follows both typing and
    // loading. The number is capped before the multiplication: 99999999 is shown as 86400000 ms,
    // not ten times what was typed.
    connect(post, &QLineEdit::textChanged, this, [postUnit](const QString& text) {
        const std::int64_t v = std::min(ReadNumber(text.toStdWString()), kPostMax);
        postUnit->setText(QStringLiteral("*10 = %1 ms").arg(v * 10));
    });

    // Events.
    connect(m_modes, &QButtonGroup::idClicked, this, [this] {
        ReadModeButtons();
        RefreshMode();
    });
    connect(m_noDataButtons, &QButtonGroup::idClicked, this, [this] { ShowCustomData(); });
    connect(Ctrl<QComboBox>(IDC_TRG_KIND), qOverload<int>(&QComboBox::activated), this, [this] { ShowKindChannel(); });
    connect(Ctrl<QPushButton>(IDC_TRG_START_SET), &QPushButton::clicked, this, [this] { EditStartStop(false); });
    connect(Ctrl<QPushButton>(IDC_TRG_STOP_SET), &QPushButton::clicked, this, [this] { EditStartStop(true); });
    connect(Ctrl<QPushButton>(IDC_TRG_ADD), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(Ctrl<QPushButton>(IDC_TRG_DELETE), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(Ctrl<QPushButton>(IDC_TRG_CLEAR), &QPushButton::clicked, this, [this] { OnClear(); });
    connect(Ctrl<QPushButton>(IDC_TRG_MODIFY), &QPushButton::clicked, this, [this] { OnModify(m_list->SelectedRow()); });
    // A double click reaches OnModify even while the Modify button is grey, so OnModify checks the
    // row and the kind of condition itself. This is also the way to edit a digital-input
    // condition.
    connect(m_list, &CReportList::RowDoubleClicked, this, [this](int row) { OnModify(row); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { EnableModify(); });
}

// Model rules -------------------------------------------------------------------------------

void CCanTrigger::ApplyModelRules() {
    // Runs on load and again on a language change, so it must give the same result when repeated.
    // A type without a model row counts as having no channels and no storage.
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    m_canCount = row ? row->CanCount : 0;
    const bool storageAlarms = row && row->HasStorage != 0;

    // On the mini page both minimums keep the values the members started with.
    if (!m_variant.mini) {
        m_fsizeMin = GetModelTraits(type).FileSizeMinMB;
        m_periodMin = GetModelTraits(type).TimedIntervalMinMs;
    }
    // Replaces the general lower limits from the field tables with those of the model, and so has
    // to run before values are loaded into the fields.
    Ctrl<CRangeNumber>(IDC_TRG_FSIZE)->SetRange(m_fsizeMin, kFSizeMax);
    Ctrl<CRangeNumber>(IDC_TRG_PERIOD)->SetRange(m_periodMin, kPeriodMax);

    auto* channel = Ctrl<QComboBox>(IDC_TRG_CHANNEL);
    // Remembered before the list is cleared, so that on the classic page a language change does
    // not lose the chosen channel; the mini page returns to the first. A model with two channels
    // gets CAN0 and CAN1 with the data 0 and 1.
    const DWORD oldChannel = GetComboSelData(channel);
    channel->clear();
    for (int ch = 0; ch < m_canCount; ++ch) AddComboItem(channel, static_cast<DWORD>(ch), QStringLiteral("CAN%1").arg(ch));
    if (channel->count() > 0) channel->setCurrentIndex(0);
    if (!m_variant.mini) SelectComboByData(channel, oldChannel);

    m_kinds = ClassicTriggerKinds(type, m_variant.mini);
    RetextComboFromTable(Ctrl<QComboBox>(IDC_TRG_KIND), m_kinds);

    // The size can be edited only on models with storage, and the duration only where the model's
    // traits have it.
    if (!m_variant.mini) {
        Ctrl<QWidget>(IDC_TRG_FSIZE)->setEnabled(storageAlarms);
        const bool duration = GetModelTraits(type).FileDuration;
        for (int id : {IDC_TRG_FDURATION, IDC_TRG_FDURATION_LABEL, IDC_TRG_FDURATION_UNIT}) Ctrl<QWidget>(id)->setEnabled(duration);
    }
}

// Load and save -----------------------------------------------------------------------------

std::vector<FieldInfo> CCanTrigger::BoundFields() const {
    std::vector<FieldInfo> rows = ModeFields().Rows();
    const auto gen = m_variant.mini ? MiniFields().Rows() : ClassicFields().Rows();
    rows.insert(rows.end(), gen.begin(), gen.end());
    // Only the network loggers' forms keep the file duration; the others hold it in memory.
    if (!m_variant.mini && GetDeviceCfgClass(CDeviceCfgMgr::GetInstance()->GetCurrent()) == DeviceCfgClass::DTUNet)
        rows.push_back(*DurationFields().Find(IDC_TRG_FDURATION));
    // rows is a copy, so putting the model's minimums in here leaves the shared tables as they
    // are. The numbers are those of the last ApplyModelRules.
    for (FieldInfo& f : rows) {
        if (f.ctrlId == IDC_TRG_FSIZE) f.rule.min = m_fsizeMin;
        if (f.ctrlId == IDC_TRG_PERIOD) f.rule.min = m_periodMin;
    }
    return rows;
}

std::vector<std::string> CCanTrigger::KeysChangedOnLoad() const {
    // The file's duration is read into 16 bits: a stored count beyond 65535 comes back as its low bits.
    if (m_variant.mini) return {};
    // For example, a stored 65546 comes back as 65546 - 65536 = 10.
    return {DurationFields().Find(IDC_TRG_FDURATION)->key};
}

void CCanTrigger::LoadConfig() {
    // Comes first: the ranges and the channel and kind lists must fit the model before values are
    // put into the controls.
    ApplyModelRules();
    IDeviceCfg* cfg = CurCfg();
    TriggerSetCfg trg;
    trg.TrgMode = cfg->GetTrgMode();
    ModeFields().Load(*this, trg);
    if (m_variant.mini) {
        MiniGenCfg gen;
        LoadGenRows(*cfg, gen);
        MiniFields().Load(*this, gen);
        // Kept apart from the buttons, so that a value without a button is not lost.
        m_noData = gen.Timed.TmNDA;
    } else {
        ClassicGenCfg gen;
        LoadGenRows(*cfg, gen);
        ClassicFields().Load(*this, gen);
        m_noData = gen.Timed.TmNDA;
        DurationFields().Load(*this, cfg->GetFDuration());
    }
    m_mode = trg.TrgMode;
    // A mode or no-data action no button stands for checks none (and is kept on save).
    for (QButtonGroup* group : {m_modes, m_noDataButtons}) {
        const int value = group == m_modes ? m_mode : m_noData;
        if (group->button(value)) continue;
        // While the group is exclusive Qt refuses to uncheck its checked button, and the one from
        // the previous load would stay checked. Exclusivity is lifted for the loop and then
        // restored.
        group->setExclusive(false);
        for (QAbstractButton* b : group->buttons()) b->setChecked(false);
        group->setExclusive(true);
    }
    m_custom->setText(QString::fromStdWString(RegroupCustomData(cfg->GetTmNDAUD())));
    // Index 0 is the start condition and 1 the stop condition, here and in SaveConfig.
    cfg->GetTrgOnOff(0, &m_on);
    cfg->GetTrgOnOff(1, &m_off);
    cfg->GetTrgList(m_trg);
    cfg->GetTimerTrgList(m_timer);
    // These two come last: they read the checked buttons, m_mode, both conditions and the lists,
    // which must all be loaded by now.
    ShowCustomData();
    RefreshMode();
}

void CCanTrigger::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    // Brings m_mode and m_noData up to date before they are written; the rest of the page's state
    // is already in the members or is read from the controls below.
    ReadModeButtons();
    cfg->SetTrgMode(m_mode);
    cfg->SetTmNDA(m_noData);
    // gen is taken by value and starts as a fresh record, which the table fills from the controls.
    // Its TmNDA is deliberately not written: m_noData, stored above, also covers an action that no
    // button stands for.
    const auto saveGen = [&](const auto& table, auto gen) {
        table.Save(*this, gen);
        cfg->SetRcMode(gen.RcMode);
        cfg->SetFSize(gen.FSize);
        if (!m_variant.mini) {
            std::uint16_t seconds = 0;
            DurationFields().Save(*this, seconds);
            cfg->SetFDuration(seconds);
        }
        cfg->SetPreVal(gen.PreVal);
        cfg->SetPostVal(gen.PostVal);
        cfg->SetTmPd(gen.Timed.TmPd);
    };
    if (m_variant.mini) saveGen(MiniFields(), MiniGenCfg{});
    else saveGen(ClassicFields(), ClassicGenCfg{});
    // Reads the masked text, in which untyped digits still hold their places, and normalizes it;
    // the load regroups the stored form for the mask again.
    cfg->SetTmNDAUD(NormalizeCustomData(m_custom->MaskedText().toStdWString()));
    cfg->SetTrgOnOff(0, &m_on);
    cfg->SetTrgOnOff(1, &m_off);
    cfg->SetTrgList(m_trg);
    cfg->SetTimerTrgList(m_timer);
}

// Beyond the bound texts, the combo items, the prompt and the list rows are built in code from
// language strings and must be made anew. Passing the selected row to RebuildList keeps the
// selection.
void CCanTrigger::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    ApplyModelRules();
    Ctrl<QLabel>(IDC_TRG_PROMPT)->setText(QString::fromStdWString(TriggerModePrompt(m_mode, CDeviceCfgMgr::GetInstance()->GetCurrent())));
    if (m_mode == TrgModeTriggerList || m_mode == TrgModeTimerList) RebuildList(m_list->SelectedRow());
}

// Mode ----------------------------------------------------------------------------------------

void CCanTrigger::ReadModeButtons() {
    // checkedId is -1 while no button is checked, as after loading a value that has no button. The
    // member then keeps that value, and a save writes it back unchanged.
    if (const int id = m_modes->checkedId(); id >= 0) m_mode = id;
    if (const int id = m_noDataButtons->checkedId(); id >= 0) m_noData = id;
}

// Brings the page in line with m_mode and fills only what that mode shows. The start and stop
// texts of a load thus appear once their mode is chosen, always formatted from the current m_on
// and m_off.
void CCanTrigger::RefreshMode() {
    ShowGroups();
    Ctrl<QLabel>(IDC_TRG_PROMPT)->setText(QString::fromStdWString(TriggerModePrompt(m_mode, CDeviceCfgMgr::GetInstance()->GetCurrent())));
    if (m_mode == TrgModeStartStop) {
        Ctrl<QLineEdit>(IDC_TRG_START_TEXT)->setText(QString::fromStdWString(FormatTriggerCondition(m_on)));
        Ctrl<QLineEdit>(IDC_TRG_STOP_TEXT)->setText(QString::fromStdWString(FormatTriggerCondition(m_off)));
    } else if (m_mode == TrgModeTriggerList || m_mode == TrgModeTimerList) {
        RebuildList();
    }
}

void CCanTrigger::ShowGroups() {
    if (m_mode < TrgModeContinuous || m_mode > TrgModeNone) return;  // groups stay as they were
    m_startStop->setVisible(m_mode == TrgModeStartStop);
    m_listBlock->setVisible(m_mode == TrgModeTriggerList || m_mode == TrgModeTimerList);
    m_preBox->setVisible(m_mode == TrgModeTriggerList);
    m_timerBox->setVisible(m_mode == TrgModeTimerList);
    // The kind is offered only for the trigger list, since the timer list takes its conditions
    // straight from the ID dialog. It must be set before ShowKindChannel, which looks at whether
    // this combo is hidden.
    Ctrl<QWidget>(IDC_TRG_KIND)->setVisible(m_mode == TrgModeTriggerList);
    ShowKindChannel();
}

void CCanTrigger::ShowKindChannel() {
    auto* kind = Ctrl<QComboBox>(IDC_TRG_KIND);
    // isHidden looks at the combo's own flag. isVisible would also be false while the page itself
    // is not yet on screen, and a load at that time would wrongly hide the channel.
    if (kind->isHidden()) {
        Ctrl<QWidget>(IDC_TRG_CHANNEL)->setVisible(false);
        return;
    }
    // Only an error-frame condition takes its channel from this page; for the other kinds the list
    // would have no use.
    Ctrl<QWidget>(IDC_TRG_CHANNEL)->setVisible(GetComboSelData(kind) == CondErrorFrame);
}

void CCanTrigger::ShowCustomData() {
    const bool custom = Ctrl<QAbstractButton>(IDC_TRG_NODATA_CUSTOM)->isChecked();
    Ctrl<QWidget>(IDC_TRG_CUSTOM_0X)->setVisible(custom);
    m_custom->setVisible(custom);
}

// Lists ---------------------------------------------------------------------------------------

std::vector<CanIdCondition>* CCanTrigger::ModeList() {
    // Points at the member itself, so a change made through it is what SaveConfig writes. In the
    // other modes there is no list, and callers have to handle null.
    if (m_mode == TrgModeTriggerList) return &m_trg;
    if (m_mode == TrgModeTimerList) return &m_timer;
    return nullptr;
}

void CCanTrigger::RebuildList(int select) {
    const std::vector<CanIdCondition>* list = ModeList();
    {
        // Clearing the rows would otherwise report selection changes and run EnableModify on a
        // half-built list. The block ends before the new row is selected, and the button is then
        // updated once. Rows are numbered from 1 for the user, so index 0 shows as 1.
        const QSignalBlocker quiet(m_list);
        m_list->ClearRows();
        if (list) {
            for (size_t i = 0; i < list->size(); ++i) {
                const ConditionRowTexts row = ClassicConditionRow((*list)[i]);
                m_list->AddRow({QString::number(i + 1), QString::fromStdWString(row.channel),
                                QString::fromStdWString(row.condition)});
            }
        }
    }
    if (select >= 0) m_list->SelectRow(select);
    EnableModify();
}

void CCanTrigger::EnableModify() {
    const std::vector<CanIdCondition>* list = ModeList();
    const int row = m_list->SelectedRow();
    // Without a valid row the button keeps its state; that does no harm, as OnModify repeats the
    // same check.
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
    Ctrl<QWidget>(IDC_TRG_MODIFY)->setEnabled((*list)[static_cast<size_t>(row)].Type == CondFrameId);
}

// Returns true only after OK, and only then changes cond, so callers can simply stop on false. The
// dialog works with the channel count set by ApplyModelRules.
bool CCanTrigger::RunIdDialog(CanIdCondition& cond, UINT title, bool timer) {
    CDialogTriggerID dlg(cond, LoadLangString(title), m_canCount, this);
    // The flags are given by position, so their order has to follow the members of Offers. They
    // narrow what the dialog offers for the timer list.
    if (timer) dlg.Offers = {true, false, false, false, false, false, true, false};
    // Conditions on data bytes are open only to the trigger and start/stop uses on the classic
    // page.
    dlg.DataFields = !timer && !m_variant.mini;
    if (dlg.DoModal() != IDOK) return false;
    cond = dlg.Condition();
    return true;
}

bool CCanTrigger::RunDiDialog(CanIdCondition& cond, int diCount) {
    CDialogTriggerDI dlg(cond, LoadLangString(IDS_TRIGGER_TITLE_DI), diCount, this);
    if (dlg.DoModal() != IDOK) return false;
    cond = dlg.Condition();
    return true;
}

void CCanTrigger::EditStartStop(bool stop) {
    CanIdCondition& target = stop ? m_off : m_on;
    // The dialog gets a copy, so on cancel both the condition and its text line stay as they were.
    CanIdCondition copy = target;
    if (!RunIdDialog(copy, IDS_TRIGGER_TITLE_START, false)) return;
    target = copy;
    Ctrl<QLineEdit>(stop ? IDC_TRG_STOP_TEXT : IDC_TRG_START_TEXT)->setText(QString::fromStdWString(FormatTriggerCondition(target)));
}

void CCanTrigger::OnAdd() {
    // Makes sure the new condition goes to the list of the mode that is checked now.
    ReadModeButtons();
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    CanIdCondition cond;
    cond.DataLen = 8;
    if (m_mode == TrgModeTriggerList) {
        switch (GetComboSelData(Ctrl<QComboBox>(IDC_TRG_KIND))) {
            case CondFrameId:
                if (!RunIdDialog(cond, IDS_TRIGGER_TITLE_PRE, false)) return;
                break;
            case CondErrorFrame:
                cond.Type = CondErrorFrame;
                // The index serves as the channel number, because ApplyModelRules fills this combo
                // in order from channel 0. That match breaks if a channel is ever left out or the
                // list is sorted.
                cond.Op = ComboIndex(Ctrl<QComboBox>(IDC_TRG_CHANNEL));
                break;
            case CondKey: cond.Type = CondKey; break;
            case CondDigitalInput:
                cond.Type = CondDigitalInput;
                // Replaces the length of 8 set above, since a digital-input condition carries no
                // data bytes.
                cond.DataLen = 0;
                if (!RunDiDialog(cond, GetCurDeviceDiCount())) return;
                break;
            // An empty or unknown kind adds nothing.
            default: return;
        }
        // The count is checked after the dialog, before the duplicate.
        if (const UINT refused = CheckTriggerCondition(m_trg, cond)) {
            // The check returns the id of the message to show, and 0 when the condition may be
            // added. On refusal the list is untouched and the user's entry is dropped.
            ShowPlainMessageById(this, refused);
            return;
        }
        m_trg.push_back(cond);
        // Selects the new entry, which is the last: after the third is added, row 2.
        RebuildList(static_cast<int>(m_trg.size()) - 1);
    } else if (m_mode == TrgModeTimerList) {
        if (!RunIdDialog(cond, IDS_TRIGGER_TITLE_TIMER, true)) return;
        // Unlike the check for the trigger list, this one also takes the device type.
        if (const UINT refused = CheckTimerCondition(m_timer, cond, type)) {
            ShowPlainMessageById(this, refused);
            return;
        }
        m_timer.push_back(cond);
        RebuildList(static_cast<int>(m_timer.size()) - 1);
    }
}

// Edits a copy and writes it back only after the dialog was confirmed and the checks passed, so a
// cancelled or refused change leaves the list as it was.
void CCanTrigger::OnModify(int row) {
    std::vector<CanIdCondition>* list = ModeList();
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
    CanIdCondition cond = (*list)[static_cast<size_t>(row)];
    if (m_mode == TrgModeTriggerList) {
        if (cond.Type == CondFrameId) {
            if (!RunIdDialog(cond, IDS_TRIGGER_TITLE_PRE, false)) return;
        } else if (cond.Type == CondDigitalInput) {
            if (!RunDiDialog(cond, GetCurDeviceDiCount())) return;
        } else {
            // Key and error-frame conditions have no dialog; to change one, the user deletes it
            // and adds another.
            return;
        }
        // The row is passed along so that the condition is not compared with its own old entry;
        // otherwise confirming the dialog without a change would be refused as a duplicate.
        // Trigger conditions need no count check here, as the list does not grow.
        if (FindSameCondition(m_trg, cond, row) >= 0) {
            ShowPlainMessageById(this, 350);
            return;
        }
    } else {
        if (!RunIdDialog(cond, IDS_TRIGGER_TITLE_TIMER, true)) return;
        if (const UINT refused = CheckTimerCondition(m_timer, cond, CDeviceCfgMgr::GetInstance()->GetCurrent(), row)) {
            ShowPlainMessageById(this, refused);
            return;
        }
    }
    (*list)[static_cast<size_t>(row)] = cond;
    RebuildList(row);
}

void CCanTrigger::OnDelete() {
    std::vector<CanIdCondition>* list = ModeList();
    const int row = m_list->SelectedRow();
    if (!list || row < 0 || row >= static_cast<int>(list->size())) return;
    list->erase(list->begin() + row);
    // The same index now holds the next condition, so repeated deletes move down the list: after
    // deleting row 1 of rows 0 to 2, the former row 2 is selected.
    RebuildList(row);
}

void CCanTrigger::OnClear() {
    // Empties only the list of the current mode. The trigger list and the timer list are separate
    // members, so the other one keeps its conditions and is still saved.
    if (std::vector<CanIdCondition>* list = ModeList()) {
        list->clear();
        RebuildList();
    }
}
