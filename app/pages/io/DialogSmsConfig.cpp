/*
 * Shows one SMS receiver and keeps a working copy of its record in m_cfg. LoadSettings fills that
 * copy and the controls, EditArea changes the area in the copy alone, and SaveSettings collects
 * the controls into it and hands the whole record back. The enable box governs which controls are
 * usable and the area cause governs whether the area row is visible; these two rules are
 * independent and must be run by hand after a load.
 */
#include "app/pages/io/DialogSmsConfig.h"

#include "app/device/DeviceUtility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/io/DialogGpsAeraConfig.h"
#include "app/pages/io/DialogSmsConfigIds.h"
#include "app/pages/logic/AlarmRules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The position is the cause number: loading, saving and the captions all use the same index into
// this array, the box states and AlarmCauseTable. Reordering it would tie boxes to the wrong
// causes.
constexpr int kCauseBoxes[] = {IDC_SMS_RECORD_FULL, IDC_SMS_BUS_ERROR, IDC_SMS_STORAGE, IDC_SMS_AREA_CAUSE};

}  // namespace

// Only the enable box and the number are plain rows. The causes share the single value Fun and the
// area has its own dialog, so LoadSettings and SaveSettings handle those themselves.
const CFieldTable<SmsAlarmCfg>& CDialogSmsConfig::Fields() {
    // One receiver's tab, placed in its output section.
    static const auto table = CFieldTable<SmsAlarmCfg>(SmsAlarmDesc(), "DO%d")
                                  .Check(IDC_SMS_ENABLE, &SmsAlarmCfg::Enable)
                                  .Text(IDC_SMS_NUM, &SmsAlarmCfg::Num).Chars(L"0123456789").Label(IDC_SMS_NUM_LABEL);
    return table;
}

CDialogSmsConfig::CDialogSmsConfig(QWidget* parent) : CBaseDlg(IDD_SMS_RECEIVER, parent) {
    // A child window inside the owner's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
}

void CDialogSmsConfig::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_SMS_ENABLE));
    auto* num = new QHBoxLayout;
    num->addWidget(AddCtrl<QLabel>(IDC_SMS_NUM_LABEL));
    auto* edit = AddCtrl<CCustomEdit>(IDC_SMS_NUM);
    // Longer numbers are cut, pasted ones too, with the caret at the end.
    AttachTextRule(edit, [](const QString& text) { return text.left(kSmsNumMaxChars); });
    num->addWidget(edit, 1);
    layout->addLayout(num);

    auto* causes = AddCtrl<QGroupBox>(IDC_SMS_CAUSES);
    auto* grid = new QGridLayout(causes);
    // Two boxes to a row: i = 2 goes to row 1, column 0.
    for (int i = 0; i < 4; ++i) grid->addWidget(AddCtrl<QCheckBox>(kCauseBoxes[i], causes), i / 2, i % 2);
    layout->addWidget(causes);

    auto* area = new QHBoxLayout;
    area->addWidget(AddCtrl<QLabel>(IDC_SMS_AREA_LABEL));
    auto* text = AddCtrl<QLineEdit>(IDC_SMS_AREA_TEXT);
    // The text is formatted from m_cfg.Area and never parsed back, so it may change only together
    // with that area.
    text->setReadOnly(true);
    area->addWidget(text, 1);
    area->addWidget(AddCtrl<QPushButton>(IDC_SMS_AREA_EDIT));
    layout->addLayout(area);
    layout->addStretch(1);

    Fields().Prepare(*this);
    const std::pair<int, UINT> texts[] = {
        {IDC_SMS_NUM_LABEL, IDS_SMS_NUM},   {IDC_SMS_ENABLE, IDS_SMS_ENABLE},      {IDC_SMS_CAUSES, IDS_SMS_CAUSES},
        {IDC_SMS_AREA_LABEL, IDS_AREA_LABEL}, {IDC_SMS_AREA_EDIT, IDS_AREA_EDIT},
    };
    for (const auto& [id, t] : texts) BindText(id, t);
    // Relies on the first four entries of AlarmCauseTable being in the order of kCauseBoxes.
    for (size_t i = 0; i < 4; ++i) BindText(kCauseBoxes[i], AlarmCauseTable()[i].stringId);

    // clicked is sent for user clicks, not for setChecked, which is why LoadSettings calls both
    // rules itself.
    connect(Ctrl<QCheckBox>(IDC_SMS_ENABLE), &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
    connect(Ctrl<QCheckBox>(IDC_SMS_AREA_CAUSE), &QCheckBox::clicked, this, [this] { ApplyAreaRule(); });
    connect(Ctrl<QPushButton>(IDC_SMS_AREA_EDIT), &QPushButton::clicked, this, [this] { EditArea(); });
}

void CDialogSmsConfig::LoadSettings(const SmsAlarmCfg& cfg) {
    EnsureBuilt();
    m_cfg = cfg;
    // Must be settled before the boxes are worked out and before ApplyEnableRule, since both
    // depend on it.
    m_storageCauses = SmsCausesAllowed(CDeviceCfgMgr::GetInstance()->GetCurrent(), m_storageCauses);
    Fields().Load(*this, cfg);
    const auto boxes = SmsCauseBoxes(cfg.Fun, m_storageCauses);
    for (size_t i = 0; i < 4; ++i) Ctrl<QCheckBox>(kCauseBoxes[i])->setChecked(boxes[i]);
    Ctrl<QLineEdit>(IDC_SMS_AREA_TEXT)->setText(QString::fromStdWString(FormatGpsAreaText(m_cfg.Area)));
    ApplyEnableRule();
    ApplyAreaRule();
}

// Works on m_cfg, so members with no control keep their loaded values, then overwrites the
// caller's record entirely. Call it only after LoadSettings, or the caller gets the defaults of an
// unloaded copy.
void CDialogSmsConfig::SaveSettings(SmsAlarmCfg& cfg) {
    EnsureBuilt();
    Fields().Save(*this, m_cfg);
    std::array<bool, 4> boxes{};
    for (size_t i = 0; i < 4; ++i) boxes[i] = Ctrl<QCheckBox>(kCauseBoxes[i])->isChecked();
    // The previous Fun and the storage flag go in with the box states, so the helper can take
    // account of causes this model does not offer.
    m_cfg.Fun = SmsCausesFromBoxes(boxes, m_cfg.Fun, m_storageCauses);
    cfg = m_cfg;
}

// The two storage causes need both the receiver switched on and a model that offers them; the
// other controls follow the enable box alone. The enable box itself is never disabled, so the
// receiver can be switched on again.
void CDialogSmsConfig::ApplyEnableRule() {
    const bool on = Ctrl<QCheckBox>(IDC_SMS_ENABLE)->isChecked();
    for (int id : {IDC_SMS_NUM, IDC_SMS_BUS_ERROR, IDC_SMS_AREA_CAUSE, IDC_SMS_AREA_TEXT, IDC_SMS_AREA_EDIT})
        Ctrl<QWidget>(id)->setEnabled(on);
    for (int id : {IDC_SMS_RECORD_FULL, IDC_SMS_STORAGE}) Ctrl<QWidget>(id)->setEnabled(on && m_storageCauses);
}

// Changes visibility only. With the receiver off and the area cause ticked, the area row is
// visible but its text and button are disabled.
void CDialogSmsConfig::ApplyAreaRule() {
    const bool shown = Ctrl<QCheckBox>(IDC_SMS_AREA_CAUSE)->isChecked();
    for (int id : {IDC_SMS_AREA_LABEL, IDC_SMS_AREA_TEXT, IDC_SMS_AREA_EDIT}) Ctrl<QWidget>(id)->setVisible(shown);
}

// Cancel leaves both the area and its text as they were. An accepted area reaches the owner's
// record only at the next SaveSettings.
void CDialogSmsConfig::EditArea() {
    CDialogGpsAeraConfig dlg(this);
    dlg.SetArea(m_cfg.Area);
    if (dlg.DoModal() != IDOK) return;
    m_cfg.Area = dlg.Area();
    Ctrl<QLineEdit>(IDC_SMS_AREA_TEXT)->setText(QString::fromStdWString(FormatGpsAreaText(m_cfg.Area)));
}

// The area text is composed from data and not bound to a string id, so it is formatted again here.
// The lookup may find no control, in which case there is nothing to refresh.
void CDialogSmsConfig::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    if (auto* text = FindCtrlAs<QLineEdit>(this, IDC_SMS_AREA_TEXT))
        text->setText(QString::fromStdWString(FormatGpsAreaText(m_cfg.Area)));
}
