/*
 * Edits one trigger condition on a DBC signal, with m_cond as the working copy behind the
 * controls. A stored condition enters through ShowCondition, which looks the signal up again in
 * the device's DBC files, while a newly picked one enters through ApplySelection, which overwrites
 * the signal's part of m_cond first. Both then fill the fields, the tree of described values and
 * the value-type list, and finish with the two rules that show or enable the dependent inputs.
 * OnOK reads back just what the user can edit here, since the signal's identity is already in
 * m_cond.
 */
#include "app/pages/trigger/DialogCANFDTriggerEventDBCSignal.h"

#include "app/kit/CtrlTexts.h"
#include "app/device/DeviceUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/device/DbcInfoText.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CheckTree.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/trigger/CANFDTriggerIds.h"
#include "app/pages/trigger/TriggerTypePages.h"
#include "platform/NumText.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr ComboItem kMultiTypes[] = {{0, 1214}, {1, 1215}, {2, 1216}};
constexpr ComboItem kInsideOutside[] = {{0, IDS_RANGE_INSIDE}, {1, IDS_RANGE_OUTSIDE}};
// Type 0 means the listed values and 1 the range; RefillValueTypes leaves 0 out for a signal
// without value descriptions.
constexpr ComboItem kValueTypes[] = {{0, 1217}, {1, 1218}};

// Labels of the fields (template texts of the dialog).
constexpr int IDC_LBL_CHANNEL = 21045;
constexpr int IDC_LBL_FRAME = 21046;
constexpr int IDC_LBL_MULTI = 21047;
constexpr int IDC_LBL_VALUE_TYPE = 21048;
constexpr int IDC_LBL_INSIDE = 21049;
constexpr int IDC_LBL_NAME = 21050;
constexpr int IDC_LBL_ID = 21051;
constexpr int IDC_LBL_MIN = 21052;
constexpr int IDC_LBL_MAX = 21053;
constexpr int IDC_LBL_VALUES = 21054;

// The raw value of a description as the tree keeps it: a 32-bit unsigned whole
// number, negatives wrapped through 64 bits.
std::uint32_t TreeValue(double raw) { return static_cast<std::uint32_t>(static_cast<std::int64_t>(raw)); }

// Drops carriage returns, so a CR LF pair reaches the text box as a single line break.
QString Display(std::wstring text) {
    std::wstring out;
    for (wchar_t c : text)
        if (c != L'\r') out += c;
    return Q(out);
}

}  // namespace

CDialogCANFDTriggerEventDBCSignal::CDialogCANFDTriggerEventDBCSignal(QWidget* parent)
    : CBaseDlg(IDD_DBC_SIGNAL_COND, parent) {}

void CDialogCANFDTriggerEventDBCSignal::BuildDialog() {
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    auto* select = AddCtrl<QPushButton>(IDC_SIG_SELECT);
    head->addWidget(select, 0, Qt::AlignTop);
    auto* info = AddCtrl<QPlainTextEdit>(IDC_SIG_INFO);
    info->setReadOnly(true);
    info->setMinimumHeight(90);
    head->addWidget(info, 1);
    top->addLayout(head);

    auto* grid = new QGridLayout;
    auto label = [&](int id, int row, int col) {
        grid->addWidget(AddCtrl<QLabel>(id), row, col);
        BindTemplateText(id);
    };
    auto combo = [&](int id, int row, int col) {
        auto* c = AddCtrl<QComboBox>(id);
        grid->addWidget(c, row, col);
        return c;
    };
    label(IDC_LBL_CHANNEL, 0, 0);
    combo(IDC_SIG_CHANNEL, 0, 1);
    label(IDC_LBL_FRAME, 0, 2);
    BindCombo(combo(IDC_SIG_FRAME, 0, 3), FrameFormatOptions(), 0);
    label(IDC_LBL_NAME, 1, 0);
    auto* name = AddCtrl<QLineEdit>(IDC_SIG_NAME);
    name->setReadOnly(true);
    grid->addWidget(name, 1, 1);
    label(IDC_LBL_ID, 1, 2);
    auto* id = AddCtrl<QLineEdit>(IDC_SIG_ID);
    id->setReadOnly(true);
    grid->addWidget(id, 1, 3);
    label(IDC_LBL_MULTI, 2, 0);
    BindCombo(combo(IDC_SIG_MULTI, 2, 1), kMultiTypes, 0);
    label(IDC_SIG_MULTI_VALUE_LABEL, 2, 2);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_SIG_MULTI_VALUE), 2, 3);
    label(IDC_LBL_VALUE_TYPE, 3, 0);
    auto* valueTypes = combo(IDC_SIG_VALUE_TYPE, 3, 1);
    valueTypes->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // This list depends on the signal, so it is rebuilt by RefillValueTypes instead of being bound
    // to a fixed table like the other combos. Passing false keeps an empty selection empty when
    // the texts are renewed.
    BindRetext(valueTypes, [this] { RefillValueTypes(false); });
    label(IDC_LBL_INSIDE, 3, 2);
    BindCombo(combo(IDC_SIG_INSIDE, 3, 3), kInsideOutside, 0);
    label(IDC_LBL_MIN, 4, 0);
    label(IDC_LBL_MAX, 4, 2);
    for (auto [fieldId, col] : {std::pair{IDC_SIG_MIN, 1}, std::pair{IDC_SIG_MAX, 3}}) {
        auto* e = AddCtrl<CCustomEdit>(fieldId);
        // These characters cover the "%.6f" text that ShowSignalFields writes, including a
        // negative bound.
        e->AddAllowedChars(L"0123456789.-");
        grid->addWidget(e, 4, col);
    }
    label(IDC_LBL_VALUES, 5, 0);
    m_values = AddCtrl<CCheckTree>(IDC_SIG_VALUES);
    m_values->setHeaderHidden(true);
    m_values->setMinimumHeight(120);
    grid->addWidget(m_values, 5, 1, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    top->addLayout(grid, 1);

    top->addLayout(AddButtonRow(*this, {}, {IDC_SIG_OK, IDC_SIG_CANCEL}));
    auto* ok = Ctrl<QPushButton>(IDC_SIG_OK);
    auto* cancel = Ctrl<QPushButton>(IDC_SIG_CANCEL);
    ok->setDefault(true);
    BindTemplateText(IDC_SIG_SELECT);

    connect(select, &QPushButton::clicked, this, [this] { OnSelectSignal(); });
    // Qt emits activated for a user's choice alone, not for setCurrentIndex. Code that selects an
    // entry itself therefore has to call the matching rule afterwards, as ShowCondition and
    // ApplySelection do.
    connect(Ctrl<QComboBox>(IDC_SIG_MULTI), qOverload<int>(&QComboBox::activated), this,
            [this](int) { ApplyMultiplexRule(); });
    connect(Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE), qOverload<int>(&QComboBox::activated), this,
            [this](int) { ApplyValueTypeRule(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

BOOL CDialogCANFDTriggerEventDBCSignal::OnDialogInit() {
    FillModelChannels(Ctrl<QComboBox>(IDC_SIG_CHANNEL), QStringLiteral("CAN"));
    // Nothing is selected until a condition or a choice says what.
    for (int id : {IDC_SIG_CHANNEL, IDC_SIG_FRAME, IDC_SIG_MULTI, IDC_SIG_VALUE_TYPE, IDC_SIG_INSIDE})
        Ctrl<QComboBox>(id)->setCurrentIndex(-1);
    // Has to follow the reset to -1: with an empty condition the combos then stay unselected,
    // which OnOK takes as "keep the stored value".
    ShowCondition();
    // Channel, frame format and multiplexing belong to the signal, so they are display only and
    // change through the select button.
    for (int id : {IDC_SIG_CHANNEL, IDC_SIG_FRAME, IDC_SIG_MULTI}) Ctrl<QComboBox>(id)->setEnabled(false);
    return TRUE;
}

// Has three outcomes. Without a signal name the fields are cleared and a hint is shown; with a
// name that the DBC files know, the tree and the details are filled; with a name they don't know,
// the stored fields appear beside a notice and the tree is empty.
void CDialogCANFDTriggerEventDBCSignal::ShowCondition() {
    auto* info = Ctrl<QPlainTextEdit>(IDC_SIG_INFO);
    m_values->clear();
    if (!m_cond.SignalName.empty()) {
        ShowSignalFields();
        SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE), static_cast<int>(m_cond.Type));
        SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_INSIDE), static_cast<int>(m_cond.IsOut));
        DbcSelectedSignal found;
        if (GetDeviceDbcFiles()->FindSignal(static_cast<int>(m_cond.Chn), m_cond.MsgID, m_cond.SignalName,
                                                 found)) {
            FillValueTree(found);
            // Walks the items that FillValueTree has just made, so the order of these two calls
            // matters.
            CheckValues();
            // Comes after the stored type was selected, because the refill carries the current
            // choice over. If type 0 was stored but the signal has no descriptions, that entry
            // disappears and the first one left, the range, is selected.
            FillValueTypes(!found.ValueDescs.empty());
            info->setPlainText(Display(FormatDbcSignalInfo(found)));
        } else {
            info->setPlainText(Q(LoadLangString(IDS_SIG_NOT_FOUND)));
        }
    } else {
        info->setPlainText(Q(LoadLangString(IDS_SIG_PICK_HINT)));
        for (int id : {IDC_SIG_NAME, IDC_SIG_ID, IDC_SIG_MULTI_VALUE, IDC_SIG_MIN, IDC_SIG_MAX})
            Ctrl<QLineEdit>(id)->clear();
    }
    // Needed on every path, as the selections above were made by code. With no selection the
    // multiplexer value is hidden and the range fields are disabled.
    ApplyMultiplexRule();
    ApplyValueTypeRule();
}

// Reads m_cond alone, so ApplySelection must have copied the new signal into it before calling
// this.
void CDialogCANFDTriggerEventDBCSignal::ShowSignalFields() {
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_CHANNEL), static_cast<int>(m_cond.Chn));
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_FRAME), static_cast<int>(m_cond.Ext));
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_MULTI), static_cast<int>(m_cond.MultiType));
    Ctrl<QLineEdit>(IDC_SIG_NAME)->setText(Q(AnsiToWide(m_cond.SignalName)));
    // Hexadecimal without prefix or padding: message ID 0x1A3 shows as 1A3.
    Ctrl<QLineEdit>(IDC_SIG_ID)->setText(Q(plat::WFormat(L"%X", m_cond.MsgID)));
    Ctrl<QLineEdit>(IDC_SIG_MULTI_VALUE)->setText(QString::number(m_cond.MultiValue));
    // OnOK parses this text again for a range, so a bound is kept to six decimals: 0.1234567 is
    // shown, and stored, as 0.123457.
    Ctrl<QLineEdit>(IDC_SIG_MIN)->setText(Q(plat::WFormat(L"%.6f", m_cond.MinValue)));
    Ctrl<QLineEdit>(IDC_SIG_MAX)->setText(Q(plat::WFormat(L"%.6f", m_cond.MaxValue)));
}

void CDialogCANFDTriggerEventDBCSignal::FillValueTree(const DbcSelectedSignal& signal) {
    m_values->clear();
    for (const DbcValDescPair& d : signal.ValueDescs) {
        const std::wstring text = plat::WFormat(L"%.6f - ", d.value) + DbcFieldText(d.description, signal.Reading);
        // The label shows the value as described while the item keeps its 32-bit form: 2 is kept
        // as 2, and -1 as 4294967295. CheckValues and OnOK work on the kept number, not on the
        // label.
        m_values->AddItem(nullptr, Q(text), TreeValue(d.value));
    }
}

void CDialogCANFDTriggerEventDBCSignal::CheckValues() {
    for (int i = 0; i < m_values->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_values->topLevelItem(i);
        const auto value = static_cast<std::uint32_t>(item->data(0, Qt::UserRole).toULongLong());
        bool checked = false;
        // Both sides go through TreeValue, so a condition holding -1 and one holding 4294967295
        // check the same item. A condition without values leaves all items unchecked.
        for (double v : m_cond.Value) checked = checked || TreeValue(v) == value;
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CDialogCANFDTriggerEventDBCSignal::FillValueTypes(bool hasDescriptions) {
    // Must be set before the refill, which reads it. It is also remembered for later refills when
    // the texts change, where no signal is at hand.
    m_hasDescriptions = hasDescriptions;
    RefillValueTypes(true);
}

// Rebuilds the list while keeping the choice by its value, not by its position: the range is entry
// 1 when both types are offered but entry 0 when it stands alone.
void CDialogCANFDTriggerEventDBCSignal::RefillValueTypes(bool selectFirstWhenGone) {
    auto* combo = Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE);
    // Clearing and refilling would otherwise announce index changes although the user has chosen
    // nothing.
    const QSignalBlocker quiet(combo);
    const DWORD remembered = GetComboSelData(combo);
    combo->clear();
    for (const ComboItem& item : kValueTypes)
        if (item.value != 0 || m_hasDescriptions)
            AddComboItem(combo, item.value, Q(LoadLangString(item.stringId)));
    // CB_ERR marks an empty selection and must not be searched for as if it were a type.
    const int index = remembered == static_cast<DWORD>(CB_ERR) ? -1 : combo->findData(static_cast<uint>(remembered));
    // When the old choice is not in the new list, a changed signal falls back to the first entry,
    // and a mere renewal of the texts leaves the combo unselected.
    combo->setCurrentIndex(index >= 0 ? index : (selectFirstWhenGone ? 0 : -1));
}

void CDialogCANFDTriggerEventDBCSignal::ApplyMultiplexRule() {
    // The multiplexer value is shown for type 1 alone; the other types, and an empty selection,
    // hide it together with its label.
    const bool multiplexed = GetComboSelData(Ctrl<QComboBox>(IDC_SIG_MULTI)) == 1;
    Ctrl<QWidget>(IDC_SIG_MULTI_VALUE)->setVisible(multiplexed);
    Ctrl<QWidget>(IDC_SIG_MULTI_VALUE_LABEL)->setVisible(multiplexed);
}

// Keeps exactly one kind of input enabled: the two bounds for a range, otherwise the tree. An
// empty selection counts as "not a range".
void CDialogCANFDTriggerEventDBCSignal::ApplyValueTypeRule() {
    const bool range = GetComboSelData(Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE)) == 1;
    Ctrl<QWidget>(IDC_SIG_MIN)->setEnabled(range);
    Ctrl<QWidget>(IDC_SIG_MAX)->setEnabled(range);
    m_values->setEnabled(!range);
}

void CDialogCANFDTriggerEventDBCSignal::OnSelectSignal() {
    const auto& pick = GetShellDialogs().selectDbcSignal;
    DbcSelectedSignal selected;
    // Without a registered picker the button does nothing, and a cancelled choice returns before
    // m_cond or a control has changed.
    if (!pick || !pick(this, selected)) return;
    // The details are written here and not in ApplySelection, so another caller of ApplySelection
    // has to set them itself.
    Ctrl<QPlainTextEdit>(IDC_SIG_INFO)->setPlainText(Display(FormatDbcSignalInfo(selected)));
    ApplySelection(selected);
}

// Replaces the signal's part of the condition and redraws the dialog from it. m_cond.Value is not
// touched here; OnOK rebuilds it from the checked items when the listed values are in use.
void CDialogCANFDTriggerEventDBCSignal::ApplySelection(const DbcSelectedSignal& selected) {
    const SIGCODEC_Signal& sig = selected.Signal;
    m_cond.Chn = static_cast<std::uint32_t>(selected.Channel);
    m_cond.Ext = selected.Extended;
    m_cond.StartBit = sig.startBit;
    m_cond.MultiType = sig.muxKind;
    m_cond.MultiValue = sig.muxValue;
    // Channel, message ID and this name together are what ShowCondition later searches the DBC
    // files with.
    m_cond.SignalName = DbcFieldBytes(sig.name);
    m_cond.MsgID = selected.MessageId;
    // The signal's own limits serve as the starting range, which the user can then narrow.
    m_cond.MinValue = sig.minimum;
    m_cond.MaxValue = sig.maximum;
    ShowSignalFields();
    // A signal with value descriptions starts on the listed values, one without on the range (its only choice).
    const bool hasDescs = !selected.ValueDescs.empty();
    FillValueTree(selected);
    // Must come before the type is selected: after a signal without descriptions the list holds
    // just the range, and type 0 has to be put back before it can be chosen.
    FillValueTypes(hasDescs);
    // Selected explicitly because the refill would otherwise keep the previous signal's choice
    // when it is still on offer.
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE), hasDescs ? 0 : 1);
    SelectComboOrFirst(Ctrl<QComboBox>(IDC_SIG_INSIDE), 0);
    ApplyMultiplexRule();
    ApplyValueTypeRule();
}

void CDialogCANFDTriggerEventDBCSignal::OnOK() {
    // A combo without a selection (no signal was ever chosen) keeps the condition's value.
    const DWORD inside = GetComboSelData(Ctrl<QComboBox>(IDC_SIG_INSIDE));
    const DWORD type = GetComboSelData(Ctrl<QComboBox>(IDC_SIG_VALUE_TYPE));
    if (inside != static_cast<DWORD>(CB_ERR)) m_cond.IsOut = static_cast<std::int32_t>(inside);
    if (type != static_cast<DWORD>(CB_ERR)) m_cond.Type = static_cast<std::int32_t>(type);
    // Stores the active kind of input only. A range leaves the earlier Value list in place, and
    // listed values leave the earlier bounds.
    if (m_cond.Type != 0) {
        m_cond.MinValue = plat::ParseDoublePrefix(Ctrl<QLineEdit>(IDC_SIG_MIN)->text().toStdString());
        m_cond.MaxValue = plat::ParseDoublePrefix(Ctrl<QLineEdit>(IDC_SIG_MAX)->text().toStdString());
    } else {
        m_cond.Value.clear();
        for (int i = 0; i < m_values->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = m_values->topLevelItem(i);
            // Values go back in the tree's unsigned form, so a description of -1 is stored as
            // 4294967295, which CheckValues matches again on the next opening.
            if (CCheckTree::IsChecked(item))
                m_cond.Value.push_back(static_cast<double>(item->data(0, Qt::UserRole).toULongLong()));
        }
    }
    accept();
}
