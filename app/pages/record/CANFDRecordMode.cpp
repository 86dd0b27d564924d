/*
 * Builds the record-mode page of the CAN FD loggers and moves its settings between the
 * configuration and the controls. LoadConfig copies the stored block into m_record, lets the field
 * table fill the controls, and then derives from the mode and the stored time which controls are
 * live. The rule-set buttons change m_record at once through EditRuleSet, while plain fields stay
 * in their controls until SaveConfig collects them and writes the whole block back. A load
 * therefore has to come before an edit or a save, or the unbound parts of the block would not be
 * the stored ones. On models marked NoRecordingSetup both load and save leave everything
 * untouched.
 */
#include "app/pages/record/CANFDRecordMode.h"

#include "app/kit/MessageBoxHost.h"
#include "app/config/CANFDJson.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/filter/DialogCANFDTiggerRule.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/CANFDRecordModeIds.h"
#include "app/pages/record/ComboValues.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// Each pair is a stored mode value and the id of its text. The values 2, 3 and 4 are compared as
// plain numbers in the enabling methods and in SaveConfig, so renumbering here must be matched
// there.
constexpr ComboItem kCANFDRecordModeModes[] = {{0, 393}, {1, 389}, {2, 390}, {3, 391}, {4, 713}};
constexpr ComboItem kKeyTrigger[] = {{0, 933}, {1, 934}};

// Control to string id. 1022 serves both the flip-over group and its button. The range text of the
// time field is missing here because the constructor binds it from the page template.
constexpr std::pair<int, UINT> kCANFDRecordModeTexts[] = {
    {IDC_RM_MODE_LABEL, 1010},   {IDC_RM_COND_GROUP, 1011}, {IDC_RM_START_LABEL, 1012}, {IDC_RM_STOP_LABEL, 1013},
    {IDC_RM_START, 1014},        {IDC_RM_STOP, 1015},       {IDC_RM_PRE_GROUP, 1016},   {IDC_RM_FRAMES_LABEL, 1017},
    {IDC_RM_AFTER_LABEL, 1018},  {IDC_RM_KEY_LABEL, 1019},  {IDC_RM_MSG_LABEL, 1020},   {IDC_RM_MSG, 1021},
    {IDC_RM_FLIP_GROUP, 1022},   {IDC_RM_FLIP_LABEL, 1023}, {IDC_RM_FLIP, 1022},        {IDC_RM_FRAMES_RANGE, 1259},
    {IDC_RM_AFTER_RANGE, 1260},  {IDC_RM_DELAY_LABEL, 205}, {IDC_RM_DELAY_UNIT, 206},
};

constexpr NumberRule kFramesRule{.min = 1, .max = 10000};
constexpr NumberRule kAfterRule{.min = 10, .max = 86400000};
constexpr NumberRule kDelayRule{.min = 10000, .max = 86400000, .zeroIsOff = true};
constexpr NumberRule kCANFDRecordModeTimeRule{.min = 1, .max = 300};

// Types 15 to 21 may count the time before the trigger in seconds; 22 and 24 count frames only.
bool HasTimeBasis(int type) { return IsCanFdNetModel(type); }

}  // namespace

// The table is built on the first call and shared by all pages of this class, so it must hold
// nothing that belongs to one page; the page is handed in on each use. A Label call belongs to the
// row before it. Prepare, load, save and BoundFields all go through these rows, so a new field
// needs its row here and its control in the constructor.
const CFieldTable<CANFDRecordModeCfg>& CCANFDRecordMode::Fields() {
    using R = CANFDRecordModeCfg;
    static const auto table = CFieldTable<R>(RecordModeDesc())
                                  .Combo(IDC_RM_MODE, &R::Mode, kCANFDRecordModeModes)
                                  .Label(IDC_RM_MODE_LABEL)
                                  .Number(IDC_RM_FRAMES, &R::PreTrgNum, kFramesRule)
                                  .Label(IDC_RM_FRAMES_LABEL)
                                  .Number(IDC_RM_TIME, &R::PreTrgTime, kCANFDRecordModeTimeRule)
                                  .Label(IDC_RM_TIME_LABEL)
                                  .Number(IDC_RM_AFTER, &R::TrgTime, kAfterRule)
                                  .Label(IDC_RM_AFTER_LABEL)
                                  .Combo(IDC_RM_KEY, &R::KeyTrg, kKeyTrigger)
                                  .Label(IDC_RM_KEY_LABEL)
                                  .Number(IDC_RM_DELAY, &R::StartupDlyTrg, kDelayRule)
                                  .Label(IDC_RM_DELAY_LABEL);
    return table;
}

CCANFDRecordMode::CCANFDRecordMode(QWidget* parent)
    : CFormPage(IDD_CANFD_RECORD_MODE_PAGE, IDD_CANFD_RECORD_MODE_TEMPLATE, parent) {
    auto* top = new QVBoxLayout(this);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(AddCtrl<QLabel>(IDC_RM_MODE_LABEL));
    auto* mode = AddCtrl<QComboBox>(IDC_RM_MODE);
    modeRow->addWidget(mode);
    modeRow->addStretch(1);
    top->addLayout(modeRow);

    auto* cond = AddCtrl<QGroupBox>(IDC_RM_COND_GROUP);
    auto* cg = new QGridLayout(cond);
    cg->addWidget(AddCtrl<QLabel>(IDC_RM_START_LABEL, cond), 0, 0);
    cg->addWidget(AddCtrl<QPushButton>(IDC_RM_START, cond), 0, 1);
    cg->addWidget(AddCtrl<QLabel>(IDC_RM_STOP_LABEL, cond), 1, 0);
    cg->addWidget(AddCtrl<QPushButton>(IDC_RM_STOP, cond), 1, 1);
    cg->setColumnStretch(2, 1);
    top->addWidget(cond);

    // Grid rows: 0 frames before the trigger, 1 seconds before it, 2 time after it, 3 key, 4
    // message rules, 5 start delay. The empty column 4 takes the spare width and keeps the
    // controls to the left.
    auto* pre = AddCtrl<QGroupBox>(IDC_RM_PRE_GROUP);
    auto* pg = new QGridLayout(pre);
    pg->addWidget(AddCtrl<QRadioButton>(IDC_RM_BY_FRAMES, pre), 0, 0);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_FRAMES_LABEL, pre), 0, 1);
    auto* frames = AddCtrl<CRangeNumber>(IDC_RM_FRAMES, pre);
    pg->addWidget(frames, 0, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_FRAMES_RANGE, pre), 0, 3);
    pg->addWidget(AddCtrl<QRadioButton>(IDC_RM_BY_TIME, pre), 1, 0);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_TIME_LABEL, pre), 1, 1);
    auto* time = AddCtrl<CRangeNumber>(IDC_RM_TIME, pre);
    pg->addWidget(time, 1, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_TIME_RANGE, pre), 1, 3);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_AFTER_LABEL, pre), 2, 1);
    auto* after = AddCtrl<CRangeNumber>(IDC_RM_AFTER, pre);
    pg->addWidget(after, 2, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_AFTER_RANGE, pre), 2, 3);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_KEY_LABEL, pre), 3, 1);
    pg->addWidget(AddCtrl<QComboBox>(IDC_RM_KEY, pre), 3, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_MSG_LABEL, pre), 4, 1);
    pg->addWidget(AddCtrl<QPushButton>(IDC_RM_MSG, pre), 4, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_DELAY_LABEL, pre), 5, 1);
    auto* delay = AddCtrl<CRangeNumber>(IDC_RM_DELAY, pre);
    pg->addWidget(delay, 5, 2);
    pg->addWidget(AddCtrl<QLabel>(IDC_RM_DELAY_UNIT, pre), 5, 3);
    pg->setColumnStretch(4, 1);
    top->addWidget(pre);

    auto* flip = AddCtrl<QGroupBox>(IDC_RM_FLIP_GROUP);
    auto* fg = new QGridLayout(flip);
    fg->addWidget(AddCtrl<QLabel>(IDC_RM_FLIP_LABEL, flip), 0, 0);
    fg->addWidget(AddCtrl<QPushButton>(IDC_RM_FLIP, flip), 0, 1);
    fg->setColumnStretch(2, 1);
    top->addWidget(flip);
    top->addStretch(1);

    // The table reaches its controls by id, so this has to follow the creation of all of them.
    Fields().Prepare(*this);
    for (const auto& [id, text] : kCANFDRecordModeTexts) BindText(id, text);
    BindTemplateText(IDC_RM_TIME_RANGE);

    // The start delay is not offered.
    for (int id : {IDC_RM_DELAY_LABEL, IDC_RM_DELAY, IDC_RM_DELAY_UNIT}) Ctrl<QWidget>(id)->setVisible(false);
    // Starting state until a load decides the basis: frames, with 10 waiting in the time field,
    // inside its range of 1 to 300.
    Ctrl<QRadioButton>(IDC_RM_BY_FRAMES)->setChecked(true);
    time->SetValue(10);

    // activated and clicked come from the user, not from setCurrentIndex or setChecked. Loading a
    // record thus does not run these handlers, and LoadConfig has to call ApplyModeEnabling
    // itself.
    connect(mode, qOverload<int>(&QComboBox::activated), this, [this] { ApplyModeEnabling(); });
    for (int id : {IDC_RM_BY_FRAMES, IDC_RM_BY_TIME})
        connect(Ctrl<QRadioButton>(id), &QRadioButton::clicked, this, [this] { ApplyBasisControls(); });
    for (int id : {IDC_RM_START, IDC_RM_STOP, IDC_RM_MSG, IDC_RM_FLIP})
        connect(Ctrl<QPushButton>(id), &QPushButton::clicked, this, [this, id] { EditRuleSet(id); });
}

// Read from the combo and not from m_record.Mode, which keeps the loaded value until the save;
// this way the enabling follows a new choice at once.
int CCANFDRecordMode::SelectedMode() const { return SelectedComboValue(Ctrl<QComboBox>(IDC_RM_MODE)); }

std::vector<FieldInfo> CCANFDRecordMode::BoundFields() const { return Fields().Rows(); }

std::vector<std::string> CCANFDRecordMode::KeysChangedOnLoad() const {
    // The time before the trigger is kept only in pre-trigger recording counted in seconds; otherwise it is saved as 0.
    return {Fields().Find(IDC_RM_TIME)->key};
}

void CCANFDRecordMode::LoadConfig() {
    if (GetModelTraits(CDeviceCfgMgr::GetInstance()->GetCurrent()).NoRecordingSetup) return;
    CurCfg()->GetRecordMode(&m_record);
    Fields().Load(*this, m_record);
    // Comes last, as it needs both the mode now shown in the combo and the stored time in
    // m_record.
    ApplyModeEnabling();
}

void CCANFDRecordMode::SaveConfig() {
    if (GetModelTraits(CDeviceCfgMgr::GetInstance()->GetCurrent()).NoRecordingSetup) return;
    Fields().Save(*this, m_record);
    // Must follow the table's save, which puts the field's number into PreTrgTime whatever the
    // mode. With 10 in the time field, mode 1 stores 0, while mode 3 with the time button checked
    // stores 10. The next load reads 0 as "count frames".
    if (m_record.Mode != 3 || !Ctrl<QRadioButton>(IDC_RM_BY_TIME)->isChecked()) m_record.PreTrgTime = 0;
    // The rule sets are stored as white lists; the start and flip-over rules are always "any rule".
    m_record.StartCond.Whitelist = 1;
    m_record.StartCond.IsAnd = 0;
    // Of the stop and message sets only the list kind is forced; their IsAnd goes out as loaded or
    // as last set in the dialog.
    m_record.EndCond.Whitelist = 1;
    m_record.MsgTrg.Whitelist = 1;
    m_record.Flip.Whitelist = 1;
    m_record.Flip.IsAnd = 0;
    CurCfg()->SetRecordMode(&m_record);
}

// Modes 2, 3 and 4 each open one group; modes 0 and 1 open none. The basis is taken from
// m_record.PreTrgTime and not from the buttons: a stored 30 checks the time button on a type that
// has the time basis, while 0, or 30 on another type, checks the frames button.
void CCANFDRecordMode::ApplyModeEnabling() {
    const int mode = SelectedMode();
    const auto enable = [this](std::initializer_list<int> ids, bool on) {
        for (int id : ids) Ctrl<QWidget>(id)->setEnabled(on);
    };
    enable({IDC_RM_COND_GROUP, IDC_RM_START_LABEL, IDC_RM_STOP_LABEL, IDC_RM_START, IDC_RM_STOP}, mode == 2);
    enable({IDC_RM_PRE_GROUP, IDC_RM_FRAMES_LABEL, IDC_RM_AFTER_LABEL, IDC_RM_FRAMES_RANGE, IDC_RM_AFTER_RANGE,
            IDC_RM_KEY_LABEL, IDC_RM_MSG_LABEL, IDC_RM_FRAMES, IDC_RM_AFTER, IDC_RM_KEY, IDC_RM_MSG, IDC_RM_DELAY,
            IDC_RM_DELAY_LABEL, IDC_RM_DELAY_UNIT},
           mode == 3);
    enable({IDC_RM_FLIP_GROUP, IDC_RM_FLIP_LABEL, IDC_RM_FLIP}, mode == 4);

    // The basis: time when a time is stored (on the types that have it), else frames.
    auto* byFrames = Ctrl<QRadioButton>(IDC_RM_BY_FRAMES);
    auto* byTime = Ctrl<QRadioButton>(IDC_RM_BY_TIME);
    byFrames->setEnabled(mode == 3);
    const bool timeBasis = HasTimeBasis(CDeviceCfgMgr::GetInstance()->GetCurrent());
    byTime->setEnabled(timeBasis && mode == 3);
    const bool useTime = timeBasis && m_record.PreTrgTime > 0;
    // Qt does not let the checked button of an auto-exclusive set be unchecked directly; it goes
    // off when its partner is checked. One of these two calls passes true in either case, and that
    // call does the switching.
    byTime->setChecked(useTime);
    byFrames->setChecked(!useTime);
    // Has to run after the buttons are set: it reads them and narrows the enabling above, which
    // turned on the frames controls for all of mode 3.
    ApplyBasisControls();
}

// Leaves live only the amount of the checked basis, and neither outside mode 3. With time checked
// the three frames controls go grey; the time after the trigger, the key and the message rules are
// not touched.
void CCANFDRecordMode::ApplyBasisControls() {
    const bool pre = SelectedMode() == 3;
    const bool byFrames = Ctrl<QRadioButton>(IDC_RM_BY_FRAMES)->isChecked();
    const bool byTime = Ctrl<QRadioButton>(IDC_RM_BY_TIME)->isChecked();
    for (int id : {IDC_RM_FRAMES_LABEL, IDC_RM_FRAMES, IDC_RM_FRAMES_RANGE}) Ctrl<QWidget>(id)->setEnabled(pre && byFrames);
    for (int id : {IDC_RM_TIME_LABEL, IDC_RM_TIME, IDC_RM_TIME_RANGE}) Ctrl<QWidget>(id)->setEnabled(pre && byTime);
}

// Picks the rule set inside m_record that belongs to the button and lets the dialog edit it. The
// set is written only after OK, so cancelling changes nothing, and the configuration sees the new
// rules only at SaveConfig.
void CCANFDRecordMode::EditRuleSet(int button) {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    const DeviceModelRow* row = ModelRowOf(type);
    CANFDRuleSet* set = nullptr;
    UINT title = 0;
    switch (button) {
        case IDC_RM_START: set = &m_record.StartCond; title = IDS_RM_START; break;
        case IDC_RM_STOP: set = &m_record.EndCond; title = IDS_RM_STOP; break;
        case IDC_RM_MSG: set = &m_record.MsgTrg; title = IDS_RM_MSG; break;
        // The constructor connects four buttons, so this branch stands for the flip-over button.
        default: set = &m_record.Flip; title = IDS_RM_FLIP; break;
    }
    CDialogCANFDTiggerRule dlg(row ? row->CanCount : 0, *set, this);
    dlg.ListModeEditable = 0;
    // The and/or choice is open only for the message trigger, and only on types with the time
    // basis.
    dlg.LogicEditable = button == IDC_RM_MSG && HasTimeBasis(type) ? 1 : 0;
    dlg.Restricted = button == IDC_RM_FLIP ? 1 : 0;
    dlg.Title = LoadLangString(title);
    if (dlg.DoModal() != IDOK) return;
    set->Whitelist = button == IDC_RM_FLIP ? dlg.Whitelist() : 1;
    set->IsAnd = dlg.IsAnd();
    set->Rules = dlg.Rules();
}
