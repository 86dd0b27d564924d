/*
 * Keeps up to 24 lists of identifier ranges in memory, one per CAN channel. Loading sorts the
 * configuration's single list into them by channel, and saving joins them again in channel order.
 * The channel switcher's callback points the list editor at the vector of the chosen channel, so
 * what the editor changes is what SaveConfig later writes. A new range comes from RangeFromEdits,
 * which either returns a checked range or shows one message and refuses. The enable switch goes
 * its own way, through the field table. The channel count is read from the current device model at
 * each load.
 */
#include "app/pages/record/FlipOverRecordConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/HexEdit.h"
#include "app/kit/KitMessages.h"
#include "app/kit/NumberRule.h"
#include "app/pages/record/FlipOverRecordConfigIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The values match what KindOf computes, so the kind of a stored range finds its text here without
// a second mapping.
constexpr ComboItem kFlipOverRecordKinds[] = {
    {kFlipStdSingle, IDS_FLIP_STD_SINGLE},
    {kFlipStdRange, IDS_FLIP_STD_RANGE},
    {kFlipExtSingle, IDS_FLIP_EXT_SINGLE},
    {kFlipExtRange, IDS_FLIP_EXT_RANGE},
};

constexpr ReportColumn kFlipOverRecordColumns[] = {
    {IDS_FLIP_COL_INDEX, 60}, {IDS_FLIP_COL_FORMAT, 120}, {IDS_FLIP_COL_START, 80}, {IDS_FLIP_COL_END, 80}};

constexpr std::uint32_t kExtMax = 0x1FFFFFFF;
constexpr std::uint32_t kStdMax = 0x7FF;

// Loads the string at each call, so rows rebuilt after a language change get the new text. A kind
// outside the table gives an empty text; KindOf yields 0 to 3 only, and the table holds all four.
QString KindText(DWORD kind) {
    for (const ComboItem& k : kFlipOverRecordKinds)
        if (k.value == kind) return QString::fromStdWString(LoadLangString(k.stringId));
    return {};
}

// The edit's text read as hexadecimal up to the first other character; 0 when empty.
std::int64_t ReadHex(const QString& text) { return NumberRule{.hex = true}.Read(text); }

// Puts the limit into the message in lower-case hexadecimal: kStdMax becomes "7ff", kExtMax
// "1fffffff". A message without "%x" comes out unchanged.
std::wstring RangeMessage(UINT id, std::int64_t max) {
    QString text = QString::fromStdWString(LoadLangString(id));
    text.replace(QStringLiteral("%x"), QString::number(static_cast<qlonglong>(max), 16));
    return text.toStdWString();
}

}  // namespace

// Equal ends count as a single ID: standard 0x100 to 0x100 gives 0, extended 0x100 to 0x1FF gives
// 1 + 2 = 3. A range typed under a range kind with equal ends is therefore listed as a single one.
DWORD CFlipOverRecordConfig::KindOf(const CanIdRange& r) {
    return (r.IdS != r.IdL ? 1u : 0u) + (r.Ext ? 2u : 0u);
}

// Built at the first call and shared by every page object after that, so it must hold descriptions
// only and no state of one page.
const CFieldTable<FlipOverCfg>& CFlipOverRecordConfig::Fields() {
    static const auto table = CFieldTable<FlipOverCfg>(FlipOverDesc()).Check(IDC_FLIPOVER_ENABLE, &FlipOverCfg::Enable);
    return table;
}

CFlipOverRecordConfig::CFlipOverRecordConfig(QWidget* parent)
    : CFormPage(IDD_FLIPOVER_PAGE, IDD_FLIPOVER_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_FLIPOVER_ENABLE);
    layout->addWidget(enable);
    auto* note = AddCtrl<QLabel>(IDC_FLIPOVER_NOTE);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* channelRow = new QHBoxLayout;
    channelRow->addWidget(AddCtrl<QLabel>(IDC_FLIPOVER_CHANNEL_LABEL));
    auto* channel = AddCtrl<QComboBox>(IDC_FLIPOVER_CHANNEL);
    channel->setMinimumContentsLength(4);
    channelRow->addWidget(channel);
    channelRow->addStretch(1);
    layout->addLayout(channelRow);

    auto* list = AddCtrl<CReportList>(IDC_FLIPOVER_LIST);
    list->SetColumns(kFlipOverRecordColumns);
    layout->addWidget(list, 1);

    auto* edits = new QGridLayout;
    edits->addWidget(AddCtrl<QLabel>(IDC_FLIPOVER_KIND_LABEL), 0, 0);
    edits->addWidget(AddCtrl<QComboBox>(IDC_FLIPOVER_KIND), 0, 1);
    edits->addWidget(AddCtrl<QLabel>(IDC_FLIPOVER_START_LABEL), 0, 2);
    auto* start = AddCtrl<CHexEdit>(IDC_FLIPOVER_START);
    start->SetMaxChars();
    edits->addWidget(start, 0, 3);
    edits->addWidget(AddCtrl<QLabel>(IDC_FLIPOVER_END_LABEL), 0, 4);
    auto* end = AddCtrl<CHexEdit>(IDC_FLIPOVER_END);
    end->SetMaxChars();
    edits->addWidget(end, 0, 5);
    edits->setColumnStretch(3, 1);
    edits->setColumnStretch(5, 1);
    layout->addLayout(edits);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int id : {IDC_FLIPOVER_ADD, IDC_FLIPOVER_DELETE, IDC_FLIPOVER_CLEAR}) buttons->addWidget(AddCtrl<QPushButton>(id));
    layout->addLayout(buttons);

    Fields().Prepare(*this);
    const std::pair<int, UINT> texts[] = {
        {IDC_FLIPOVER_KIND_LABEL, IDS_FLIP_COL_FORMAT}, {IDC_FLIPOVER_CHANNEL_LABEL, IDS_FLIP_CHANNEL},
        {IDC_FLIPOVER_START_LABEL, IDS_FLIP_START},     {IDC_FLIPOVER_END_LABEL, IDS_FLIP_END},
        {IDC_FLIPOVER_ENABLE, IDS_FLIP_ENABLE},         {IDC_FLIPOVER_ADD, IDS_FLIP_ADD},
        {IDC_FLIPOVER_DELETE, IDS_FLIP_DELETE},         {IDC_FLIPOVER_CLEAR, IDS_FLIP_CLEAR},
        {IDC_FLIPOVER_NOTE, IDS_FLIP_NOTE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    BindCombo(IDC_FLIPOVER_KIND, kFlipOverRecordKinds, kFlipStdSingle);
    start->setText(QStringLiteral("0"));
    end->setText(QStringLiteral("0"));

    // Add reads the edits; clear is the page's own (it may empty every list).
    m_editor.Attach(*this, list,
                    [](const CanIdRange& r) {
                        return QStringList{KindText(KindOf(r)), QString::number(r.IdS, 16).toUpper(),
                                           QString::number(r.IdL, 16).toUpper()};
                    },
                    {.firstNumber = 1});
    m_editor.SetNewItem([this] { return RangeFromEdits(); });
    // The format texts are fixed when a row is built, so a language change has to rebuild the rows
    // as well as the headings; the selected row is handed over for the rebuild.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    // The editor gets a pointer into m_lists. That array is a member of fixed size, so the vectors
    // keep their addresses when LoadConfig refills them.
    m_channels.Attach(channel, {}, [this](int ch) { m_editor.SetItems(&m_lists[static_cast<size_t>(ch)]); });
    connect(Ctrl<QComboBox>(IDC_FLIPOVER_KIND), qOverload<int>(&QComboBox::activated), this, [this] { OnKindChanged(); });
    // Qt emits activated for the user's choices only, so the starting state is set by hand: the
    // combo begins at the standard single kind and the end edit starts disabled.
    OnKindChanged();
}

void CFlipOverRecordConfig::OnKindChanged() {
    const DWORD kind = GetComboSelData(Ctrl<QComboBox>(IDC_FLIPOVER_KIND));
    Ctrl<QWidget>(IDC_FLIPOVER_END)->setEnabled(kind == kFlipStdRange || kind == kFlipExtRange);
}

// Checks in a fixed order and stops at the first failure: limits, order of the ends, channel, free
// places. The edits are rewritten in upper case before the last two checks, so a full channel
// still leaves them tidied.
std::optional<CanIdRange> CFlipOverRecordConfig::RangeFromEdits() {
    const DWORD kind = GetComboSelData(Ctrl<QComboBox>(IDC_FLIPOVER_KIND));
    const int channel = m_channels.Shown();
    auto* startEdit = Ctrl<QLineEdit>(IDC_FLIPOVER_START);
    auto* endEdit = Ctrl<QLineEdit>(IDC_FLIPOVER_END);
    const std::int64_t start = ReadHex(startEdit->text());
    const bool range = kind == kFlipStdRange || kind == kFlipExtRange;
    // For a single kind the text of the disabled end edit is ignored and later overwritten: a
    // start of "1a" leaves "1A" in both edits.
    const std::int64_t end = range ? ReadHex(endEdit->text()) : start;
    const bool ext = kind >= kFlipExtSingle;

    UINT refused = 0;
    const std::int64_t max = ext ? kExtMax : kStdMax;
    // Compared in 64 bits, before the casts to 32 bits below. A standard start of 0x800 (2048)
    // exceeds 0x7FF (2047) and is refused; with a single kind the start message always comes
    // first, as both ends are equal.
    if (start > max) refused = ext ? IDS_FLIP_EXT_START_RANGE : IDS_FLIP_STD_START_RANGE;
    else if (end > max) refused = ext ? IDS_FLIP_EXT_END_RANGE : IDS_FLIP_STD_END_RANGE;
    if (refused) {
        ShowPlainMessage(this, RangeMessage(refused, max));
        return std::nullopt;
    }
    if (end < start) {
        ShowPlainMessageById(this, IDS_FLIP_START_GT_END);
        return std::nullopt;
    }
    startEdit->setText(QString::number(static_cast<qlonglong>(start), 16).toUpper());
    endEdit->setText(QString::number(static_cast<qlonglong>(end), 16).toUpper());
    // Guards the m_lists index below. On a model without CAN channels the count is 0, so no range
    // gets past this point.
    if (channel < 0 || channel >= m_channelCount) {
        ShowErrorMessageById(this, IDS_FLIP_ADD_FAILED);
        return std::nullopt;
    }
    // Tested before the range is added: with 63 entries the 64th is still accepted, with 64 the
    // next is refused.
    if (static_cast<int>(m_lists[static_cast<size_t>(channel)].size()) >= kFlipOverMaxPerChannel) {
        ShowErrorMessageById(this, IDS_FLIP_CHANNEL_FULL);
        return std::nullopt;
    }
    CanIdRange r;
    r.Chnl = channel;
    r.Ext = ext ? 1 : 0;
    r.IdS = static_cast<std::uint32_t>(start);
    r.IdL = static_cast<std::uint32_t>(end);
    return r;
}

std::vector<FieldInfo> CFlipOverRecordConfig::BoundFields() const { return Fields().Rows(); }

void CFlipOverRecordConfig::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    const DeviceModelInfo* model = FindDeviceModel(CDeviceCfgMgr::GetInstance()->GetCurrent());
    // An unknown model counts as having no channels. The upper limit is the size of m_lists, so a
    // channel below the count is always a valid index.
    m_channelCount = std::clamp(model ? model->Row().CanCount : 0, 0, kFlipOverChannels);
    FlipOverCfg shown;
    shown.Enable = cfg->GetFlipOverEnable();
    std::vector<CanIdRange> all;
    cfg->GetFlipOverList(all);
    for (auto& list : m_lists) list.clear();
    for (const CanIdRange& r : all)
        if (r.Chnl >= 0 && r.Chnl < kFlipOverChannels) m_lists[static_cast<size_t>(r.Chnl)].push_back(r);
    m_channels.Fill(m_channelCount, 0);
    // Without channels there is no vector to show, so the editor is detached here instead of being
    // left on the list of an earlier load.
    if (m_channelCount == 0) m_editor.SetItems(nullptr);
    Fields().Load(*this, shown);
}

void CFlipOverRecordConfig::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    std::vector<CanIdRange> all;
    // Order within a channel is kept, while ranges that were interleaved between channels come out
    // grouped. With a count of 4, lists 0 to 3 are written.
    for (int ch = 0; ch < m_channelCount; ++ch) {
        const auto& list = m_lists[static_cast<size_t>(ch)];
        all.insert(all.end(), list.begin(), list.end());
    }
    cfg->SetFlipOverList(all);
    FlipOverCfg shown;
    Fields().Save(*this, shown);
    cfg->SetFlipOverEnable(shown.Enable);
}
