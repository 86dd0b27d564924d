/*
 * Builds and runs a page that edits identifier ranges channel by channel. The ranges live in
 * m_slots, one list per channel, and the editor points at the list of the channel chosen in the
 * box. Adding reads the mode and the two hex edits, checks them and yields a range for that list.
 * A derived page calls TakeModelChannels to fill the channel box and then ShowChannel to attach
 * the editor.
 */
#include "app/pages/filter/IdRangeFilterPage.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/HexEdit.h"
#include "app/kit/KitMessages.h"
#include "app/pages/filter/IdRangeFilterIds.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr ReportColumn kIdRangeFilterColumns[] = {
    {IDS_RANGE_COL_INDEX, 60}, {IDS_RANGE_COL_KIND, 120}, {IDS_RANGE_COL_FIRST, 80}, {IDS_RANGE_COL_LAST, 80}};

}  // namespace

CIdRangeFilterPage::CIdRangeFilterPage(int pageId, int templateId, bool network, QWidget* parent)
    : CFormPage(pageId, templateId, parent) {
    auto* top = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    head->addWidget(AddCtrl<QCheckBox>(IDC_RANGE_ENABLE));
    head->addSpacing(24);
    head->addWidget(AddCtrl<QLabel>(IDC_RANGE_CHANNEL_LABEL));
    auto* channel = AddCtrl<QComboBox>(IDC_RANGE_CHANNEL);
    channel->setMinimumContentsLength(6);
    head->addWidget(channel);
    // The list-mode label and box exist on the network page alone, so later code must check for
    // them before use.
    if (network) {
        head->addSpacing(24);
        head->addWidget(AddCtrl<QLabel>(IDC_RANGE_LISTMODE_LABEL));
        head->addWidget(AddCtrl<QComboBox>(IDC_RANGE_LISTMODE));
    }
    head->addStretch(1);
    top->addLayout(head);

    auto* list = AddCtrl<CReportList>(IDC_RANGE_LIST);
    list->SetColumns(kIdRangeFilterColumns);
    top->addWidget(list, 1);

    auto* edits = new QGridLayout;
    edits->addWidget(AddCtrl<QLabel>(IDC_RANGE_MODE_LABEL), 0, 0);
    edits->addWidget(AddCtrl<QComboBox>(IDC_RANGE_MODE), 0, 1);
    edits->addWidget(AddCtrl<QLabel>(IDC_RANGE_FIRST_LABEL), 0, 2);
    auto* first = AddCtrl<CHexEdit>(IDC_RANGE_FIRST);
    first->SetMaxChars();
    edits->addWidget(first, 0, 3);
    edits->addWidget(AddCtrl<QLabel>(IDC_RANGE_LAST_LABEL), 0, 4);
    auto* last = AddCtrl<CHexEdit>(IDC_RANGE_LAST);
    last->SetMaxChars();
    edits->addWidget(last, 0, 5);
    edits->setColumnStretch(3, 1);
    edits->setColumnStretch(5, 1);
    top->addLayout(edits);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int id : {IDC_RANGE_ADD, IDC_RANGE_DELETE, IDC_RANGE_CLEAR}) buttons->addWidget(AddCtrl<QPushButton>(id));
    top->addLayout(buttons);
    if (!network) {
        auto* note = AddCtrl<QLabel>(IDC_RANGE_KB0_NOTE);
        note->setWordWrap(true);
        top->addWidget(note);
        BindText(note, IDS_RANGE_KB0_NOTE);
    }

    const std::pair<int, UINT> texts[] = {
        {IDC_RANGE_CHANNEL_LABEL, IDS_RANGE_CHANNEL}, {IDC_RANGE_MODE_LABEL, IDS_RANGE_MODE},
        {IDC_RANGE_FIRST_LABEL, IDS_RANGE_FIRST},     {IDC_RANGE_LAST_LABEL, IDS_RANGE_LAST},
        {IDC_RANGE_ADD, IDS_RANGE_ADD},               {IDC_RANGE_DELETE, IDS_RANGE_DELETE},
        {IDC_RANGE_CLEAR, IDS_RANGE_CLEAR},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    BindCombo(IDC_RANGE_MODE, RangeIdModeTable(), 0);
    first->setText(QStringLiteral("0"));
    last->setText(QStringLiteral("0"));

    m_editor.Attach(*this, list,
                    [](const CanIdRange& r) {
                        const RangeRowTexts t = MakeRangeRowTexts(r);
                        return QStringList{QString::fromStdWString(t.kind), QString::fromStdWString(t.first),
                                           QString::fromStdWString(t.last)};
                    },
                    {.firstNumber = 1});
    // The new item comes straight from the edits rather than from a dialog; an empty result means
    // the input was refused.
    m_editor.SetNewItem([this] { return RangeFromEdits(); });
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    connect(Ctrl<QPushButton>(IDC_RANGE_ADD), &QPushButton::clicked, this, [this] { m_editor.Add(); });
    connect(Ctrl<QPushButton>(IDC_RANGE_DELETE), &QPushButton::clicked, this, [this] { m_editor.Delete(); });
    connect(Ctrl<QPushButton>(IDC_RANGE_CLEAR), &QPushButton::clicked, this, &CIdRangeFilterPage::OnClear);
    // ShowChannel is virtual and is called through a lambda, so a derived page's version runs when
    // the user changes the channel.
    connect(channel, qOverload<int>(&QComboBox::activated), this, [this] { ShowChannel(); });
    connect(Ctrl<QComboBox>(IDC_RANGE_MODE), qOverload<int>(&QComboBox::activated), this,
            [this] { OnModeChanged(); });
    // Selecting a mode by code does not emit activated, so the last edit's enabled state is set
    // here once by hand.
    OnModeChanged();
}

void CIdRangeFilterPage::BindSwitchTexts() {
    BindText(IDC_RANGE_ENABLE, IDS_RANGE_ENABLE);
    if (GetDlgItem(IDC_RANGE_LISTMODE_LABEL)) BindText(IDC_RANGE_LISTMODE_LABEL, IDS_RANGE_LISTMODE);
}

// Returns -1 when nothing is selected, which callers must handle before using the result as a slot
// index.
int CIdRangeFilterPage::SelectedChannel() const {
    const DWORD v = GetComboSelData(Ctrl<QComboBox>(IDC_RANGE_CHANNEL));
    return v == static_cast<DWORD>(CB_ERR) ? -1 : static_cast<int>(v);
}

void CIdRangeFilterPage::TakeModelChannels() {
    const int type = CDeviceCfgMgr::GetInstance()->GetCurrent();
    m_slots.SetType(type);
    const DeviceModelRow* row = ModelRowOf(type);
    // An unknown model leaves the channel count and the box as they were, although the slots
    // already have the new type.
    if (!row) return;
    // The clamp keeps the count within the available slots: a negative count becomes 0, and one
    // above kRangeSlotCount is cut to it.
    m_slots.SetChannelCount(std::clamp(row->CanCount, 0, kRangeSlotCount));
    auto* channel = Ctrl<QComboBox>(IDC_RANGE_CHANNEL);
    channel->clear();
    for (int i = 0; i < m_slots.ChannelCount(); ++i)
        AddComboItem(channel, static_cast<DWORD>(i), QStringLiteral("CAN%1").arg(i));
    // Selecting by code does not trigger the activated handler, so the editor keeps its former
    // list until ShowChannel is called.
    SelectComboByData(channel, 0);
}

void CIdRangeFilterPage::ShowChannel() {
    const int ch = SelectedChannel();
    // The editor gets a pointer into m_slots, so edits change the slot directly; without a valid
    // channel it gets null instead of an index outside the slots.
    m_editor.SetItems(ch >= 0 && ch < kRangeSlotCount ? &m_slots.Slot(ch) : nullptr);
}

void CIdRangeFilterPage::OnModeChanged() {
    const int mode = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_RANGE_MODE)));
    // A last ID matters for group modes alone, so the edit is greyed out in the others but keeps
    // its text.
    Ctrl<QWidget>(IDC_RANGE_LAST)->setEnabled(IsGroupRangeMode(mode));
}

void CIdRangeFilterPage::OnClear() {
    const int ch = SelectedChannel();
    m_slots.Clear(ch);  // no channel selected: every slot
    // Going through ShowChannel hands the emptied slot to the editor again and lets a derived page
    // refresh what it shows beside the list.
    ShowChannel();
}

// Turns the edits into a range for the selected channel, or returns nullopt after showing a
// message. The input is checked first and the limits second, so a mistyped ID is reported before a
// full list.
std::optional<CanIdRange> CIdRangeFilterPage::RangeFromEdits() {
    const int channel = SelectedChannel();
    const int mode = static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_RANGE_MODE)));
    auto* first = Ctrl<QLineEdit>(IDC_RANGE_FIRST);
    auto* last = Ctrl<QLineEdit>(IDC_RANGE_LAST);
    const RangeInput in = ReadRangeInput(mode, first->text().toStdWString(), last->text().toStdWString());
    if (in.error) {
        ShowPlainMessage(this, in.message);
        return std::nullopt;
    }
    // Writes the parsed values back as upper-case hex without prefix, so 0x1ab appears as 1AB.
    // This happens before the limit check, so the text is tidied even if the range is then
    // refused.
    first->setText(QString::number(in.first, 16).toUpper());
    last->setText(QString::number(in.last, 16).toUpper());
    // CheckAdd returns 0 when there is room, otherwise the id of the message to show.
    if (const UINT limit = m_slots.CheckAdd(channel)) {
        ShowErrorMessageById(this, limit);
        return std::nullopt;
    }
    CanIdRange r;
    r.Chnl = channel;
    r.Ext = IsExtRangeMode(mode) ? 1 : 0;
    r.IdS = in.first;
    r.IdL = in.last;
    return r;
}
