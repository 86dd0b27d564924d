/*
 * Builds a settings page for two CAN channels whose bit rate is one 32-bit word, together with
 * low-power wake-up and a periodic status frame. Field tables carry the plain values; the rate
 * words, the wake-up identifier and the status identifier are moved by hand. m_custom holds each
 * channel's custom word, and m_lowPower and m_statFrame keep the records as loaded, so SaveConfig
 * can start from them and change just what the page edits. EnableRule and CustomRule keep the
 * channel controls consistent after a click, and LoadConfig calls both because setting controls in
 * code does not trigger them.
 */
#include "app/pages/channel/CanSettingsKB0.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/HexEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/PageDialogSlots.h"
#include "app/pages/channel/CanSettingsKB0Ids.h"
#include "app/pages/channel/ChannelControls.h"
#include "app/pages/channel/DialogBitTimer.h"
#include "app/pages/logic/ClassicChannelRules.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr NumberRule kIdleTimeRule{.min = 5, .max = 3600};       // s
constexpr NumberRule kStatusPeriodRule{.min = 1, .max = 65535};  // ms

// The item data are the values stored in the status record. OnStatusIdEdited relies on 1 meaning
// the extended format.
constexpr ComboItem kStatChannels[] = {{0, IDS_KB0_STAT_CHN0}, {1, IDS_KB0_STAT_CHN1}};
constexpr ComboItem kStatFormats[] = {{0, IDS_KB0_STD}, {1, IDS_KB0_EXT}};
// Start value of both custom words and the rate selected when the page is built. It should stay
// one of the words in the preset table, as the list is searched for it. LoadConfig replaces both
// uses with the stored word.
constexpr std::uint32_t k500K = 0x3AC005;
constexpr int kLpwChannels = 2;

bool Checked(const CCtrlHost& h, int id) { return h.Ctrl<QCheckBox>(id)->isChecked(); }

// The entries follow the member order of ClassicChannelIds. The word edit is absent, so the page
// fills and reads it itself. ch must be 0 or 1.
ClassicChannelIds Kb0ChannelIds(int ch) {
    return {IDC_KB0_ENABLE[ch], IDC_KB0_RATE_LABEL[ch], IDC_KB0_RATE[ch], IDC_KB0_CUSTOM[ch],
            IDC_KB0_CALC[ch],   IDC_KB0_MODE_LABEL[ch], IDC_KB0_MODE[ch], IDC_KB0_TERM[ch]};
}

}  // namespace

// Both tables are made on the first call and shared from then on; ch indexes them unchecked and
// must be 0 or 1.
const CFieldTable<MiniCanChannelCfg>& CCanSettingsKB0::ChannelFields(int ch) {
    static const auto tables = TwoClassicChannelTables(MiniCanChannelDesc(), Kb0ChannelIds);
    return tables[static_cast<size_t>(ch)];
}

// Error frames are the single plain option here. The merge box has no row on purpose, since
// SaveConfig writes that setting as a constant.
const CFieldTable<MiniGenCfg>& CCanSettingsKB0::Fields() {
    static const auto table = CFieldTable<MiniGenCfg>(MiniGenDesc()).Check(IDC_KB0_RC_ERR, &MiniGenCfg::RcErr);
    return table;
}

// The two triggers share LPWMode, one bit each: wake by identifier is bit 0 and idle is bit 1, so
// idle alone gives 2 and both together give 3. The edit button and the idle time depend on two
// boxes at once, hence the conditions in place of a plain EnableWith.
const CFieldTable<LowPowerCfg>& CCanSettingsKB0::LowPowerFields() {
    using R = LowPowerCfg;
    static const auto table =
        CFieldTable<R>(LowPowerIniDesc())
            .Check(IDC_KB0_LP_ENABLE, &R::EnLPW)
            .Bit(IDC_KB0_LP_BY_ID, &R::LPWMode, 0)
            .Bit(IDC_KB0_LP_IDLE, &R::LPWMode, 1)
            .Number(IDC_KB0_LP_TIME, &R::LPWTime, kIdleTimeRule)
            .EnableWith(IDC_KB0_LP_ENABLE, {IDC_KB0_LP_BY_ID, IDC_KB0_LP_IDLE})
            // Each trigger's own control: while low power is on and the trigger ticked.
            .EnableWhen({IDC_KB0_LP_EDIT_ID},
                        [](const CCtrlHost& h) { return Checked(h, IDC_KB0_LP_ENABLE) && Checked(h, IDC_KB0_LP_BY_ID); })
            .EnableWhen({IDC_KB0_LP_TIME},
                        [](const CCtrlHost& h) { return Checked(h, IDC_KB0_LP_ENABLE) && Checked(h, IDC_KB0_LP_IDLE); });
    // The table above spells the bit positions as 0 and 1; this stops the build if the mode
    // constants ever move away from them.
    static_assert(kLowPowerModeId == 1 << 0 && kLowPowerModeIdle == 1 << 1);
    return table;
}

// The identifier edit is enabled along with the other rows but has no value row. LoadConfig and
// SaveConfig convert it from and to hexadecimal themselves.
const CFieldTable<StatFrameCfg>& CCanSettingsKB0::StatusFields() {
    using R = StatFrameCfg;
    static const auto table =
        CFieldTable<R>(StatFrameDesc())
            .Check(IDC_KB0_STAT_ENABLE, &R::StatRepEn)
            .Combo(IDC_KB0_STAT_CHN, &R::StatRepChn, kStatChannels).Label(IDC_KB0_STAT_CHN_LABEL)
            .Combo(IDC_KB0_STAT_EXT, &R::StatRepCanExt, kStatFormats).Label(IDC_KB0_STAT_EXT_LABEL)
            .Number(IDC_KB0_STAT_PERIOD, &R::StatRepPeriod, kStatusPeriodRule).Label(IDC_KB0_STAT_PERIOD_LABEL)
            .EnableWith(IDC_KB0_STAT_ENABLE, {IDC_KB0_STAT_ID, IDC_KB0_STAT_PERIOD, IDC_KB0_STAT_CHN, IDC_KB0_STAT_EXT});
    return table;
}

// The two records start from page defaults, so the wake-up identifier shown at the end of the
// constructor is defined even before a configuration is loaded. Controls are built before the
// tables are prepared and the texts bound, as both refer to them by id.
CCanSettingsKB0::CCanSettingsKB0(QWidget* parent)
    : CFormPage(IDD_CAN_KB0_PAGE, IDD_CAN_KB0_TEMPLATE, parent),
      m_lowPower(DefaultPageLowPower()),
      m_statFrame(DefaultPageStatFrame()) {
    m_custom = {k500K, k500K};
    auto* layout = new QVBoxLayout(this);
    for (int ch = 0; ch < 2; ++ch) {
        auto* group = AddCtrl<QGroupBox>(IDC_KB0_GROUP[ch]);
        BindTemplateText(IDC_KB0_GROUP[ch]);
        BuildChannel(ch, group);
        layout->addWidget(group);
    }
    auto* general = AddCtrl<QGroupBox>(IDC_KB0_GENERAL);
    auto* generalLayout = new QHBoxLayout(general);
    generalLayout->addWidget(AddCtrl<QCheckBox>(IDC_KB0_RC_ERR, general));
    auto* merge = AddCtrl<QCheckBox>(IDC_KB0_MERGE, general);
    merge->hide();
    generalLayout->addWidget(merge);
    generalLayout->addStretch(1);
    layout->addWidget(general);
    layout->addWidget(BuildLowPower());
    layout->addWidget(BuildStatusFrame());
    layout->addStretch(1);

    for (int ch = 0; ch < 2; ++ch) ChannelFields(ch).Prepare(*this);
    Fields().Prepare(*this);
    LowPowerFields().Prepare(*this);
    StatusFields().Prepare(*this);
    BindPageTexts();
    // Item texts change with the language: the lists follow their width.
    for (auto* combo : findChildren<QComboBox*>()) combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ShowLowPowerId();
}

void CCanSettingsKB0::BindPageTexts() {
    for (int ch = 0; ch < 2; ++ch) BindClassicChannelTexts(*this, Kb0ChannelIds(ch), IDS_KB0_CUSTOM);
    const std::pair<int, UINT> texts[] = {
        {IDC_KB0_RC_ERR, IDS_KB0_RC_ERR},         {IDC_KB0_MERGE, IDS_KB0_MERGE},
        {IDC_KB0_LP_ENABLE, IDS_KB0_LP_ENABLE},   {IDC_KB0_LP_IDLE, IDS_KB0_LP_IDLE},
        {IDC_KB0_LP_BY_ID, IDS_KB0_LP_BY_ID},     {IDC_KB0_LP_EDIT_ID, IDS_KB0_LP_EDIT_ID},
        {IDC_KB0_LP_NOTE, IDS_KB0_LP_NOTE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    for (int id : {IDC_KB0_GENERAL, IDC_KB0_LP_GROUP, IDC_KB0_STAT_GROUP, IDC_KB0_STAT_ID_LABEL, IDC_KB0_STAT_HEX_LABEL})
        BindTemplateText(id);
}

// Lists the table rows of both channels first, then the general, low-power and status rows. The
// rate words and the wake-up identifier, which the page moves by hand, come from no table and are
// not added here.
std::vector<FieldInfo> CCanSettingsKB0::BoundFields() const {
    std::vector<FieldInfo> rows = ChannelFields(0).Rows();
    for (const auto& more : {ChannelFields(1).Rows(), Fields().Rows(), LowPowerFields().Rows(), StatusFields().Rows()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

std::vector<std::string> CCanSettingsKB0::KeysChangedOnLoad() const {
    // Merged recording is always on for these models.
    if (m_mergeSet) return {MiniGenDesc().PlaceOf(&MiniGenCfg::CanMer)};
    return {};
}

// Each rate item carries the preset's word itself as data, so the selected word can be shown and
// saved without another lookup. The edit's width is capped at that of twelve zeros in its own
// font.
void CCanSettingsKB0::BuildChannel(int ch, QWidget* group) {
    auto* word = AddCtrl<CHexEdit>(IDC_KB0_WORD[ch], group);
    word->SetMaxChars();
    word->setMaximumWidth(word->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")));
    BuildClassicChannel(*this, group, Kb0ChannelIds(ch), word);
    auto* rate = Ctrl<QComboBox>(IDC_KB0_RATE[ch]);
    for (const MiniBaudPreset& p : MiniBaudPresetTable()) AddComboItem(rate, p.word, QString::fromWCharArray(p.text));
    SelectComboByData(rate, k500K);
    BindCustomRateEntry(*this, rate);
    SetObjectText(Ctrl<QCheckBox>(IDC_KB0_ENABLE[ch]), QStringLiteral("CAN%1").arg(ch));

    connect(Ctrl<QCheckBox>(IDC_KB0_ENABLE[ch]), &QCheckBox::clicked, this, [this, ch] { EnableRule(ch); });
    connect(Ctrl<QCheckBox>(IDC_KB0_CUSTOM[ch]), &QCheckBox::clicked, this, [this, ch] { CustomRule(ch); });
    connect(rate, qOverload<int>(&QComboBox::activated), this, [this, ch] { ShowWord(ch); });
    connect(Ctrl<QPushButton>(IDC_KB0_CALC[ch]), &QPushButton::clicked, this, [this, ch] { OnCalculator(ch); });
    // A typed word reaches m_custom when Enter is pressed or the focus leaves, not on each key.
    // The rate list is then refreshed, as the new word may equal a preset or no longer equal one.
    connect(word, &QLineEdit::editingFinished, this, [this, ch] {
        ReadWord(ch);
        ShowRate(ch);
    });
}

QWidget* CCanSettingsKB0::BuildLowPower() {
    auto* group = AddCtrl<QGroupBox>(IDC_KB0_LP_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_KB0_LP_ENABLE, group), 0, 0, 1, 3);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_KB0_LP_IDLE, group), 1, 0);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_KB0_LP_TIME, group), 1, 1);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_KB0_LP_BY_ID, group), 2, 0);
    grid->addWidget(AddCtrl<QPushButton>(IDC_KB0_LP_EDIT_ID, group), 2, 1);
    auto* idText = AddCtrl<QLineEdit>(IDC_KB0_LP_ID_TEXT, group);
    // Display only: the identifier lives in m_lowPower and is changed through the dialog behind
    // the edit button, so this text is never read back.
    idText->setReadOnly(true);
    grid->addWidget(idText, 2, 2);
    auto* note = AddCtrl<QLabel>(IDC_KB0_LP_NOTE, group);
    note->setWordWrap(true);
    grid->addWidget(note, 3, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    connect(Ctrl<QPushButton>(IDC_KB0_LP_EDIT_ID), &QPushButton::clicked, this, [this] { OnEditLowPowerId(); });
    return group;
}

QWidget* CCanSettingsKB0::BuildStatusFrame() {
    auto* group = AddCtrl<QGroupBox>(IDC_KB0_STAT_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(AddCtrl<QCheckBox>(IDC_KB0_STAT_ENABLE, group), 0, 0, 1, 4);
    grid->addWidget(AddCtrl<QLabel>(IDC_KB0_STAT_CHN_LABEL, group), 1, 0);
    grid->addWidget(AddCtrl<QComboBox>(IDC_KB0_STAT_CHN, group), 1, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_KB0_STAT_EXT_LABEL, group), 1, 2);
    grid->addWidget(AddCtrl<QComboBox>(IDC_KB0_STAT_EXT, group), 1, 3);
    grid->addWidget(AddCtrl<QLabel>(IDC_KB0_STAT_ID_LABEL, group), 2, 0);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(AddCtrl<QLabel>(IDC_KB0_STAT_HEX_LABEL, group));
    auto* id = AddCtrl<QLineEdit>(IDC_KB0_STAT_ID, group);
    // Eight hexadecimal digits are the most a 32-bit identifier needs, for example 1FFFFFFF for
    // the largest 29-bit one.
    id->setMaxLength(8);
    idRow->addWidget(id);
    grid->addLayout(idRow, 2, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_KB0_STAT_PERIOD_LABEL, group), 2, 2);
    grid->addWidget(AddCtrl<CRangeNumber>(IDC_KB0_STAT_PERIOD, group), 2, 3);
    grid->setColumnStretch(4, 1);
    // textChanged also fires when code sets the text, so the identifier filled in by LoadConfig is
    // checked too. The format list is connected to the same handler because an identifier accepted
    // as extended may not be acceptable as standard.
    connect(id, &QLineEdit::textChanged, this, [this] { OnStatusIdEdited(); });
    connect(Ctrl<QComboBox>(IDC_KB0_STAT_EXT), qOverload<int>(&QComboBox::activated), this,
            [this] { OnStatusIdEdited(); });
    return group;
}

void CCanSettingsKB0::EnableRule(int ch) {
    const bool on = Checked(*this, IDC_KB0_ENABLE[ch]);
    // The calculator button and the word edit keep their state.
    for (int id : {IDC_KB0_RATE[ch], IDC_KB0_MODE[ch], IDC_KB0_CUSTOM[ch], IDC_KB0_TERM[ch]})
        Ctrl<QWidget>(id)->setEnabled(on);
    // CustomRule must follow the loop, which has enabled the rate list even for a custom channel.
    // For a channel that is off it is skipped, because it could enable the list again.
    if (on) CustomRule(ch);
}

// Exactly one way of setting the rate is open at a time: the list, or the word edit with its
// calculator. ShowWord then replaces the edit's text with m_custom when the box is ticked and with
// the selected preset's word when it is not.
void CCanSettingsKB0::CustomRule(int ch) {
    const bool custom = Checked(*this, IDC_KB0_CUSTOM[ch]);
    Ctrl<QLineEdit>(IDC_KB0_WORD[ch])->setReadOnly(!custom);
    Ctrl<QWidget>(IDC_KB0_RATE[ch])->setEnabled(!custom);
    Ctrl<QWidget>(IDC_KB0_CALC[ch])->setEnabled(custom);
    ShowRate(ch);
    ShowWord(ch);
}

// Passes on the list index of the preset whose word equals m_custom, or -1 when there is none,
// along with the state of the custom box.
void CCanSettingsKB0::ShowRate(int ch) {
    auto* rate = Ctrl<QComboBox>(IDC_KB0_RATE[ch]);
    const MiniBaudPreset* preset = FindMiniBaudPreset(m_custom[static_cast<size_t>(ch)]);
    ShowRateInForce(rate, Checked(*this, IDC_KB0_CUSTOM[ch]), preset ? rate->findData(static_cast<uint>(preset->word)) : -1);
}

void CCanSettingsKB0::ShowWord(int ch) {
    const std::uint32_t word = Checked(*this, IDC_KB0_CUSTOM[ch])
                                   ? m_custom[static_cast<size_t>(ch)]
                                   : GetComboSelData(Ctrl<QComboBox>(IDC_KB0_RATE[ch]));
    Ctrl<QLineEdit>(IDC_KB0_WORD[ch])->setText(QString::fromStdWString(MiniWordText(word)));
}

// Parses the edit's text into m_custom. It is called when editing finishes and once more by
// SaveConfig, so a word still being typed is not missed.
void CCanSettingsKB0::ReadWord(int ch) {
    ReadMiniWord(Ctrl<QLineEdit>(IDC_KB0_WORD[ch])->text().toStdWString(), &m_custom[static_cast<size_t>(ch)]);
}

// Opens the calculator on the current custom word. Cancelling changes nothing; on OK the new word
// goes to m_custom and is shown at once, while the configuration is not touched until SaveConfig.
void CCanSettingsKB0::OnCalculator(int ch) {
    CDialogBitTimerLpc dlg(m_custom[static_cast<size_t>(ch)], this);
    if (dlg.DoModal() != IDOK) return;
    m_custom[static_cast<size_t>(ch)] = dlg.ResultWord();
    ShowRate(ch);
    Ctrl<QLineEdit>(IDC_KB0_WORD[ch])->setText(QString::fromStdWString(MiniWordText(dlg.ResultWord())));
}

void CCanSettingsKB0::ShowLowPowerId() {
    Ctrl<QLineEdit>(IDC_KB0_LP_ID_TEXT)->setText(QString::fromStdWString(LowPowerIdText(m_lowPower)));
}

// Lets the shared trigger dialog edit the wake-up identifier. If no dialog is registered the click
// does nothing, and if it is cancelled m_lowPower stays as it was. On success just the identifier
// and its format are taken over.
void CCanSettingsKB0::OnEditLowPowerId() {
    const auto& open = GetPageDialogs().triggerId;
    if (!open) return;
    TriggerIdRequest request;
    request.condition.Type = 0;
    request.condition.Op = CmpEqual;
    // The dialog works on a condition with two identifier fields, so a single identifier fills
    // both: 0x123 becomes 0x123 and 0x123. With an equality condition reading back IdS alone is
    // enough.
    request.condition.IdS = request.condition.IdL = m_lowPower.LPWID;
    request.condition.Ext = m_lowPower.LPWExt;
    request.title = LoadLangString(IDS_KB0_LP_ID_TITLE);
    request.channelCount = kLpwChannels;
    request.offers = {true, false, false, false, false, false, false, false};
    request.channelChoice = false;
    if (!open(this, request)) return;
    m_lowPower.LPWID = request.condition.IdS;
    m_lowPower.LPWExt = request.condition.Ext;
    ShowLowPowerId();
}

// Corrects the identifier while it is typed, by the rules of the selected format. An acceptable
// text returns early, which leaves the cursor where the user is typing.
void CCanSettingsKB0::OnStatusIdEdited() {
    if (m_fixingId) return;
    auto* edit = Ctrl<QLineEdit>(IDC_KB0_STAT_ID);
    const bool ext = GetComboSelData(Ctrl<QComboBox>(IDC_KB0_STAT_EXT)) == 1;
    const QString fixed = QString::fromStdWString(StatusIdTyped(edit->text().toStdWString(), ext));
    if (fixed == edit->text()) return;
    // setText emits textChanged and would enter this handler again; the flag makes that inner call
    // return at once.
    m_fixingId = true;
    edit->setText(fixed);
    edit->setCursorPosition(static_cast<int>(fixed.size()));
    m_fixingId = false;
}

// Hides the second channel on one-channel models and ignores counts other than 1 and 2. The hidden
// controls keep their values, and SaveConfig still writes them.
void CCanSettingsKB0::ChannelCountLayout(int count) {
    if (count != 1 && count != 2) return;
    Ctrl<QWidget>(IDC_KB0_GROUP[1])->setVisible(count == 2);
    Ctrl<QWidget>(IDC_KB0_MERGE)->hide();
}

void CCanSettingsKB0::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    for (int ch = 0; ch < 2; ++ch)
        ChannelFields(ch).Load(*this, ReadClassicChannel<MiniCanChannelCfg>(*cfg, static_cast<unsigned>(ch)));
    MiniGenCfg gen;
    gen.RcErr = cfg->GetRcErr() != 0 ? 1 : 0;
    Fields().Load(*this, gen);
    // The merged-recording box is never shown and never read: it is saved as 1.
    Ctrl<QCheckBox>(IDC_KB0_MERGE)->setChecked(cfg->GetCanMer() != 0);
    // Compared with exactly 1, the value SaveConfig writes: a stored 0 counts as changed, and so
    // would a 2, although the box is ticked for it.
    m_mergeSet = cfg->GetCanMer() != 1;
    for (int ch = 0; ch < 2; ++ch) {
        int word = 0;
        cfg->GetCanBaud(static_cast<unsigned>(ch), &word);
        m_custom[static_cast<size_t>(ch)] = static_cast<std::uint32_t>(word);
        const MiniBaudPreset* preset = FindMiniBaudPreset(static_cast<std::uint32_t>(word));
        // A word that matches no preset makes the channel custom. The list then needs some
        // selection of its own, so it falls back to the first preset, while the real word stays in
        // m_custom.
        Ctrl<QCheckBox>(IDC_KB0_CUSTOM[ch])->setChecked(preset == nullptr);
        SelectComboByData(Ctrl<QComboBox>(IDC_KB0_RATE[ch]), preset ? preset->word : MiniBaudPresetTable().front().word);
        CustomRule(ch);
    }
    // Runs after CustomRule has shown rate and word for both channels, including those that are
    // off, so that the rate list of a disabled channel ends up disabled.
    for (int ch = 0; ch < 2; ++ch) EnableRule(ch);

    cfg->GetLpw(&m_lowPower);
    LowPowerFields().Load(*this, m_lowPower);
    cfg->GetStatRep(&m_statFrame);
    StatusFields().Load(*this, m_statFrame);
    // A stored position the lists lack shows their first item.
    for (const auto& [id, at] : {std::pair{IDC_KB0_STAT_CHN, m_statFrame.StatRepChn},
                                 std::pair{IDC_KB0_STAT_EXT, m_statFrame.StatRepCanExt}}) {
        // Both lists have two items, so a stored 2 or -1 selects item 0.
        auto* combo = Ctrl<QComboBox>(id);
        if (at < 0 || at >= combo->count()) combo->setCurrentIndex(0);
    }
    // The unsigned cast makes a stored -1 appear as FFFFFFFF instead of a minus sign and a digit.
    // The text is set after the format list, because the textChanged handler checks the identifier
    // against the format selected at that moment.
    Ctrl<QLineEdit>(IDC_KB0_STAT_ID)->setText(QString::number(static_cast<std::uint32_t>(m_statFrame.StatRepCanID), 16).toUpper());
    ShowLowPowerId();

    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent()))
        ChannelCountLayout(row->CanCount);
}

void CCanSettingsKB0::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    MiniGenCfg gen;
    Fields().Save(*this, gen);
    for (int ch = 0; ch < 2; ++ch) {
        MiniCanChannelCfg channel;
        ChannelFields(ch).Save(*this, channel);
        WriteClassicChannel(*cfg, static_cast<unsigned>(ch), channel);
        // The selected preset's word is the default. For a custom channel the edit is read again
        // first, in case its text was changed without editingFinished having run.
        std::uint32_t word = GetComboSelData(Ctrl<QComboBox>(IDC_KB0_RATE[ch]));
        if (Checked(*this, IDC_KB0_CUSTOM[ch])) {
            ReadWord(ch);
            word = m_custom[static_cast<size_t>(ch)];
        }
        cfg->SetCanBaud(static_cast<unsigned>(ch), static_cast<int>(word));
    }
    cfg->SetRcErr(gen.RcErr ? 1 : 0);
    cfg->SetCanMer(1);  // always merged on these models

    // The wake-up identifier and the mode bits the page does not show are kept.
    LowPowerCfg lp = m_lowPower;
    // Works on a copy of the loaded record. With a stored LPWMode of 5, unticking the identifier
    // trigger and ticking idle clears bit 0 and sets bit 1, giving 6; bit 2 has no control and
    // survives.
    LowPowerFields().Save(*this, lp);
    cfg->SetLpw(&lp);

    StatFrameCfg stat = m_statFrame;
    StatusFields().Save(*this, stat);
    // The record holds the identifier as a signed number, so FFFFFFFF is stored as -1, which the
    // unsigned cast in LoadConfig turns back. This line has to set it because StatusFields has no
    // row for it.
    stat.StatRepCanID = static_cast<std::int32_t>(ReadHex32(Ctrl<QLineEdit>(IDC_KB0_STAT_ID)->text().toStdWString()));
    cfg->SetStatRep(&stat);
}
