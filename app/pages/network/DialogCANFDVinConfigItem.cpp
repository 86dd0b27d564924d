/*
 * Edits one VIN request target in a copy, m_target, which the caller fetches after OK. Opening
 * fills the combos and then shows the target; OK checks both addresses against the chosen frame
 * format, reads the controls back and closes. The frame format also decides which hint stands
 * beside the addresses, so the hints are refreshed whenever it changes.
 */
#include "app/pages/network/DialogCANFDVinConfigItem.h"

#include "app/shell/settings/ResourceText.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/KitMessages.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/logic/FdSendRules.h"
#include "app/config/DeviceModelInfo.h"
#include "app/pages/network/CANFDDeviceInfoIds.h"
#include "app/pages/network/HexText.h"
#include "app/pages/network/NetFormRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// This dialog's own list: its extended frame reads "拓展帧", where the other
// pages say "扩展帧" (string 450).
constexpr ComboItem kFrameTypes[] = {{0, 449}, {1, IDS_VIN_EXTENDED_FRAME}};

}  // namespace

CDialogCANFDVinConfigItem::CDialogCANFDVinConfigItem(const VinRequestTarget& target, QWidget* parent)
    : CBaseDlg(IDD_VIN_TARGET_DLG, parent), m_target(target) {}

void CDialogCANFDVinConfigItem::BuildDialog() {
    auto label = [this](int id, QWidget* parent) { return AddRowLabel(*this, id, 0, parent); };
    auto* group = AddCtrl<QGroupBox>(IDC_VIN_GROUP);
    BindTemplateText(IDC_VIN_GROUP);
    auto* form = new QFormLayout(group);
    auto* enable = AddCtrl<QCheckBox>(IDC_VIN_ENABLE, group);
    BindTemplateText(IDC_VIN_ENABLE);
    form->addRow(enable);
    form->addRow(label(IDC_VIN_CHANNEL_LABEL, group), AddCtrl<QComboBox>(IDC_VIN_CHANNEL, group));
    // Builds one hexadecimal row; a hintId of 0 means no hint. 8 digits cover a 32-bit address and
    // 4 the 16-bit data identifier, so the text can't outgrow its field. Being within 8 digits
    // doesn't yet make an address valid; AddressesFit decides that.
    auto hexRow = [&](int labelId, int editId, int hintId, int digits) {
        auto* edit = AddCtrl<CASCIIEdit>(editId, group);
        // Upper case, and never more digits than the field has.
        AttachTextRule(edit, [digits](const QString& t) { return t.toUpper().left(digits); }, TextRuleCaret::Keep);
        if (!hintId) {
            form->addRow(label(labelId, group), edit);
            return;
        }
        form->addRow(label(labelId, group), FieldWithTail(edit, AddCtrl<QLabel>(hintId, group)));
    };
    hexRow(IDC_VIN_REQUEST_LABEL, IDC_VIN_REQUEST, IDC_VIN_REQUEST_HINT, 8);
    hexRow(IDC_VIN_RESPONSE_LABEL, IDC_VIN_RESPONSE, IDC_VIN_RESPONSE_HINT, 8);
    hexRow(IDC_VIN_DID_LABEL, IDC_VIN_DID, 0, 4);
    auto* frame = new QHBoxLayout;
    for (int id : {IDC_VIN_FD, IDC_VIN_EXT}) {
        auto* combo = AddCtrl<QComboBox>(id, group);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        frame->addWidget(combo, 1);
    }
    form->addRow(label(IDC_VIN_FD_LABEL, group), frame);
    // The hint text depends on the frame format as well as the language, so it is set through
    // ShowAddressHints and not bound to one fixed text.
    BindRetext(group, [this] { ShowAddressHints(); });
    connect(Ctrl<QComboBox>(IDC_VIN_EXT), qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowAddressHints(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    layout->addLayout(AddOkCancelRow(*this, [this] {
        // The check comes before ReadTarget, so a refused address leaves m_target untouched and
        // the dialog open.
        if (!AddressesFit()) return;
        ReadTarget();
        accept();
    }));
}

BOOL CDialogCANFDVinConfigItem::OnDialogInit() {
    SetTarget();
    return TRUE;
}

// The channel count follows the current device's model. With 2 channels offered and a stored
// channel 5, the list reads CAN0, CAN1, CAN5. Each entry carries its channel number as data,
// because position and number differ for such an extra entry.
void CDialogCANFDVinConfigItem::FillCombos() {
    auto* channel = Ctrl<QComboBox>(IDC_VIN_CHANNEL);
    channel->clear();
    const int offered = GetModelTraits(GetDeviceMgr()->GetCurDevice().Model).VinChannels;
    for (int i = 0; i < offered; ++i) AddComboItem(channel, static_cast<DWORD>(i), QStringLiteral("CAN%1").arg(i));
    // A stored channel beyond the list (a target made for another model) is
    // shown as it is, never as no channel: OK keeps it unless another is chosen.
    if (m_target.Chn >= offered)
        AddComboItem(channel, static_cast<DWORD>(m_target.Chn), QStringLiteral("CAN%1").arg(m_target.Chn));
    auto* fd = Ctrl<QComboBox>(IDC_VIN_FD);
    fd->clear();
    AddComboItem(fd, 0, QStringLiteral("CAN"));
    AddComboItem(fd, 1, QStringLiteral("CANFD"));
    BindCombo(IDC_VIN_EXT, kFrameTypes, 0);
}

void CDialogCANFDVinConfigItem::SetTarget() {
    // The lists must exist before anything is selected below; an index set on an empty combo has
    // no effect.
    FillCombos();
    Ctrl<QCheckBox>(IDC_VIN_ENABLE)->setChecked(m_target.Enable != 0);
    auto* channel = Ctrl<QComboBox>(IDC_VIN_CHANNEL);
    // A negative stored channel (no CAN channel at all) shows no selection; OK then keeps it.
    channel->setCurrentIndex(m_target.Chn >= 0 ? channel->findData(static_cast<DWORD>(m_target.Chn)) : -1);
    Ctrl<QLineEdit>(IDC_VIN_REQUEST)->setText(HexText(m_target.PhyAddr, 8));
    Ctrl<QLineEdit>(IDC_VIN_RESPONSE)->setText(HexText(m_target.RespAddr, 8));
    Ctrl<QLineEdit>(IDC_VIN_DID)->setText(HexText(m_target.DID, 4));
    Ctrl<QComboBox>(IDC_VIN_EXT)->setCurrentIndex(m_target.Ext ? 1 : 0);
    Ctrl<QComboBox>(IDC_VIN_FD)->setCurrentIndex(m_target.FD ? 1 : 0);
    // Needed even though the frame combo has a change handler: no signal is sent when the index
    // set above is the one already current.
    ShowAddressHints();
}

// CAN identifiers have 11 bits in standard frames (up to 7FF) and 29 in extended ones (up to
// 1FFFFFFF), so 18DA10F1 suits only an extended frame. CheckFdMsgId returns 0 for a fitting
// address, otherwise the message to show. The request is checked first, and the first refusal ends
// the loop with that edit focused and its text selected, ready to be retyped.
bool CDialogCANFDVinConfigItem::AddressesFit() {
    const bool ext = Ctrl<QComboBox>(IDC_VIN_EXT)->currentIndex() == 1;
    for (int id : {IDC_VIN_REQUEST, IDC_VIN_RESPONSE}) {
        auto* edit = Ctrl<QLineEdit>(id);
        if (const UINT refused = CheckFdMsgId(ReadHexPrefix(edit->text()), ext)) {
            ShowNoticeMessageById(this, refused);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    return true;
}

void CDialogCANFDVinConfigItem::ShowAddressHints() {
    const bool ext = Ctrl<QComboBox>(IDC_VIN_EXT)->currentIndex() == 1;
    for (int id : {IDC_VIN_REQUEST_HINT, IDC_VIN_RESPONSE_HINT}) {
        // The extended hint is the label's own template text; the standard one has a separate
        // string.
        const UINT text = ext ? ResTextId(IDD_VIN_TARGET_DLG, id) : IDS_VIN_STANDARD_HINT;
        Ctrl<QLabel>(id)->setText(QString::fromStdWString(LoadLangString(text)));
    }
}

// Called only once AddressesFit has passed. The flags are stored as plain 0 or 1, so any other
// nonzero value in the stored target becomes 1 here.
void CDialogCANFDVinConfigItem::ReadTarget() {
    m_target.Enable = Ctrl<QCheckBox>(IDC_VIN_ENABLE)->isChecked() ? 1 : 0;
    // Without a selection the stored channel is kept; this is how a negative channel survives OK.
    if (auto* channel = Ctrl<QComboBox>(IDC_VIN_CHANNEL); channel->currentIndex() >= 0)
        m_target.Chn = static_cast<std::int32_t>(GetComboSelData(channel));
    m_target.PhyAddr = ReadHexPrefix(Ctrl<QLineEdit>(IDC_VIN_REQUEST)->text());
    m_target.RespAddr = ReadHexPrefix(Ctrl<QLineEdit>(IDC_VIN_RESPONSE)->text());
    m_target.DID = static_cast<std::uint16_t>(ReadHexPrefix(Ctrl<QLineEdit>(IDC_VIN_DID)->text()) & 0xFFFF);
    m_target.Ext = Ctrl<QComboBox>(IDC_VIN_EXT)->currentIndex() == 1 ? 1 : 0;
    m_target.FD = Ctrl<QComboBox>(IDC_VIN_FD)->currentIndex() == 1 ? 1 : 0;
}
