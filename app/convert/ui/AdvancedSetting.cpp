/*
 * Builds the advanced settings panel and carries its values between the controls and m_model,
 * which makes the decisions about limits and valid texts. UpdateData is the single path in both
 * directions and moves the whole panel each time. Code that changes the model must therefore show
 * it with UpdateData(false) before anything reads the controls again, or the old control values
 * overwrite the change. Trigger texts are filtered while they are typed, the frame count when its
 * edit is left, and the output type decides which controls are enabled.
 */
#include "app/convert/ui/AdvancedSetting.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "platform/NumText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <climits>

namespace {

// Digits only; the panel's own checks decide about the range.
CRangeNumber* DigitsOnly(CRangeNumber* edit) {
    // The upper end keeps the number within the int fields of the model. The narrower range of the
    // frame count is applied later, in ValidateFrameCount.
    edit->SetRule({.min = 0, .max = INT_MAX, .clamp = NumberRule::Clamp::OnLeaving});
    return edit;
}

// Gives -1 while no button of the group is checked, which is why UpdateData tests for >= 0.
int CheckedId(const QButtonGroup* group) { return group->checkedId(); }

// An id without a button, for instance from a stored setting, leaves the present choice as it is.
void CheckId(QButtonGroup* group, int id) {
    if (QAbstractButton* b = group->button(id)) b->setChecked(true);
}

}  // namespace

// Controls are created first, then texts are bound and signals connected, and the model is shown
// last, since UpdateData looks up controls from every group.
CAdvancedSetting::CAdvancedSetting(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_ADVANCED_SETTING) {
    // Two columns: the page shares its height with the source file list below,
    // which must stay in view on a small window.
    auto* layout = new QGridLayout(this);

    // Output files.
    auto* fileGroup = AddCtrl<QGroupBox>(IDC_ADV_FILE_GROUP);
    auto* fileGrid = new QGridLayout(fileGroup);
    fileGrid->addWidget(AddCtrl<QLabel>(IDC_ADV_MAX_LABEL, fileGroup), 0, 0, 1, 4);
    m_split = new QButtonGroup(this);
    auto* byFrames = AddCtrl<QRadioButton>(IDC_ADV_BY_FRAMES, fileGroup);
    auto* bySize = AddCtrl<QRadioButton>(IDC_ADV_BY_SIZE, fileGroup);
    auto* perSource = AddCtrl<QRadioButton>(IDC_ADV_PER_SOURCE, fileGroup);
    // The button ids are the stored splitMode values. CDataConverter relies on them too: 0 makes
    // it check the frame count before the page is left, and 2 hides the naming choice on the
    // general page.
    m_split->addButton(byFrames, 0);
    m_split->addButton(bySize, 1);
    m_split->addButton(perSource, 2);
    fileGrid->addWidget(byFrames, 1, 0);
    fileGrid->addWidget(DigitsOnly(AddCtrl<CRangeNumber>(IDC_ADV_FRAMES, fileGroup)), 1, 1);
    fileGrid->addWidget(AddCtrl<QLabel>(IDC_ADV_FRAMES_LABEL, fileGroup), 1, 2);
    fileGrid->addWidget(bySize, 2, 0);
    fileGrid->addWidget(DigitsOnly(AddCtrl<CRangeNumber>(IDC_ADV_SIZE, fileGroup)), 2, 1);
    fileGrid->addWidget(AddCtrl<QLabel>(IDC_ADV_KB, fileGroup), 2, 2);
    fileGrid->addWidget(perSource, 3, 0, 1, 4);
    // The empty fourth column takes the spare width, so the edits stay next to their units.
    fileGrid->setColumnStretch(3, 1);
    // Spans two rows, so that the time and trigger groups fit beside it.
    layout->addWidget(fileGroup, 0, 0, 2, 1);

    // Time stamps.
    auto* timeGroup = AddCtrl<QGroupBox>(IDC_ADV_TIME_GROUP);
    auto* timeRow = new QHBoxLayout(timeGroup);
    timeRow->addWidget(AddCtrl<QLabel>(IDC_ADV_TIME_LABEL, timeGroup));
    m_time = new QButtonGroup(this);
    auto* relative = AddCtrl<QRadioButton>(IDC_ADV_RELATIVE, timeGroup);
    auto* absolute = AddCtrl<QRadioButton>(IDC_ADV_ABSOLUTE, timeGroup);
    // The ids are the values of timeStampChoice: 0 relative, 1 absolute.
    m_time->addButton(relative, 0);
    m_time->addButton(absolute, 1);
    timeRow->addWidget(relative);
    timeRow->addWidget(absolute);
    timeRow->addStretch(1);
    layout->addWidget(timeGroup, 0, 1);

    // Trigger marks in text outputs.
    auto* triggerGroup = AddCtrl<QGroupBox>(IDC_ADV_TRIGGER_GROUP);
    auto* triggerRow = new QHBoxLayout(triggerGroup);
    m_trigger = new QButtonGroup(this);
    auto* byId = AddCtrl<QRadioButton>(IDC_ADV_TRIGGER_BY_ID, triggerGroup);
    auto* byText = AddCtrl<QRadioButton>(IDC_ADV_TRIGGER_BY_TEXT, triggerGroup);
    m_trigger->addButton(byId, 0);
    m_trigger->addButton(byText, 1);
    triggerRow->addWidget(byId);
    triggerRow->addWidget(AddCtrl<QLineEdit>(IDC_ADV_TRIGGER_ID, triggerGroup), 1);
    triggerRow->addWidget(byText);
    triggerRow->addWidget(AddCtrl<QLineEdit>(IDC_ADV_TRIGGER_TEXT, triggerGroup), 2);
    layout->addWidget(triggerGroup, 1, 1);

    // Extraction around trigger points, and what a failure does.
    auto* extractGroup = AddCtrl<QGroupBox>(IDC_ADV_EXTRACT_GROUP);
    auto* extractRow = new QHBoxLayout(extractGroup);
    auto* extract = AddCtrl<QCheckBox>(IDC_ADV_EXTRACT, extractGroup);
    auto* extractLabel = AddCtrl<QLabel>(IDC_ADV_EXTRACT_LABEL, extractGroup);
    // The caption is a label of its own; as its buddy, the check box answers the label's shortcut
    // key.
    extractLabel->setBuddy(extract);
    extractRow->addWidget(extract);
    extractRow->addWidget(extractLabel);
    auto* minutes = DigitsOnly(AddCtrl<CRangeNumber>(IDC_ADV_MINUTES, extractGroup));
    // Room for seven digits and a small margin, measured in the current font.
    minutes->setMaximumWidth(minutes->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);
    extractRow->addWidget(minutes);
    extractRow->addWidget(AddCtrl<QLabel>(IDC_ADV_MINUTES_LABEL, extractGroup));
    extractRow->addStretch(1);
    layout->addWidget(extractGroup, 2, 0);
    auto* failGroup = AddCtrl<QGroupBox>(IDC_ADV_FAIL_GROUP);
    auto* failRow = new QHBoxLayout(failGroup);
    m_fail = new QButtonGroup(this);
    auto* abort = AddCtrl<QRadioButton>(IDC_ADV_ABORT, failGroup);
    auto* ignore = AddCtrl<QRadioButton>(IDC_ADV_IGNORE, failGroup);
    // Abort is 1 and ignore is 0, matching the bool in the model.
    m_fail->addButton(abort, 1);
    m_fail->addButton(ignore, 0);
    failRow->addWidget(abort);
    failRow->addWidget(ignore);
    failRow->addStretch(1);
    layout->addWidget(failGroup, 2, 1);
    // Row 3 is empty and takes the spare height, which keeps the groups together at the top.
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);

    const std::pair<int, UINT> texts[] = {
        {IDC_ADV_FILE_GROUP, IDS_ADV_FILE},         {IDC_ADV_MAX_LABEL, IDS_ADV_MAX_SIZE},
        {IDC_ADV_FRAMES_LABEL, IDS_ADV_FRAMES},     {IDC_ADV_TIME_GROUP, IDS_ADV_TIME},
        {IDC_ADV_TIME_LABEL, IDS_ADV_TIME_LABEL},   {IDC_ADV_RELATIVE, IDS_ADV_RELATIVE},
        {IDC_ADV_ABSOLUTE, IDS_ADV_ABSOLUTE},       {IDC_ADV_PER_SOURCE, IDS_ADV_PER_SOURCE},
        {IDC_ADV_TRIGGER_GROUP, IDS_ADV_TRIGGER},   {IDC_ADV_TRIGGER_BY_ID, IDS_ADV_TRIGGER_ID},
        {IDC_ADV_TRIGGER_BY_TEXT, IDS_ADV_TRIGGER_TEXT}, {IDC_ADV_EXTRACT_GROUP, IDS_ADV_EXTRACT_GROUP},
        {IDC_ADV_EXTRACT_LABEL, IDS_ADV_EXTRACT},   {IDC_ADV_MINUTES_LABEL, IDS_ADV_MINUTES},
    };
    // The frame label is bound here too, but its text with the type's maximum comes from
    // ShowTypeControls and OnUpdateLang, which write over the bound one.
    for (const auto& [id, text] : texts) BindText(id, text);
    for (int id : {IDC_ADV_KB, IDC_ADV_FAIL_GROUP, IDC_ADV_ABORT, IDC_ADV_IGNORE}) BindTemplateText(id);

    // Choices are read as the user makes them; the frame count when its edit is left.
    for (QButtonGroup* group : {m_split, m_time})
        connect(group, &QButtonGroup::idClicked, this, [this] { UpdateData(true); });
    // editingFinished comes on Enter or when the focus leaves, not at each key.
    connect(Ctrl<QLineEdit>(IDC_ADV_SIZE), &QLineEdit::editingFinished, this, [this] { UpdateData(true); });
    connect(Ctrl<QLineEdit>(IDC_ADV_FRAMES), &QLineEdit::editingFinished, this, [this] { ValidateFrameCount(); });
    // textEdited reports only what the user types. The handlers can call setText to undo an entry
    // without being called again.
    connect(Ctrl<QLineEdit>(IDC_ADV_TRIGGER_ID), &QLineEdit::textEdited, this, &CAdvancedSetting::OnTriggerIdEdited);
    connect(Ctrl<QLineEdit>(IDC_ADV_TRIGGER_TEXT), &QLineEdit::textEdited, this,
            &CAdvancedSetting::OnTriggerTextEdited);

    // Must precede the first showing, which then checks the abort button; the model is what fills
    // the controls here.
    m_model.abort = true;
    UpdateData(false);
}

// Reading takes every control, also disabled ones. The trigger kind, extraction, minutes and
// failure choice have no signal of their own and reach the model only through such a full read.
void CAdvancedSetting::UpdateData(bool save) {
    auto* frames = Ctrl<QLineEdit>(IDC_ADV_FRAMES);
    auto* size = Ctrl<QLineEdit>(IDC_ADV_SIZE);
    auto* triggerId = Ctrl<QLineEdit>(IDC_ADV_TRIGGER_ID);
    auto* triggerText = Ctrl<QLineEdit>(IDC_ADV_TRIGGER_TEXT);
    auto* extract = Ctrl<QCheckBox>(IDC_ADV_EXTRACT);
    auto* minutes = Ctrl<QLineEdit>(IDC_ADV_MINUTES);
    if (save) {
        // With no button checked the model keeps its earlier value instead of taking -1.
        if (CheckedId(m_split) >= 0) m_model.splitMode = CheckedId(m_split);
        m_model.frameCount = plat::ParseIntPrefix(frames->text().toStdWString());
        m_model.sizeKB = plat::ParseIntPrefix(size->text().toStdWString());
        if (CheckedId(m_time) >= 0) m_model.timeStampChoice = CheckedId(m_time);
        m_model.triggerIdText = triggerId->text().toStdWString();
        m_model.triggerText = triggerText->text().toStdWString();
        if (CheckedId(m_trigger) >= 0) m_model.triggerKind = CheckedId(m_trigger);
        m_model.extract = extract->isChecked() ? 1 : 0;
        m_model.minutes = plat::ParseIntPrefix(minutes->text().toStdWString());
        m_model.abort = CheckedId(m_fail) == 1;
        return;
    }
    CheckId(m_split, m_model.splitMode);
    frames->setText(QString::number(m_model.frameCount));
    size->setText(QString::number(m_model.sizeKB));
    CheckId(m_time, m_model.timeStampChoice);
    // The texts to fall back on move along with the model, so that a refused key returns to what
    // was just shown and not to an older entry.
    m_lastTriggerId = QString::fromStdWString(m_model.triggerIdText);
    m_lastTriggerText = QString::fromStdWString(m_model.triggerText);
    triggerId->setText(m_lastTriggerId);
    triggerText->setText(m_lastTriggerText);
    CheckId(m_trigger, m_model.triggerKind);
    extract->setChecked(m_model.extract != 0);
    minutes->setText(QString::number(m_model.minutes));
    CheckId(m_fail, m_model.abort ? 1 : 0);
}

// Anything typed but not yet read into the model is replaced.
void CAdvancedSetting::ApplySettingInfo(const AdvancedSettingInfo& info) {
    m_model.ApplySettingInfo(info);
    UpdateData(false);
}

void CAdvancedSetting::ApplyTypeLimits(int type) {
    // An empty result means an unknown type: the panel and m_type then stay with the last valid
    // one.
    const auto controls = m_model.ApplyTypeLimits(type);
    if (!controls) return;
    m_type = type;
    ShowTypeControls(*controls);
}

void CAdvancedSetting::ShowTypeControls(const CAdvancedSettingModel::TypeControls& c) {
    Ctrl<QLabel>(IDC_ADV_FRAMES_LABEL)->setText(QString::fromStdWString(c.frameLabel));
    for (int id : {IDC_ADV_BY_FRAMES, IDC_ADV_FRAMES}) Ctrl<QWidget>(id)->setEnabled(true);
    // Disabling leaves the contents alone, so a size typed earlier is still there when a type
    // allows it again.
    for (int id : {IDC_ADV_BY_SIZE, IDC_ADV_SIZE, IDC_ADV_KB}) Ctrl<QWidget>(id)->setEnabled(c.sizeAllowed);
    for (int id : {IDC_ADV_RELATIVE, IDC_ADV_ABSOLUTE}) Ctrl<QWidget>(id)->setEnabled(c.timeStampChoice);
    for (int id : {IDC_ADV_TRIGGER_BY_ID, IDC_ADV_TRIGGER_BY_TEXT, IDC_ADV_TRIGGER_ID, IDC_ADV_TRIGGER_TEXT})
        Ctrl<QWidget>(id)->setEnabled(c.triggerChoice);
    // The limits may have changed values in the model, so the controls are filled again.
    UpdateData(false);
}

// The model checks its own number, so the edit is read first and the result written back. A typed
// 500, for example, is below the minimum of 10,000 and gets corrected.
void CAdvancedSetting::ValidateFrameCount() {
    UpdateData(true);
    const std::wstring message = m_model.ValidateFrameCount();
    UpdateData(false);
    // The box comes last: the edit already holds the corrected number, so a second check caused by
    // the change of focus finds nothing old to read.
    if (!message.empty()) GetMessageBoxHost().Show(this, LoadLangString(IDS_CONV_CAPTION), message, MB_OK);
}

void CAdvancedSetting::OnTriggerIdEdited(const QString& text) {
    auto* edit = Ctrl<QLineEdit>(IDC_ADV_TRIGGER_ID);
    // The whole new text is tested, not the single key, so a paste is accepted or refused as one.
    if (!CAdvancedSettingModel::IsValidTriggerIdText(text.toStdWString())) {
        edit->setText(m_lastTriggerId);
        edit->setCursorPosition(m_lastTriggerId.size());
        return;
    }
    // Only the fallback text is updated here; the model takes the entry at the next
    // UpdateData(true).
    m_lastTriggerId = text;
}

// Works like OnTriggerIdEdited, with the rule for the mark text and a fallback of its own.
void CAdvancedSetting::OnTriggerTextEdited(const QString& text) {
    auto* edit = Ctrl<QLineEdit>(IDC_ADV_TRIGGER_TEXT);
    if (!CAdvancedSettingModel::IsValidTriggerText(text.toStdWString())) {
        edit->setText(m_lastTriggerText);
        edit->setCursorPosition(m_lastTriggerText.size());
        return;
    }
    m_lastTriggerText = text;
}

void CAdvancedSetting::OnUpdateLang() {
    // Runs before the frame label is set, since the bound text would otherwise replace the one
    // with the maximum.
    ApplyTexts();
    // The frame label carries the type's maximum: take it again in the new language.
    if (m_type >= 0) {
        // Only the label is wanted. Applying the type to a copy keeps whatever else it alters away
        // from the user's settings.
        CAdvancedSettingModel copy = m_model;
        Ctrl<QLabel>(IDC_ADV_FRAMES_LABEL)->setText(QString::fromStdWString(copy.OnOutputTypeChanged(m_type).frameLabel));
    }
}
