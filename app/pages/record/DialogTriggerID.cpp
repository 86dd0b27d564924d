/*
 * Edits one trigger condition in a modal dialog, either a CAN frame ID with optional data bytes or
 * an edge on a digital input. Both dialogs keep the condition in m_cond: BuildDialog creates the
 * controls, OnDialogInit fills them from m_cond, and OnOk writes the choices back. The frame
 * dialog reads Offers, ChannelChoice and DataFields during OnDialogInit, so they must be set
 * before it runs. Its length, compare and hex controls then decide which edits are enabled and how
 * the IDs are read.
 */
#include "app/pages/record/DialogTriggerID.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/HexEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MaskEdit.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/record/DataByteEditor.h"
#include "app/pages/record/DialogTriggerIDIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values are stored in the condition's IdS, so they must stay 0 for rising and 1 for falling.
constexpr ComboItem kEdges[] = {{0, IDS_EDGE_RISING}, {1, IDS_EDGE_FALLING}};
constexpr int kMaxDataBytes = 8;

// Optional mask characters, so that a short ID needs no leading zeros.
const QString kHexMask = QStringLiteral("hhhhhhhh");
// Ten digits hold the largest 32-bit value, 4294967295, just as eight hex digits hold FFFFFFFF.
const QString kDecMask = QStringLiteral("9999999999");
const QChar kBlank = QLatin1Char('_');

// A new condition starts with the full 8 data bytes, so the data edits are open at first if the
// dialog offers data fields.
CanIdCondition NewFrameIdCondition() {
    CanIdCondition c;
    c.Type = CondFrameId;
    c.DataLen = kMaxDataBytes;
    return c;
}

std::wstring Masked(const CMaskEdit* edit) { return edit->MaskedText().toStdWString(); }

// The opener's title stays over the template's caption in every language.
void KeepTitle(QWidget* dlg, const std::wstring& title) {
    // An empty title leaves the template's caption in place.
    if (!title.empty()) dlg->setWindowTitle(QString::fromStdWString(title));
}

}  // namespace

// Frame-ID condition ---------------------------------------------------------------------------

CDialogTriggerID::CDialogTriggerID(const std::wstring& title, int channelCount, QWidget* parent)
    : CDialogTriggerID(NewFrameIdCondition(), title, channelCount, parent) {}

CDialogTriggerID::CDialogTriggerID(const CanIdCondition& condition, const std::wstring& title, int channelCount,
                                   QWidget* parent)
    : CBaseDlg(IDD_TRIGGER_ID, parent), m_cond(condition), m_title(title), m_channelCount(channelCount) {}

// Only creates, lays out and connects the controls. Whatever depends on the condition or on the
// opener's settings waits for OnDialogInit.
void CDialogTriggerID::BuildDialog() {
    auto* grid = new QGridLayout;
    const auto label = [&](int id, int row, int col) {
        grid->addWidget(AddCtrl<QLabel>(id), row, col);
        BindTemplateText(id);
    };
    label(IDC_TID_CHANNEL_LABEL, 0, 0);
    m_channel = AddCtrl<QComboBox>(IDC_TID_CHANNEL);
    grid->addWidget(m_channel, 0, 1, 1, 2);
    label(IDC_TID_FORMAT_LABEL, 0, 3);
    m_format = AddCtrl<QComboBox>(IDC_TID_FORMAT);
    grid->addWidget(m_format, 0, 4, 1, 2);

    label(IDC_TID_COMPARE_LABEL, 1, 0);
    m_compare = AddCtrl<QComboBox>(IDC_TID_COMPARE);
    m_compare->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    grid->addWidget(m_compare, 1, 1, 1, 2);
    m_hex = AddCtrl<QCheckBox>(IDC_TID_HEX);
    BindTemplateText(IDC_TID_HEX);
    grid->addWidget(m_hex, 1, 3, 1, 3);

    // "0x" stays right before its edit.
    const auto idEdit = [&](int labelId, int prefixId, int editId, int col) {
        label(labelId, 2, col);
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(AddCtrl<QLabel>(prefixId));
        BindTemplateText(prefixId);
        auto* edit = AddCtrl<CMaskEdit>(editId);
        row->addWidget(edit, 1);
        grid->addLayout(row, 2, col + 1, 1, 2);
        return edit;
    };
    m_start = idEdit(IDC_TID_START_LABEL, IDC_TID_START_0X, IDC_TID_START, 0);
    m_end = idEdit(IDC_TID_END_LABEL, IDC_TID_END_0X, IDC_TID_END, 3);
    // Twelve digits of width leave room for the ten of a decimal ID, so toggling the base needs no
    // new layout.
    const int idWidth = m_start->fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0')));
    m_start->setMinimumWidth(idWidth);
    m_end->setMinimumWidth(idWidth);

    label(IDC_TID_LENGTH_LABEL, 3, 0);
    m_length = AddCtrl<QComboBox>(IDC_TID_LENGTH);
    // The value -1 becomes 0xFFFFFFFF as a DWORD, the same as CB_ERR. That is why SelectedLength
    // goes by the index, and why these items must stay in order without gaps.
    for (int len = -1; len <= kMaxDataBytes; ++len) AddComboItem(m_length, static_cast<DWORD>(len), QString::number(len));
    grid->addWidget(m_length, 3, 1, 1, 2);

    label(IDC_TID_CODE_LABEL, 4, 0);
    m_code = AddCtrl<CCANDataEdit>(IDC_TID_CODE);
    grid->addWidget(m_code, 4, 1, 1, 4);
    auto* editBytes = AddCtrl<QPushButton>(IDC_TID_EDIT_BYTES);
    BindTemplateText(IDC_TID_EDIT_BYTES);
    grid->addWidget(editBytes, 4, 5);
    label(IDC_TID_MASK_LABEL, 5, 0);
    m_mask = AddCtrl<CCANDataEdit>(IDC_TID_MASK);
    grid->addWidget(m_mask, 5, 1, 1, 4);
    const int dataWidth = m_code->fontMetrics().horizontalAdvance(QString(26, QLatin1Char('0')));
    m_code->setMinimumWidth(dataWidth);
    m_mask->setMinimumWidth(dataWidth);

    auto* note = AddCtrl<QLabel>(IDC_TID_NOTE);
    note->setWordWrap(true);
    BindTemplateText(IDC_TID_NOTE);
    grid->addWidget(note, 6, 0, 1, 6);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(AddOkCancelRow(*this, [this] { OnOk(); }));

    BindCombo(m_format, FrameFormatOptions(), 0);
    // The compare items are chosen at run time from Offers, so a language change has to retext
    // them from m_compares rather than from a fixed table as for the format.
    BindRetext(m_compare, [this] { RetextComboFromTable(m_compare, m_compares); });

    // The signals activated and clicked come only from the user, not from setCurrentIndex or
    // setChecked. OnDialogInit can therefore set the controls without starting a conversion, but
    // has to call both Apply rules itself.
    connect(m_compare, qOverload<int>(&QComboBox::activated), this, [this] { ApplyCompareRule(); });
    connect(m_length, qOverload<int>(&QComboBox::activated), this, [this] { ApplyLengthRule(); });
    connect(m_hex, &QCheckBox::clicked, this, [this] { OnHexToggled(); });
    connect(editBytes, &QPushButton::clicked, this, [this] { OnEditBytes(); });
}

void CDialogTriggerID::UpdateLanguage() {
    // The base class goes first, since its retexting would otherwise put the template's caption
    // over the opener's title.
    CBaseDlg::UpdateLanguage();
    KeepTitle(this, m_title);
}

BOOL CDialogTriggerID::OnDialogInit() {
    KeepTitle(this, m_title);

    // Operator op has the string 451 + op, so operator 3 shows string 454. Leaving out operators
    // makes row and operator differ: with only 0 and 3 offered, row 1 is operator 3. OnOk
    // therefore reads the item's value here, not its index.
    m_compares.clear();
    for (int op = 0; op < 8; ++op)
        if (Offers[static_cast<size_t>(op)]) m_compares.push_back({static_cast<DWORD>(op), 451u + static_cast<UINT>(op)});
    FillComboFromTable(m_compare, m_compares, static_cast<DWORD>(m_cond.Op));

    m_channel->clear();
    for (int ch = 0; ch < m_channelCount; ++ch) AddComboItem(m_channel, static_cast<DWORD>(ch), QStringLiteral("CAN%1").arg(ch));
    SelectComboByData(m_channel, static_cast<DWORD>(m_cond.Chnl));
    m_channel->setEnabled(ChannelChoice);
    SelectComboByData(m_format, static_cast<DWORD>(m_cond.Ext ? 1 : 0));

    // Each run starts in hex, whatever base the last one ended in. The masks are set before the ID
    // texts below, which are written in hex.
    m_hex->setChecked(true);
    m_start->SetMask(kHexMask, kBlank);
    m_end->SetMask(kHexMask, kBlank);

    // Without data fields the length shows 8 and is disabled, while the condition's own DataLen
    // stays as it was.
    SelectComboByData(m_length, static_cast<DWORD>(DataFields ? m_cond.DataLen : kMaxDataBytes));
    for (int id : {IDC_TID_LENGTH, IDC_TID_LENGTH_LABEL, IDC_TID_CODE_LABEL, IDC_TID_MASK_LABEL})
        Ctrl<QWidget>(id)->setEnabled(DataFields);
    // The limit is opened to 8 bytes before the texts go in, and ApplyLengthRule then narrows it
    // to the selected length. A limit left from a shorter length could otherwise stand in the way
    // of the new text.
    m_code->SetMaxBytes(kMaxDataBytes);
    m_mask->SetMaxBytes(kMaxDataBytes);
    m_code->setText(DataFields ? QString::fromStdWString(DataWordToText(m_cond.DataFilter, m_cond.DataLen)) : QString());
    m_mask->setText(DataFields ? QString::fromStdWString(DataWordToText(m_cond.DataMask, m_cond.DataLen)) : QString());
    ApplyLengthRule();
    ApplyCompareRule();

    // OnHexToggled hides the prefixes for decimal, so they are shown again to match the hex start.
    for (int id : {IDC_TID_START_0X, IDC_TID_END_0X}) Ctrl<QWidget>(id)->setVisible(true);
    // The IDs are written without leading zeros, so 0x1AB appears as 1AB.
    m_start->setText(QString::number(static_cast<std::uint32_t>(m_cond.IdS), 16).toUpper());
    m_end->setText(QString::number(static_cast<std::uint32_t>(m_cond.IdL), 16).toUpper());
    return TRUE;
}

// Index 0 gives -1, index 9 gives 8, and no selection counts as 0.
int CDialogTriggerID::SelectedLength() const {
    // The items are -1 .. 8 in order (the data of -1 would read as "no selection").
    return m_length->currentIndex() < 0 ? 0 : m_length->currentIndex() - 1;
}

// Lengths -1 and 0 both mean no data bytes to edit: the texts are cleared and the edits and the
// byte button disabled. A shorter positive length only lowers the limit of the two edits. Without
// data fields they stay disabled at any length.
void CDialogTriggerID::ApplyLengthRule() {
    const int len = SelectedLength();
    if (len <= 0) {
        m_code->clear();
        m_mask->clear();
    } else {
        m_code->SetMaxBytes(len);
        m_mask->SetMaxBytes(len);
    }
    const bool on = DataFields && len > 0;
    for (int id : {IDC_TID_EDIT_BYTES, IDC_TID_CODE, IDC_TID_MASK}) Ctrl<QWidget>(id)->setEnabled(on);
}

void CDialogTriggerID::ApplyCompareRule() {
    const int op = SelectedComboValue(m_compare);
    // Only the two range operators use the end ID. For the others its text stays in the disabled
    // edit, and OnOk still parses it into IdL.
    m_end->setEnabled(op == CmpInRange || op == CmpOutOfRange);
}

void CDialogTriggerID::OnHexToggled() {
    // The box already has its new state when clicked arrives, so the texts are still in the other
    // base. Both are read and converted before SetMask, because the new mask would no longer fit
    // them: hex 1A, for instance, has no place in a decimal mask.
    const bool toHex = m_hex->isChecked();
    const std::wstring start = ToggleIdText(Masked(m_start), toHex);
    const std::wstring end = ToggleIdText(Masked(m_end), toHex);
    m_start->SetMask(toHex ? kHexMask : kDecMask, kBlank);
    m_end->SetMask(toHex ? kHexMask : kDecMask, kBlank);
    for (int id : {IDC_TID_START_0X, IDC_TID_END_0X}) Ctrl<QWidget>(id)->setVisible(toHex);
    m_start->setText(QString::fromStdWString(start));
    m_end->setText(QString::fromStdWString(end));
}

// Uses the selected length as the row count, so the byte rows match what OnOk will store.
void CDialogTriggerID::OnEditBytes() { EditDataByteTexts(this, SelectedLength(), m_code, m_mask); }

void CDialogTriggerID::OnOk() {
    // Works on a copy, so a refused input leaves m_cond unchanged and the dialog open for
    // correction.
    CanIdCondition c = m_cond;
    c.Type = CondFrameId;
    c.Op = SelectedComboValue(m_compare);
    const bool hex = m_hex->isChecked();
    ParseMaskedId(Masked(m_start), hex, &c.IdS);
    ParseMaskedId(Masked(m_end), hex, &c.IdL);
    // Format and channel items are numbered from 0 in order, so the index is the value. An empty
    // selection, -1, is stored as 0.
    c.Ext = std::max(m_format->currentIndex(), 0);
    c.Chnl = std::max(m_channel->currentIndex(), 0);
    // A result of 0 means accepted; another value selects the message. The check runs before the
    // data fields are read, so at this point the copy still has the data length, code and mask the
    // dialog was opened with.
    if (const UINT refused = CheckIdCondition(c)) {
        ShowPlainMessage(this, IdCheckMessage(refused));
        return;
    }
    // When data fields are not offered, the length, code and mask of the opened condition are kept
    // instead of being replaced by the blank edits.
    if (DataFields) {
        c.DataLen = SelectedLength();
        TextToDataWord(m_code->text().toStdWString(), c.DataLen, &c.DataFilter);
        TextToDataWord(m_mask->text().toStdWString(), c.DataLen, &c.DataMask);
    }
    m_cond = c;
    accept();
}

// Digital-input condition ---------------------------------------------------------------------

CDialogTriggerDI::CDialogTriggerDI(const std::wstring& title, int diCount, QWidget* parent)
    : CDialogTriggerDI([] {
          CanIdCondition c;
          c.Type = CondDigitalInput;
          return c;
      }(), title, diCount, parent) {}

CDialogTriggerDI::CDialogTriggerDI(const CanIdCondition& condition, const std::wstring& title, int diCount,
                                   QWidget* parent)
    : CBaseDlg(IDD_TRIGGER_DI, parent), m_cond(condition), m_title(title), m_diCount(diCount) {}

// This dialog binds its texts in one loop at the end; the controls must exist before that.
void CDialogTriggerDI::BuildDialog() {
    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_TDI_CHANNEL_LABEL), 0, 0);
    m_channel = AddCtrl<QComboBox>(IDC_TDI_CHANNEL);
    grid->addWidget(m_channel, 0, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_TDI_EDGE_LABEL), 1, 0);
    m_edge = AddCtrl<QComboBox>(IDC_TDI_EDGE);
    grid->addWidget(m_edge, 1, 1);
    auto* note = AddCtrl<QLabel>(IDC_TDI_NOTE);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    for (int id : {IDC_TDI_CHANNEL_LABEL, IDC_TDI_EDGE_LABEL, IDC_TDI_NOTE}) BindTemplateText(id);
    BindCombo(m_edge, kEdges, 0);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(AddOkCancelRow(*this, [this] { OnOk(); }));
}

void CDialogTriggerDI::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    KeepTitle(this, m_title);
}

// A digital-input condition reuses the frame fields: Op holds the input number and IdS the edge.
// DI2 on a falling edge is Op 2 with IdS 1.
BOOL CDialogTriggerDI::OnDialogInit() {
    KeepTitle(this, m_title);
    m_channel->clear();
    for (int i = 0; i < m_diCount; ++i) AddComboItem(m_channel, static_cast<DWORD>(i), QStringLiteral("DI%1").arg(i));
    SelectComboByData(m_channel, static_cast<DWORD>(m_cond.Op));
    m_channel->setEnabled(ChannelChoice);
    SelectComboByData(m_edge, static_cast<DWORD>(m_cond.IdS));
    return TRUE;
}

// There is no combination to refuse, so m_cond is written directly. With no inputs to choose from,
// Op becomes 0.
void CDialogTriggerDI::OnOk() {
    m_cond.Type = CondDigitalInput;
    m_cond.Op = SelectedComboValue(m_channel);
    m_cond.IdS = SelectedComboValue(m_edge);
    accept();
}
