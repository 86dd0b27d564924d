/*
 * Edits one filter rule through three kinds, chosen by radio button: data frames with up to eight
 * criteria, error frames, or both. OnDialogInit copies m_rule into the controls, and
 * ApplyEnableRule then keeps check marks, enabled states and the length list consistent after each
 * relevant click. ReadControls builds a rule from the controls on OK, and m_rule takes it once the
 * check passes. Box positions, criteria bits and the button ids 0 to 2 are shared by these methods
 * and must stay in step.
 */
#include "app/pages/filter/DialogCANFDFilterItem.h"

#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/kit/HexEdit.h"
#include "foundation/Utility.h"
#include "app/kit/KitMessages.h"
#include "app/pages/filter/DialogCANFDFilterItemIds.h"
#include "app/pages/logic/CANFDFilterRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Boxes of criteria bits 0..7 (bit 0 of CAN(FD)-frame rules).
constexpr int kBoxIds[8] = {IDC_RULE_CHN, IDC_RULE_FD, IDC_RULE_EXT, IDC_RULE_RTR,
                            IDC_RULE_LEN, IDC_RULE_ID, IDC_RULE_TIME, IDC_RULE_DATA};

// The item data is the channel index, so a count of 2 gives CAN0 and CAN1 with data 0 and 1, and
// select is matched against that data.
void FillChannels(QComboBox* combo, int count, int select) {
    combo->clear();
    for (int i = 0; i < count; ++i) AddComboItem(combo, static_cast<DWORD>(i), QStringLiteral("CAN%1").arg(i));
    SelectComboByData(combo, static_cast<DWORD>(select));
}

// A combo without a selection reads as 0, the same as its entry with data 0.
int SelectedValue(QComboBox* combo) {
    const DWORD v = GetComboSelData(combo);
    return v == static_cast<DWORD>(CB_ERR) ? 0 : static_cast<int>(v);
}

int SecondsOf(const QTime& t) { return t.hour() * 3600 + t.minute() * 60 + t.second(); }

// QTime wraps at midnight, so 90000 seconds would show as 01:00:00. The clamp turns it into
// 23:59:59 (86399) and a negative value into 00:00:00.
QTime TimeOf(int seconds) { return QTime(0, 0).addSecs(std::clamp(seconds, 0, 86399)); }

QString HexBytes(const std::uint8_t* data, int count) {
    // The stored count is held to the range 0 to kCanFdMaxData before it decides how many bytes
    // are read.
    return QString::fromStdWString(BytesToHexText(data, std::clamp(count, 0, kCanFdMaxData)));
}

}  // namespace

CDialogCANFDFilterItem::CDialogCANFDFilterItem(int channelCount, QWidget* parent)
    : CDialogCANFDFilterItem(channelCount, NewFilterRule(), parent) {}

CDialogCANFDFilterItem::CDialogCANFDFilterItem(int channelCount, const CANFDFilterRule& rule, QWidget* parent)
    : CBaseDlg(IDD_CANFD_FILTER_ITEM, parent), m_channelCount(channelCount), m_rule(rule) {}

void CDialogCANFDFilterItem::BuildDialog() {
    auto* grid = new QGridLayout;
    m_kind = new QButtonGroup(this);
    // The group number becomes the button's id: 0 for data frames, 1 for error frames, 2 for both.
    // OnDialogInit, ApplyEnableRule and ReadControls rely on these numbers.
    const auto radio = [&](int id, int group, int row) {
        auto* r = AddCtrl<QRadioButton>(id);
        m_kind->addButton(r, group);
        grid->addWidget(r, row, 0, 1, 6);
        BindTemplateText(id);
    };
    const auto box = [&](int id, int row, int col = 1) {
        auto* b = AddCtrl<QCheckBox>(id);
        grid->addWidget(b, row, col);
        BindTemplateText(id);
        return b;
    };
    const auto label = [&](int id, int row, int col) {
        grid->addWidget(AddCtrl<QLabel>(id), row, col);
        BindTemplateText(id);
    };
    grid->setColumnMinimumWidth(0, 16);

    radio(IDC_RULE_KIND_CAN, 0, 0);
    const int comboIds[5] = {IDC_RULE_CHN_LIST, IDC_RULE_FD_LIST, IDC_RULE_EXT_LIST, IDC_RULE_RTR_LIST,
                             IDC_RULE_LEN_LIST};
    QComboBox* combos[5];
    // Here i is the criteria bit as well as the index into kBoxIds, and the row is i + 1; bit 4,
    // the length, lands in row 5. The order of comboIds must follow the same bits.
    for (int i = 0; i < 5; ++i) {
        m_box[i] = box(kBoxIds[i], i + 1);
        combos[i] = AddCtrl<QComboBox>(comboIds[i]);
        grid->addWidget(combos[i], i + 1, 3);
    }
    m_chn[0] = combos[0];
    m_fd = combos[1];
    m_ext = combos[2];
    m_rtr = combos[3];
    m_len = combos[4];

    m_box[5] = box(IDC_RULE_ID, 6);
    label(IDC_RULE_BEGIN_ID_LABEL, 6, 2);
    m_beginId = AddCtrl<CHexEdit>(IDC_RULE_BEGIN_ID);
    m_beginId->SetMaxChars();
    grid->addWidget(m_beginId, 6, 3);
    label(IDC_RULE_END_ID_LABEL, 6, 4);
    m_endId = AddCtrl<CHexEdit>(IDC_RULE_END_ID);
    m_endId->SetMaxChars();
    grid->addWidget(m_endId, 6, 5);

    m_box[6] = box(IDC_RULE_TIME, 7);
    label(IDC_RULE_BEGIN_TIME_LABEL, 7, 2);
    m_beginTime = AddCtrl<QTimeEdit>(IDC_RULE_BEGIN_TIME);
    m_beginTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    grid->addWidget(m_beginTime, 7, 3);
    label(IDC_RULE_END_TIME_LABEL, 7, 4);
    m_endTime = AddCtrl<QTimeEdit>(IDC_RULE_END_TIME);
    m_endTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    grid->addWidget(m_endTime, 7, 5);

    m_box[7] = box(IDC_RULE_DATA, 8);
    label(IDC_RULE_FILTER_DATA_LABEL, 8, 2);
    m_filterData = AddCtrl<CCANDataEdit>(IDC_RULE_FILTER_DATA);
    grid->addWidget(m_filterData, 8, 3, 1, 3);
    label(IDC_RULE_MASK_DATA_LABEL, 9, 2);
    m_maskData = AddCtrl<CCANDataEdit>(IDC_RULE_MASK_DATA);
    grid->addWidget(m_maskData, 9, 3, 1, 3);
    // 64 bytes need room: the data edits set the dialog's width.
    const int dataWidth = m_filterData->fontMetrics().horizontalAdvance(QString(47, QLatin1Char('0')));
    m_filterData->setMinimumWidth(dataWidth);
    m_maskData->setMinimumWidth(dataWidth);

    radio(IDC_RULE_KIND_ERR, 1, 10);
    m_errChnBox = box(IDC_RULE_ERR_CHN, 11);
    m_chn[1] = AddCtrl<QComboBox>(IDC_RULE_ERR_CHN_LIST);
    grid->addWidget(m_chn[1], 11, 3);

    radio(IDC_RULE_KIND_BOTH, 2, 12);
    m_bothChnBox = box(IDC_RULE_BOTH_CHN, 13);
    m_chn[2] = AddCtrl<QComboBox>(IDC_RULE_BOTH_CHN_LIST);
    grid->addWidget(m_chn[2], 13, 3);
    grid->setColumnStretch(5, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = AddCtrl<QPushButton>(IDC_RULE_OK);
    auto* cancel = AddCtrl<QPushButton>(IDC_RULE_CANCEL);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    BindTemplateText(IDC_RULE_OK);
    BindTemplateText(IDC_RULE_CANCEL);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CDialogCANFDFilterItem::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_kind, &QButtonGroup::idClicked, this, [this] { ApplyEnableRule(); });
    // The clicked signal isn't raised by setChecked, so ApplyEnableRule can correct the boxes
    // without calling itself.
    for (QCheckBox* b : m_box) connect(b, &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
    connect(m_errChnBox, &QCheckBox::clicked, this, [this] { ApplyEnableRule(); });
    // This signal also fires when the program changes the selection, which is why OnDialogInit
    // blocks it while it fills and sets the combo.
    connect(m_fd, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ApplyEnableRule(); });
}

BOOL CDialogCANFDFilterItem::OnDialogInit() {
    // Bound: a language switch says their items again.
    BindCombo(m_ext, RuleFrameFormatTable(), 0);
    BindCombo(m_rtr, RuleFrameTypeTable(), 0);
    {
        // Filling changes the current index. Unblocked, ApplyEnableRule would run while the other
        // controls don't yet show the rule.
        const QSignalBlocker quiet(m_fd);
        BindCombo(m_fd, RuleProtocolTable(), 0);
    }
    for (QComboBox* c : m_chn) FillChannels(c, m_channelCount, 0);
    m_filterData->SetMaxBytes(kCanFdMaxData);
    m_maskData->SetMaxBytes(kCanFdMaxData);

    if (!Title.empty()) setWindowTitle(QString::fromStdWString(Title));
    // The restriction is applied before the controls are set, so they show the restricted rule.
    if (Restricted) RestrictFilterRule(m_rule);
    const CANFDFilterRule& r = m_rule;
    const auto has = [&](std::uint32_t bit) { return (r.Criteria & bit) != 0; };
    // A rule without the error criterion matches both kinds and gives 2. With the criterion, a
    // nonzero Err gives 1 and zero gives 0. ReadControls writes the same three cases back.
    const int group = has(RuleErr) ? (r.Err ? 1 : 0) : 2;
    m_kind->button(group)->setChecked(true);

    m_box[0]->setChecked(has(RuleChn));
    m_errChnBox->setChecked(has(RuleChn));
    // All three lists start on the rule's channel, so a switch to another kind begins with the
    // same one.
    for (QComboBox* c : m_chn) SelectComboByData(c, static_cast<DWORD>(r.Chn));
    m_bothChnBox->setChecked(true);
    // Starts at 1 because the channel box was set above. Box 5, for example, follows criteria bit
    // 32.
    for (int bit = 1; bit < 8; ++bit) m_box[bit]->setChecked(has(1u << bit));
    {
        const QSignalBlocker quiet(m_fd);
        SelectComboByData(m_fd, static_cast<DWORD>(r.Fd));
    }
    SelectComboByData(m_ext, static_cast<DWORD>(r.Ext));
    SelectComboByData(m_rtr, static_cast<DWORD>(r.Rtr));
    // The shorter choice applies only when the rule asks for protocol 0. If the protocol criterion
    // is off, Fd is ignored and the CAN FD lengths are offered.
    FillLengths(!(has(RuleFd) && r.Fd == 0), r.Len);

    // Identifiers are stored signed. The cast makes a value with the top bit set show as plain hex
    // digits, so -1 reads FFFFFFFF; ReadControls casts back the same way.
    m_beginId->setText(QString::number(static_cast<std::uint32_t>(r.BeginID), 16).toUpper());
    m_endId->setText(QString::number(static_cast<std::uint32_t>(r.EndID), 16).toUpper());
    m_beginTime->setTime(TimeOf(r.BeginTime));
    m_endTime->setTime(TimeOf(r.EndTime));
    m_filterData->setText(HexBytes(r.FilterData, r.FilterDataCount));
    m_maskData->setText(HexBytes(r.MaskData, r.MaskDataCount));
    // Long patterns show from their first byte.
    m_filterData->setCursorPosition(0);
    m_maskData->setCursorPosition(0);
    // Comes last because it derives everything from the controls set above.
    ApplyEnableRule();
    return TRUE;
}

// m_fdLengths records which list is in the combo, so ApplyEnableRule can tell whether a refill is
// needed.
void CDialogCANFDFilterItem::FillLengths(bool canFd, int select) {
    m_fdLengths = canFd;
    m_len->clear();
    for (int n : RuleLengths(canFd)) AddComboItem(m_len, static_cast<DWORD>(n), QString::number(n));
    SelectComboByData(m_len, static_cast<DWORD>(select));
}

// Collects the state of the controls in v, lets ApplyRuleItemRule work on it, and writes the
// result back. Group and boxes are set again from v because the rule may have changed them, and
// the enabled states come from e.
void CDialogCANFDFilterItem::ApplyEnableRule() {
    RuleItemView v;
    // checkedId is -1 when no button is checked; that counts as the data frame kind.
    v.group = m_kind->checkedId() < 0 ? 0 : m_kind->checkedId();
    // The pointers stand in the order of the criteria bits, so one index serves the box, its flag
    // in v and its entry in boxEnables.
    bool* boxes[8] = {&v.chn, &v.fd, &v.ext, &v.rtr, &v.len, &v.id, &v.time, &v.data};
    for (int i = 0; i < 8; ++i) *boxes[i] = m_box[i]->isChecked();
    v.errChn = m_errChnBox->isChecked();
    v.fdValue = SelectedValue(m_fd);
    v.restricted = Restricted != 0;
    const RuleItemEnables e = ApplyRuleItemRule(v);

    if (QAbstractButton* b = m_kind->button(v.group)) b->setChecked(true);
    for (int i = 0; i < 8; ++i) m_box[i]->setChecked(*boxes[i]);
    for (QAbstractButton* b : m_kind->buttons()) b->setEnabled(e.radios);
    const bool boxEnables[8] = {e.chnBox, e.fdBox, e.extBox, e.rtrBox, e.lenBox, e.idBox, e.timeBox, e.dataBox};
    for (int i = 0; i < 8; ++i) m_box[i]->setEnabled(boxEnables[i]);
    m_chn[0]->setEnabled(e.chnList);
    m_fd->setEnabled(e.fdList);
    m_ext->setEnabled(e.extList);
    m_rtr->setEnabled(e.rtrList);
    m_len->setEnabled(e.lenList);
    m_beginId->setEnabled(e.idEdits);
    m_endId->setEnabled(e.idEdits);
    m_beginTime->setEnabled(e.timePickers);
    m_endTime->setEnabled(e.timePickers);
    m_filterData->setEnabled(e.dataEdits);
    m_maskData->setEnabled(e.dataEdits);
    m_errChnBox->setEnabled(e.errChnBox);
    m_chn[1]->setEnabled(e.errChnList);
    // Kind 2 has no channel-independent form here: its box stays ticked and locked, and
    // ReadControls sets the channel criterion for it without asking the box.
    m_bothChnBox->setChecked(true);
    m_bothChnBox->setEnabled(false);
    m_chn[2]->setEnabled(e.bothChnList);
    // Refilled only when the kind of list changes. The argument reads the selected length before
    // FillLengths clears the combo, so ReselectRuleLength still gets the old choice.
    if (e.fdLengths != m_fdLengths) FillLengths(e.fdLengths, ReselectRuleLength(e.fdLengths, SelectedValue(m_len)));
}

CANFDFilterRule CDialogCANFDFilterItem::ReadControls() const {
    // Starting from m_rule keeps the fields that the chosen kind doesn't touch. Switching a rule
    // to error frames changes Err, Chn and their criteria bits, while identifiers, times and data
    // stay as they were.
    CANFDFilterRule r = m_rule;
    const auto setBit = [&](std::uint32_t bit, bool on) { r.Criteria = on ? (r.Criteria | bit) : (r.Criteria & ~bit); };
    switch (m_kind->checkedId()) {
        case 1:
            setBit(RuleErr, true);
            r.Err = 1;
            setBit(RuleChn, m_errChnBox->isChecked());
            r.Chn = SelectedValue(m_chn[1]);
            return r;
        case 2:
            // Both kinds means no error criterion at all, so its bit is cleared and Err becomes
            // -1.
            setBit(RuleErr, false);
            r.Err = -1;
            setBit(RuleChn, true);
            r.Chn = SelectedValue(m_chn[2]);
            return r;
        default: break;
    }
    setBit(RuleErr, true);
    r.Err = 0;
    // Every value is read, ticked or not: a box switched off later keeps what was set.
    for (int bit = 0; bit < 8; ++bit) setBit(1u << bit, m_box[bit]->isChecked());
    r.Chn = SelectedValue(m_chn[0]);
    r.Fd = SelectedValue(m_fd);
    r.Ext = SelectedValue(m_ext);
    r.Rtr = SelectedValue(m_rtr);
    r.Len = SelectedValue(m_len);
    r.BeginID = static_cast<std::int32_t>(ReadHex32(m_beginId->text().toStdWString()));
    r.EndID = static_cast<std::int32_t>(ReadHex32(m_endId->text().toStdWString()));
    r.BeginTime = SecondsOf(m_beginTime->time());
    r.EndTime = SecondsOf(m_endTime->time());
    int count = 0;
    // kCanFdMaxData limits the read to the same size the edits were given in OnDialogInit.
    m_filterData->GetData(r.FilterData, &count, kCanFdMaxData);
    r.FilterDataCount = count;
    count = 0;
    m_maskData->GetData(r.MaskData, &count, kCanFdMaxData);
    r.MaskDataCount = count;
    return r;
}

void CDialogCANFDFilterItem::OnOk() {
    const CANFDFilterRule r = ReadControls();
    // The check runs on the local rule. On failure the dialog stays open with the user's input,
    // and m_rule keeps its earlier content.
    if (const UINT id = CheckFilterRule(r)) {
        ShowNoticeMessage(this, FilterRuleMessage(id, r));
        return;
    }
    m_rule = r;
    accept();
}
