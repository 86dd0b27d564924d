/*
 * Builds the general settings panel and keeps its controls in step with m_model, which holds the
 * values and works out the preview and range texts. UpdateData moves values both ways: handlers of
 * user input read the controls into the model, change it, then show the result. Refresh resets the
 * time range and, when a rescan is asked for, has the source listener clear its files and take the
 * new folder; SetTimeRange brings a range back in. A newly chosen output type goes to the type
 * listener. The MAT and identifier dialogs work on copies that enter the model on OK only.
 */
#include "app/convert/ui/GeneralSettingEx.h"

#include "app/kit/CtrlTexts.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/convert/ui/DialogTimerIDSelect.h"
#include "app/convert/ui/MatFileSettingDialog.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/RangeSlider.h"
#include "app/kit/UiSeams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first number is the item data and the value kept in m_model.type, so the model does not
// depend on an item's position in the list.
constexpr ComboItem kOutputTypes[] = {
    {0, 508}, {1, 509}, {2, 510}, {3, 511}, {4, 512}, {5, 513},
    {6, 514}, {7, 559}, {8, 637}, {9, 745}, {10, 1252}, {11, 115},
};
constexpr ComboItem kNameModes[] = {{0, 515}, {1, 516}, {2, 517}};
constexpr ComboItem kProtocols[] = {{0, 640}, {1, 639}};

// Hidden or shown together by ShowModel; the target folder's own controls are not among them and
// stay visible.
constexpr int kNamingCtrls[] = {IDC_GEN_NAME_LABEL, IDC_GEN_NAME,          IDC_GEN_PLUS,
                                IDC_GEN_NAME_MODE,  IDC_GEN_PREVIEW_LABEL, IDC_GEN_PREVIEW};
constexpr int kDbcCtrls[] = {IDC_GEN_DBC, IDC_GEN_DBC_BROWSE, IDC_GEN_PROTOCOL_LABEL, IDC_GEN_PROTOCOL};


}  // namespace

// Lays out the controls, binds their texts, connects the user's actions and last shows the model's
// initial values. No folder is scanned here, since Refresh is not called.
CGeneralSettingEx::CGeneralSettingEx(std::shared_ptr<ISigCodecApi> codec, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_GENERAL_SETTING), m_codec(std::move(codec)) {
    // As few rows as the choices allow: the page shares its height with the
    // source file list, which must be in view on a small window.
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_GEN_SRC_LABEL), 0, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_GEN_SRC), 0, 1, 1, 3);
    grid->addWidget(AddCtrl<QPushButton>(IDC_GEN_SRC_BROWSE), 0, 4);
    grid->addWidget(AddCtrl<QPushButton>(IDC_GEN_REFRESH), 0, 5);

    // The range: its ends beside the slider, the choice below it.
    auto* rangeRow = new QHBoxLayout;
    auto* start = AddCtrl<QLabel>(IDC_GEN_RANGE_START);
    auto* end = AddCtrl<QLabel>(IDC_GEN_RANGE_END);
    // Room for a full date and time, 19 characters and 4 pixels more, so the slider keeps its
    // width when the labels go from empty to filled.
    const int timeWidth = start->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 4;
    start->setMinimumWidth(timeWidth);
    end->setMinimumWidth(timeWidth);
    auto* slider = AddCtrl<CRangeSlider>(IDC_GEN_SLIDER);
    // The slider works in fractions of the whole time span: 0.0 is its start, 1.0 its end, and
    // 0.25 to 0.75 the middle half. The model turns them into times.
    slider->SetLimits(0.0, 1.0);
    slider->SetSelection(0.0, 1.0);
    rangeRow->addWidget(start);
    rangeRow->addWidget(slider, 1);
    rangeRow->addWidget(end);
    grid->addLayout(rangeRow, 1, 1, 1, 5);
    grid->addWidget(AddCtrl<QLabel>(IDC_GEN_RANGE_HINT), 2, 1, 1, 5);

    // The output type, and beside it the merge of the channels.
    grid->addWidget(AddCtrl<QLabel>(IDC_GEN_TYPE_LABEL), 3, 0);
    auto* typeRow = new QHBoxLayout;
    auto* type = AddCtrl<QComboBox>(IDC_GEN_TYPE);
    type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    typeRow->addWidget(type);
    typeRow->addSpacing(12);
    typeRow->addWidget(AddCtrl<QCheckBox>(IDC_GEN_MERGE));
    // On a narrow window the note takes a second line rather than the page a sideways scroll.
    auto* mergeNote = AddCtrl<QLabel>(IDC_GEN_MERGE_NOTE);
    mergeNote->setWordWrap(true);
    typeRow->addWidget(mergeNote, 1);
    grid->addLayout(typeRow, 3, 1, 1, 5);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_GEN_DBC), 4, 1);
    grid->addWidget(AddCtrl<QPushButton>(IDC_GEN_DBC_BROWSE), 4, 2);
    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(AddCtrl<QLabel>(IDC_GEN_PROTOCOL_LABEL));
    protocolRow->addWidget(AddCtrl<QComboBox>(IDC_GEN_PROTOCOL));
    protocolRow->addStretch(1);
    grid->addLayout(protocolRow, 4, 3, 1, 3);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* target = AddCtrl<QGroupBox>(IDC_GEN_DST_GROUP);
    auto* targetGrid = new QGridLayout(target);
    targetGrid->addWidget(AddCtrl<QLabel>(IDC_GEN_DST_LABEL, target), 0, 0);
    targetGrid->addWidget(AddCtrl<QLineEdit>(IDC_GEN_DST, target), 0, 1, 1, 3);
    targetGrid->addWidget(AddCtrl<QPushButton>(IDC_GEN_DST_BROWSE, target), 0, 4);
    targetGrid->addWidget(AddCtrl<QLabel>(IDC_GEN_NAME_LABEL, target), 1, 0);
    targetGrid->addWidget(AddCtrl<QLineEdit>(IDC_GEN_NAME, target), 1, 1);
    targetGrid->addWidget(AddCtrl<QLabel>(IDC_GEN_PLUS, target), 1, 2);
    targetGrid->addWidget(AddCtrl<QComboBox>(IDC_GEN_NAME_MODE, target), 1, 3, 1, 2);
    targetGrid->addWidget(AddCtrl<QLabel>(IDC_GEN_PREVIEW_LABEL, target), 2, 0);
    auto* preview = AddCtrl<QLabel>(IDC_GEN_PREVIEW, target);
    preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    targetGrid->addWidget(preview, 2, 1, 1, 4);
    targetGrid->setColumnStretch(1, 1);
    layout->addWidget(target);
    layout->addStretch(1);

    const std::pair<int, UINT> texts[] = {
        {IDC_GEN_SRC_LABEL, IDS_GEN_SOURCE},        {IDC_GEN_RANGE_HINT, IDS_GEN_RANGE_HINT},
        {IDC_GEN_TYPE_LABEL, IDS_GEN_CONVERT_TO},   {IDC_GEN_DST_LABEL, IDS_GEN_FOLDER},
        {IDC_GEN_NAME_LABEL, IDS_GEN_FILE_NAME},    {IDC_GEN_DST_GROUP, IDS_GEN_TARGET},
        {IDC_GEN_DST_BROWSE, IDS_GEN_BROWSE},       {IDC_GEN_SRC_BROWSE, IDS_GEN_BROWSE},
        {IDC_GEN_REFRESH, IDS_GEN_REFRESH},         {IDC_GEN_PREVIEW_LABEL, IDS_GEN_PREVIEW},
        {IDC_GEN_DBC_BROWSE, IDS_GEN_LOAD_DBC},     {IDC_GEN_PROTOCOL_LABEL, IDS_GEN_PROTOCOL},
        {IDC_GEN_MERGE, IDS_GEN_MERGE},             {IDC_GEN_MERGE_NOTE, IDS_GEN_MERGE_NOTE},
    };
    // Bound texts are set again by ApplyTexts when the language changes, so a text added to the
    // panel belongs in this table.
    for (const auto& [id, text] : texts) BindText(id, text);
    BindTemplateText(IDC_GEN_PLUS);
    BindCombo(IDC_GEN_TYPE, kOutputTypes, 0);
    BindCombo(IDC_GEN_NAME_MODE, kNameModes, 0);
    BindCombo(IDC_GEN_PROTOCOL, kProtocols, 1);

    // User actions only: the panel writes these controls itself without meaning a change.
    connect(Ctrl<QPushButton>(IDC_GEN_SRC_BROWSE), &QPushButton::clicked, this, &CGeneralSettingEx::BrowseSource);
    connect(Ctrl<QLineEdit>(IDC_GEN_SRC), &QLineEdit::textEdited, this, [this] {
        // A folder typed by hand is scanned on Refresh, not on every key.
        UpdateData(true);
        // Without a rescan the range is reset, but the listener is not told and its file list
        // stays as it is.
        Refresh(false);
    });
    connect(Ctrl<QPushButton>(IDC_GEN_REFRESH), &QPushButton::clicked, this, [this] { Refresh(true); });
    connect(Ctrl<QPushButton>(IDC_GEN_DST_BROWSE), &QPushButton::clicked, this, &CGeneralSettingEx::BrowseTarget);
    // Comes on Enter or when the field loses the focus. The model may adjust the folder at that
    // point, and the field is rewritten only if its text then differs.
    connect(Ctrl<QLineEdit>(IDC_GEN_DST), &QLineEdit::editingFinished, this, [this] {
        m_model.OnTargetFolderLeft();
        auto* edit = Ctrl<QLineEdit>(IDC_GEN_DST);
        if (edit->text() == PathText(m_model.dstDir)) return;
        edit->setText(PathText(m_model.dstDir));
        UpdatePreview();
    });
    connect(Ctrl<QLineEdit>(IDC_GEN_NAME), &QLineEdit::textEdited, this, &CGeneralSettingEx::OnNameEdited);
    // The folder shares the name's handler because the preview contains the folder's name and must
    // follow each key.
    connect(Ctrl<QLineEdit>(IDC_GEN_DST), &QLineEdit::textEdited, this, &CGeneralSettingEx::OnNameEdited);
    connect(Ctrl<QComboBox>(IDC_GEN_NAME_MODE), qOverload<int>(&QComboBox::activated), this, [this] {
        UpdateData(true);
        UpdatePreview();
    });
    // The activated signal also comes when the current item is picked again, so choosing MAT a
    // second time reopens its dialog.
    connect(Ctrl<QComboBox>(IDC_GEN_TYPE), qOverload<int>(&QComboBox::activated), this, &CGeneralSettingEx::OnTypeChosen);
    connect(Ctrl<QPushButton>(IDC_GEN_DBC_BROWSE), &QPushButton::clicked, this, &CGeneralSettingEx::BrowseDbc);
    connect(Ctrl<QComboBox>(IDC_GEN_PROTOCOL), qOverload<int>(&QComboBox::activated), this, [this] { UpdateData(true); });
    connect(slider, &CRangeSlider::rangeChanged, this, &CGeneralSettingEx::OnRangeChanged);

    // The model's values replace whatever the combo boxes were bound with; the preview and the
    // visibility of the DBC controls follow from them.
    UpdateData(false);
    UpdatePreview();
    UpdateDbcControls();
}

// With save true the controls go into the model, otherwise the model goes into the controls.
// Either way the whole panel is copied, so a handler that changes one model value reads the
// controls first, or text typed elsewhere would be lost.
void CGeneralSettingEx::UpdateData(bool save) {
    auto* src = Ctrl<QLineEdit>(IDC_GEN_SRC);
    auto* dst = Ctrl<QLineEdit>(IDC_GEN_DST);
    auto* name = Ctrl<QLineEdit>(IDC_GEN_NAME);
    auto* dbc = Ctrl<QLineEdit>(IDC_GEN_DBC);
    auto* type = Ctrl<QComboBox>(IDC_GEN_TYPE);
    auto* mode = Ctrl<QComboBox>(IDC_GEN_NAME_MODE);
    auto* protocol = Ctrl<QComboBox>(IDC_GEN_PROTOCOL);
    auto* merge = Ctrl<QCheckBox>(IDC_GEN_MERGE);
    if (save) {
        m_model.srcDir = PathFromText(src->text(), m_model.srcDir);
        m_model.dstDir = PathFromText(dst->text(), m_model.dstDir);
        m_model.nameText = name->text().toStdWString();
        m_model.dbcPath = PathFromText(dbc->text(), m_model.dbcPath);
        // A combo box with no selection has index -1; the model then keeps its former value. The
        // same holds for the two below.
        if (type->currentIndex() >= 0) m_model.type = static_cast<int>(GetComboSelData(type));
        if (mode->currentIndex() >= 0) m_model.nameMode = static_cast<int>(GetComboSelData(mode));
        if (protocol->currentIndex() >= 0) m_model.dbcProtocol = static_cast<int>(GetComboSelData(protocol));
        m_model.channelMerge = merge->isChecked() ? 1 : 0;
        return;
    }
    src->setText(PathText(m_model.srcDir));
    dst->setText(PathText(m_model.dstDir));
    name->setText(Q(m_model.nameText));
    dbc->setText(PathText(m_model.dbcPath));
    SelectComboByData(type, static_cast<DWORD>(m_model.type));
    SelectComboByData(mode, static_cast<DWORD>(m_model.nameMode));
    SelectComboByData(protocol, static_cast<DWORD>(m_model.dbcProtocol));
    merge->setChecked(m_model.channelMerge != 0);
    // Shows the preview the model already has. After a change of folder or name, UpdatePreview
    // must follow to bring it up to date.
    Ctrl<QLabel>(IDC_GEN_PREVIEW)->setText(Q(m_model.Preview()));
}

// Asking the model for its settings can leave dstDir different from the field, so the comparison
// has to come after that call. An unchanged field is not touched, which keeps the cursor where it
// is.
GeneralSettingInfo CGeneralSettingEx::GetSettingInfo() {
    GeneralSettingInfo info = m_model.GetSettingInfo();
    auto* dst = Ctrl<QLineEdit>(IDC_GEN_DST);
    if (dst->text() != PathText(m_model.dstDir)) {
        dst->setText(PathText(m_model.dstDir));
        UpdatePreview();  // the folder's name is part of it
    }
    return info;
}

void CGeneralSettingEx::ApplySettingInfo(const GeneralSettingInfo& info, bool rescan) {
    // Compared before the model takes over info, after which the two folders would always be
    // equal.
    const bool sameSource = info.srcDir == m_model.srcDir;
    m_model.ApplySettingInfo(info);
    ShowModel(info.showNaming != 0);
    // Coming back to this page is no new choice of the data: the range the
    // user narrowed is still the one converted, and the slider shows it.
    if (rescan || !sameSource) Refresh(rescan);
    else ShowRange();
}

// Shows the model as it stands. Unlike ApplySettingInfo, it resets the range even when the source
// folder is the same.
void CGeneralSettingEx::ShowSettings(bool showNaming, bool rescan) {
    ShowModel(showNaming);
    Refresh(rescan);
}

void CGeneralSettingEx::ShowModel(bool showNaming) {
    for (int id : kNamingCtrls) Ctrl<QWidget>(id)->setVisible(showNaming);
    UpdateData(false);
    UpdatePreview();
    UpdateDbcControls();
}

void CGeneralSettingEx::UpdatePreview() {
    m_model.UpdatePreview();
    Ctrl<QLabel>(IDC_GEN_PREVIEW)->setText(Q(m_model.Preview()));
}

// Visibility comes from the model, so this has to run after each change of m_model.type.
void CGeneralSettingEx::UpdateDbcControls() {
    for (int id : kDbcCtrls) Ctrl<QWidget>(id)->setVisible(m_model.DbcControlsVisible());
}

void CGeneralSettingEx::ShowRange() {
    auto* slider = Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    slider->SetSelection(m_model.LeftFraction(), m_model.RightFraction());
    slider->update();
    ShowRangeTexts();
}

void CGeneralSettingEx::ShowRangeTexts() {
    Ctrl<QLabel>(IDC_GEN_RANGE_START)->setText(Q(m_model.RangeStartText()));
    Ctrl<QLabel>(IDC_GEN_RANGE_END)->setText(Q(m_model.RangeEndText()));
    Ctrl<QLabel>(IDC_GEN_RANGE_HINT)->setText(Q(m_model.HintText()));
}

// The model takes the two times first; the slider and all three labels are then drawn from it, so
// they agree.
void CGeneralSettingEx::SetTimeRange(const std::wstring& first, const std::wstring& last) {
    m_model.SetTimeRange(first, last);
    ShowRange();
}

// The panel is reset before the listener is called, so a SetTimeRange made from within that call
// is not wiped out afterwards. The listener drops its old files before it gets the new folder,
// which keeps rows of two folders from mixing.
void CGeneralSettingEx::Refresh(bool rescan) {
    m_model.ResetRange();
    if (rescan) m_model.ClearRangeTexts();
    ShowRange();
    if (rescan && m_srcListener) {
        m_srcListener->OnClearSrcFiles();
        m_srcListener->OnUpdateSrcPath(m_model.srcDir);
    }
}

// Only the hint follows a drag: the slider already shows the new selection, and the labels at its
// sides are left alone. When the model returns false, the hint stays too.
void CGeneralSettingEx::OnRangeChanged() {
    auto* slider = Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    if (m_model.OnRangeChanged(slider->Left(), slider->Right()))
        Ctrl<QLabel>(IDC_GEN_RANGE_HINT)->setText(Q(m_model.HintText()));
}

// Runs for each key typed in the name or the target folder. If the model refuses the name, the
// text it then holds goes back into the field before the message box opens; setText emits no
// textEdited, so this handler is not entered again.
void CGeneralSettingEx::OnNameEdited() {
    UpdateData(true);
    if (m_model.SetNameText(m_model.nameText)) {
        UpdatePreview();
        return;
    }
    auto* name = Ctrl<QLineEdit>(IDC_GEN_NAME);
    name->setText(Q(m_model.nameText));
    UpdatePreview();
    ShowPlainMessageById(this, IDS_GEN_BAD_NAME);
}

void CGeneralSettingEx::OnTypeChosen() {
    UpdateData(true);
    // The dialog comes before the listener is told. Cancelling it does not undo the choice: the
    // type stays MAT and is reported as such.
    if (m_model.type == kOutputMat) OpenMatSetting();
    UpdateDbcControls();
    if (m_typeListener) m_typeListener->OnTypeChange(m_model.type);
}

void CGeneralSettingEx::BrowseSource() {
    const std::wstring folder =
        GetFilePicker().BrowseForFolder(LoadLangString(IDS_GEN_CHOOSE_FOLDER), m_model.srcDir, this);
    if (folder.empty()) return;
    // The other fields are read first and srcDir is set after that; the other way round, the old
    // text of the source field would overwrite the picked folder. A picked folder is scanned at
    // once, a typed one is not.
    UpdateData(true);
    m_model.srcDir = folder;
    UpdateData(false);
    Refresh(true);
}

// Same order as in BrowseSource, but a new target folder changes only the preview and leaves range
// and file list alone.
void CGeneralSettingEx::BrowseTarget() {
    const std::wstring folder =
        GetFilePicker().BrowseForFolder(LoadLangString(IDS_GEN_CHOOSE_FOLDER), m_model.dstDir, this);
    if (folder.empty()) return;
    UpdateData(true);
    m_model.dstDir = folder;
    UpdateData(false);
    UpdatePreview();
}

void CGeneralSettingEx::BrowseDbc() {
    std::wstring path;
    // Cancel leaves the model untouched. On success only the path is stored; the DBC file is not
    // read here.
    if (!GetFilePicker().OpenFile(this, L"dbc", L"DBC Files(*.dbc)|*.dbc||", path)) return;
    UpdateData(true);
    m_model.dbcPath = path;
    UpdateData(false);
}

void CGeneralSettingEx::OpenMatSetting() {
    CMatFileSettingDialog dialog(m_codec, this);
    dialog.SetInfo(m_model.MatForDialog());
    if (dialog.DoModal() != IDOK) return;
    // Read before the dialog's result is accepted, so that the controls' older values cannot
    // overwrite what AcceptMatSetting puts into the model. m_matChosenHere is set on OK only.
    UpdateData(true);
    m_model.AcceptMatSetting(dialog.Info());
    m_matChosenHere = true;
    UpdateData(false);
}

// Returns false on Cancel, with the model's identifiers unchanged, so the caller can tell a
// dropped choice from a confirmed one.
bool CGeneralSettingEx::SelectTimerIds() {
    CDialogTimerIDSelect dialog(this);
    dialog.SetInfo(m_model.timerIds);
    if (dialog.DoModal() != IDOK) return false;
    m_model.timerIds = dialog.Info();
    return true;
}

void CGeneralSettingEx::OnUpdateLang() {
    // Has to come first, because it puts the bound text back into the hint label as well and would
    // otherwise overwrite the chosen range.
    ApplyTexts();
    // The bound text is the drag hint; once a scan found a range, the chosen
    // range is what the label tells, now in the new language.
    const std::wstring hint = m_model.HintText();
    if (!hint.empty()) Ctrl<QLabel>(IDC_GEN_RANGE_HINT)->setText(Q(hint));
}
