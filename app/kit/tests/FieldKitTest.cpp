// Number rules, the number edit and the field table: what every page's plain
// rows rely on.
#include "app/shell/settings/ResourceText.h"
#include "app/config/CANFDJson.h"
#include "app/config/IniDocument.h"
#include "app/config/IniNetSections.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FieldTable.h"
#include "app/kit/FormPage.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/UiSeams.h"
#include "testkit/QtTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class FieldKit : public ::testing::Test {
protected:
    void SetUp() override { testkit::EnsureQtApp(); }
};

struct RuleCase {
    const char* name;
    NumberRule rule;
    const char* typed;        // keys typed into an empty edit
    const char* afterTyping;  // text while the edit has the focus
    const char* afterLeaving; // text once the focus left
};

// The first fault: a minimum enforced on every keystroke made values untypable.
const RuleCase kRuleCases[] = {
    {"big minimum types freely", {.min = 10000, .max = 60000}, "1", "1", "10000"},
    {"big minimum, value typed whole", {.min = 10000, .max = 60000}, "12345", "12345", "12345"},
    {"period 10..99 takes 15", {.min = 10, .max = 99}, "15", "15", "15"},
    {"maximum while typing", {.min = 1, .max = 65535}, "70000", "65535", "65535"},
    {"cleared edit gets the minimum on leaving", {.min = 1, .max = 65535}, "", "", "1"},
    {"cleared edit shows 0 on leaving when 0 is in range", {.min = 0, .max = 65535}, "", "", "0"},
    {"0 outside the range is no exception", {.min = 200, .max = 2000}, "0", "0", "200"},
    {"0 that means off stays", {.min = 100, .max = 65535, .zeroIsOff = true}, "0", "0", "0"},
    {"off field clamps the rest", {.min = 100, .max = 65535, .zeroIsOff = true}, "50", "50", "100"},
    {"leading zeros go on leaving", {.min = 0, .max = 1000}, "007", "007", "7"},
    {"clamp on leaving only", {.min = 1, .max = 100, .clamp = NumberRule::Clamp::OnLeaving}, "500", "500", "100"},
    {"hex reads hex (not 100 decimal)", {.min = 0, .max = 0xFF, .hex = true}, "100", "FF", "FF"},
    {"hex digits upper case", {.min = 0, .max = 0x7FF, .hex = true}, "7fz", "7F", "7F"},
    {"hex minimum on leaving", {.min = 0x10, .max = 0x7FF, .hex = true}, "a", "A", "10"},
    {"hex digits keep their width", {.min = 0, .max = 0xFF, .hex = true}, "05", "05", "05"},
    {"hex in lower case", {.min = 0, .max = 0xFFF, .hex = true, .lowerCase = true}, "E8z0", "e80", "e80"},
    {"lower-case hex clamps in lower case", {.min = 0x10, .max = 0xAB, .hex = true, .lowerCase = true}, "FFF", "ab", "ab"},
    {"decimal refuses letters", {.min = 0, .max = 1000}, "1a2", "12", "12"},
};

TEST_F(FieldKit, NumberEditFollowsItsRule) {
    for (const RuleCase& c : kRuleCases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* edit = new CRangeNumber(&window);
        new QLineEdit(&window);  // somewhere for the focus to go
        edit->SetRule(c.rule);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.afterTyping));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.afterLeaving));
    }
}

TEST_F(FieldKit, NumberEditValueAndLoadClampToTheWholeRange) {
    CRangeNumber edit;
    edit.SetRule({.min = 1, .max = 65535});
    edit.SetValue(0);  // a port 0 shows as 1
    EXPECT_EQ(edit.text(), "1");
    edit.SetValue(99999);
    EXPECT_EQ(edit.text(), "65535");
    edit.setText("");
    EXPECT_EQ(edit.Value(), 1);  // a save clamps too
    edit.setText("-5");
    EXPECT_EQ(edit.Value(), 1);

    // A save while the caret is still in the edit stores and shows the range.
    CRangeNumber period;
    period.SetRule({.min = 5, .max = 86400});
    period.setText("3");
    EXPECT_EQ(period.Commit(), 5);
    EXPECT_EQ(period.text(), "5");
    period.SetValue(0);
    EXPECT_EQ(period.text(), "5");
}

// A record with every kind of row.
struct Rec {
    std::int32_t on = 0;
    std::uint8_t kind = 0;
    std::uint16_t port = 0;
    std::uint32_t mask = 0;
    std::string name;
    std::string secret;
};

enum : int { IDC_ON = 1001, IDC_KIND, IDC_PORT, IDC_MASK, IDC_NAME, IDC_SECRET, IDC_SHOW, IDC_PORT_LABEL };
constexpr ComboItem kKinds[] = {{0, 449}, {1, 450}, {7, 767}};

const CFieldTable<Rec>& Table() {
    static const auto table = CFieldTable<Rec>()
                                  .Check(IDC_ON, &Rec::on)
                                  .Combo(IDC_KIND, &Rec::kind, kKinds)
                                  .Number(IDC_PORT, &Rec::port, {.min = 1, .max = 65535})
                                  .Label(IDC_PORT_LABEL)
                                  .Number(IDC_MASK, &Rec::mask, {.min = 0, .max = 0xFFFFFFFF, .hex = true})
                                  .Text(IDC_NAME, &Rec::name, 8)
                                  .Password(IDC_SECRET, &Rec::secret, IDC_SHOW)
                                  .EnableWith(IDC_ON, {IDC_PORT, IDC_NAME});
    return table;
}

class Page : public CFormPage {
public:
    Page() : CFormPage(49, 209) {
        Table().BuildForm(*this, this);
        Table().Prepare(*this);
    }
};

TEST_F(FieldKit, TableLoadsSavesAndDescribesItsRows) {
    Page page;
    Rec in;
    in.on = 1;
    in.kind = 7;
    in.port = 0;  // below the minimum: shown and saved as 1
    in.mask = 0xDEADBEEF;
    // CP936 "中文" + 8 letters: longer than the 8 characters typed, shown and
    // saved whole (the limit is the typing's; a load changes nothing).
    in.name = "\xd6\xd0\xce\xc4" "abcdefgh";
    in.secret = "pw";
    Table().Load(page, in);
    EXPECT_TRUE(page.Ctrl<QCheckBox>(IDC_ON)->isChecked());
    EXPECT_EQ(page.Ctrl<QComboBox>(IDC_KIND)->currentIndex(), 2);
    EXPECT_EQ(page.Ctrl<CRangeNumber>(IDC_PORT)->text(), "1");
    EXPECT_EQ(page.Ctrl<CRangeNumber>(IDC_MASK)->text(), "DEADBEEF");
    EXPECT_EQ(page.Ctrl<QLineEdit>(IDC_NAME)->text(), QString::fromUtf8("中文abcdefgh"));
    EXPECT_EQ(page.Ctrl<QLineEdit>(IDC_SECRET)->echoMode(), QLineEdit::Password);

    page.Ctrl<QCheckBox>(IDC_SHOW)->click();
    EXPECT_EQ(page.Ctrl<QLineEdit>(IDC_SECRET)->echoMode(), QLineEdit::Normal);
    page.Ctrl<QCheckBox>(IDC_SHOW)->click();
    EXPECT_EQ(page.Ctrl<QLineEdit>(IDC_SECRET)->echoMode(), QLineEdit::Password);

    // A pasted line break never reaches the record.
    page.Ctrl<QLineEdit>(IDC_SECRET)->setText("a\r\nb");
    Rec out;
    Table().Save(page, out);
    EXPECT_EQ(out.on, 1);
    EXPECT_EQ(out.kind, 7);
    EXPECT_EQ(out.port, 1);
    EXPECT_EQ(out.mask, 0xDEADBEEFu);
    EXPECT_EQ(out.name, "\xd6\xd0\xce\xc4" "abcdefgh");
    EXPECT_EQ(out.secret, "ab");

    // Enable rule: the port and the name follow the check box, also when it is loaded.
    EXPECT_TRUE(page.GetDlgItem(IDC_PORT)->isEnabled());
    page.Ctrl<QCheckBox>(IDC_ON)->click();
    EXPECT_FALSE(page.GetDlgItem(IDC_PORT)->isEnabled());
    EXPECT_FALSE(page.GetDlgItem(IDC_NAME)->isEnabled());
    in.on = 1;
    Table().Load(page, in);
    EXPECT_TRUE(page.GetDlgItem(IDC_NAME)->isEnabled());

    // What the generic tests read.
    const FieldInfo* port = Table().Find(IDC_PORT);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->kind, FieldKind::Number);
    EXPECT_EQ(port->rule.min, 1);
    EXPECT_EQ(port->labelId, IDC_PORT_LABEL);
    EXPECT_EQ(Table().Fields().size(), 6u);
}

// The rows beyond the plain member: bits of one member, a radio pair, a
// number in another unit, a nested member, wide text, addresses.
struct Inner {
    std::int32_t merge = 0;
};
struct Wide {
    std::int32_t type = 0;
    std::int32_t mode = 0;
    std::int32_t bytes = 0;
    Inner inner;
    std::wstring addr;
    std::string ip;
    std::uint32_t ipNumber = 0;
};

enum : int { IDC_BIT0 = 2001, IDC_BIT2, IDC_BY_SIZE, IDC_BY_TIME, IDC_MB, IDC_MERGE, IDC_ADDR, IDC_IP, IDC_IPN };
constexpr RadioItem kSplit[] = {{IDC_BY_SIZE, 0}, {IDC_BY_TIME, 1}};

const RecordDesc<Wide>& WideDesc() {
    static const auto d = RecordDesc<Wide>("STATE").Member("Type", &Wide::type).Member("Mode", &Wide::mode);
    return d;
}

// A table over a description takes each row's key from it.
const CFieldTable<Wide>& KeyedWideTable() {
    static const auto table = CFieldTable<Wide>(WideDesc())
                                  .Bit(IDC_BIT0, &Wide::type, 0)
                                  .Bit(IDC_BIT2, &Wide::type, 2)
                                  .Radio(kSplit, &Wide::mode);
    return table;
}

const CFieldTable<Wide>& WideTable() {
    static const auto table = CFieldTable<Wide>()
                                  .Bit(IDC_BIT0, &Wide::type, 0)
                                  .Bit(IDC_BIT2, &Wide::type, 2)
                                  .Radio(kSplit, &Wide::mode)
                                  .Number(IDC_MB, &Wide::bytes, {.min = 1, .max = 512}).Scale(1048576)
                                  .Check(IDC_MERGE, [](auto& r) -> auto& { return r.inner.merge; })
                                  .Text(IDC_ADDR, &Wide::addr).Chars(L"ab.")
                                  .Ip(IDC_IP, &Wide::ip)
                                  .Ip(IDC_IPN, &Wide::ipNumber);
    return table;
}

class WidePage : public CFormPage {
public:
    WidePage() : CFormPage(49, 209) {
        WideTable().BuildForm(*this, this);
        WideTable().Prepare(*this);
    }
};

TEST_F(FieldKit, BitsRadiosScalesNestedMembersAndAddresses) {
    WidePage page;
    Wide in;
    in.type = 0b1010;  // bit 0 clear, bit 2 clear, bits 1 and 3 not bound
    in.mode = 7;       // no button has it: counts as "on"
    in.bytes = 3 * 1048576 + 5;
    in.inner.merge = 1;
    in.addr = L"中.a";
    in.ip = "10.1.2.3";
    in.ipNumber = 0xC0A80001;
    WideTable().Load(page, in);
    EXPECT_FALSE(page.Ctrl<QCheckBox>(IDC_BIT0)->isChecked());
    EXPECT_TRUE(page.Ctrl<QRadioButton>(IDC_BY_TIME)->isChecked());
    EXPECT_EQ(page.Ctrl<CRangeNumber>(IDC_MB)->text(), "3");
    EXPECT_TRUE(page.Ctrl<QCheckBox>(IDC_MERGE)->isChecked());
    EXPECT_EQ(page.Ctrl<CIpAddressEdit>(IDC_IPN)->Text(), "192.168.0.1");

    page.Ctrl<QCheckBox>(IDC_BIT2)->click();
    page.Ctrl<QRadioButton>(IDC_BY_SIZE)->click();
    page.Ctrl<CRangeNumber>(IDC_MB)->setText("600");  // the maximum while typing
    page.Ctrl<CIpAddressEdit>(IDC_IP)->Clear();
    Wide out = in;
    WideTable().Save(page, out);
    EXPECT_EQ(out.type, 0b1110);  // bit 2 set, the unbound bits kept
    EXPECT_EQ(out.mode, 0);
    EXPECT_EQ(out.bytes, 512 * 1048576);
    EXPECT_EQ(out.inner.merge, 1);
    EXPECT_EQ(out.addr, L"中.a");  // wide text as it was, no code page on the way
    EXPECT_EQ(out.ip, "");         // a blank address is an empty text
    EXPECT_EQ(out.ipNumber, 0xC0A80001u);

    // The keys the generic tests read; a repeated child's rows carry its index.
    EXPECT_EQ(KeyedWideTable().Find(IDC_BIT2)->key, "STATE/Type");
    EXPECT_EQ(KeyedWideTable().Find(IDC_BY_SIZE)->key, "STATE/Mode");
    EXPECT_EQ(WideTable().Find(IDC_BIT2)->key, "");  // no description, no key
    EXPECT_EQ(WideTable().Find(IDC_BIT2)->bit, 2);
    EXPECT_EQ(WideTable().Find(IDC_MB)->scale, 1048576);
    FieldInfo channel;
    channel.key = "CAN/CAN%d/Enable";
    const auto rows = fieldkit::RowsWithin(std::span<const FieldInfo>(&channel, 1), &page, 5);
    EXPECT_EQ(rows[0].key, "CAN/CAN5/Enable");
    EXPECT_EQ(rows[0].within, &page);
}

// A repeated child (one tab per channel) whose texts the page's language
// changes set: its rows' texts are bound on the page, not on the child.
class ChildTab : public QWidget, public CCtrlHost {
public:
    explicit ChildTab(QWidget* parent) : QWidget(parent), CCtrlHost(this, 2036) {}
};

enum : int { IDC_TAB_ON = 1213, IDC_TAB_KIND = 1214, IDC_TAB_KIND_LABEL = 1444 };

const CFieldTable<Rec>& TabTable() {
    static const auto table = CFieldTable<Rec>()
                                  .Check(IDC_TAB_ON, &Rec::on).OwnText()
                                  .Combo(IDC_TAB_KIND, &Rec::kind, kKinds).Label(IDC_TAB_KIND_LABEL);
    return table;
}

TEST_F(FieldKit, ChildRowsBindTheirTextsOnThePage) {
    CFormPage page(49, 209);
    auto* tab = new ChildTab(&page);
    tab->AddCtrl<QCheckBox>(IDC_TAB_ON)->setText("CAN3");
    tab->AddCtrl<QComboBox>(IDC_TAB_KIND);
    tab->AddCtrl<QLabel>(IDC_TAB_KIND_LABEL);
    TabTable().Prepare(*tab, page);

    EXPECT_EQ(tab->BoundTexts().Bound().size(), 0u);
    const auto bound = page.BoundTexts().Bound();
    ASSERT_EQ(bound.size(), 1u);  // the label; the box keeps its own name
    EXPECT_EQ(bound[0].first, tab->GetDlgItem(IDC_TAB_KIND_LABEL));
    EXPECT_EQ(bound[0].second, ResTextId(2036, IDC_TAB_KIND_LABEL));

    // The page's language change sets the child's combo items and keeps the box's name.
    auto* kind = tab->Ctrl<QComboBox>(IDC_TAB_KIND);
    ASSERT_EQ(kind->count(), 3);
    kind->setItemText(1, "stale");
    page.UpdateLanguage();
    EXPECT_EQ(kind->itemText(1).toStdWString(), LoadLangString(450));
    EXPECT_EQ(tab->Ctrl<QCheckBox>(IDC_TAB_ON)->text(), "CAN3");
}

// Rows whose choices are the page's: a combo it fills by the model (a
// language change must not put the whole table back) and an interface
// address that is never an empty text.
struct Chosen {
    std::int32_t nic = 0;
    std::string gateway;
    std::int32_t band = 0;
};

enum : int { IDC_NIC = 3001, IDC_GATEWAY, IDC_24G, IDC_5G };
constexpr RadioItem kBands[] = {{IDC_24G, 0}, {IDC_5G, 1}};

const CFieldTable<Chosen>& ChosenTable() {
    static const auto table = CFieldTable<Chosen>()
                                  .Combo(IDC_NIC, &Chosen::nic, {}).PageItems()
                                  .Ip(IDC_GATEWAY, &Chosen::gateway).BlankIsZero()
                                  .Radio(kBands, &Chosen::band).OwnText();
    return table;
}

TEST_F(FieldKit, PageFilledCombosAndAddressesNeverBlank) {
    CFormPage page(49, 209);
    ChosenTable().BuildForm(page, &page);
    auto* nic = page.Ctrl<QComboBox>(IDC_NIC);
    AddComboItem(nic, 1, QStringLiteral("eth0"));
    AddComboItem(nic, 3, QStringLiteral("wlan0"));
    page.Ctrl<QRadioButton>(IDC_5G)->setText(QStringLiteral("5G"));
    ChosenTable().Prepare(page);
    EXPECT_EQ(nic->count(), 2);
    auto* gateway = page.Ctrl<CIpAddressEdit>(IDC_GATEWAY);

    ChosenTable().Load(page, {3, "300.1.2.3", 1});
    EXPECT_EQ(GetComboSelData(nic), 3u);
    EXPECT_EQ(gateway->Text(), "0.0.0.0");  // malformed: the zero address, not a blank
    page.ApplyTexts();
    EXPECT_EQ(nic->count(), 2);
    EXPECT_EQ(GetComboSelData(nic), 3u);
    EXPECT_EQ(page.Ctrl<QRadioButton>(IDC_5G)->text(), "5G");  // no template text over the page's name

    gateway->Clear();
    Chosen out;
    ChosenTable().Save(page, out);
    EXPECT_EQ(out.nic, 3);
    EXPECT_EQ(out.gateway, "0.0.0.0");
    EXPECT_EQ(out.band, 1);
    EXPECT_TRUE(ChosenTable().Find(IDC_NIC)->pageItems);
}

// The generic checks hold a page's rows across its next load, which refills the page's list.
TEST_F(FieldKit, OfferedItemsOutliveThePagesList) {
    std::vector<ComboItem> offered{{1, 0}, {3, 1077}};
    const std::span<const ComboItem> kept = fieldkit::LastingItems(offered);
    offered = {{7, 0}};
    offered.shrink_to_fit();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].value, 3u);
    EXPECT_EQ(kept[1].stringId, 1077u);
    EXPECT_EQ(fieldkit::LastingItems({{1, 0}, {3, 1077}}).data(), kept.data());  // one copy of a list
}

// A combo whose items the page makes (numbers, items that come and go):
// the table selects and reads values but never puts its own items in, not
// when prepared and not when the language changes.
struct Times {
    std::int32_t times = 0;
};
constexpr ComboItem kTimes[] = {{1, 0}, {2, 0}, {3, 0}};

TEST_F(FieldKit, ComboFilledByThePageKeepsItsItems) {
    static const auto table = CFieldTable<Times>().Combo(IDC_KIND, &Times::times, kTimes).PageItems();
    CFormPage page(49, 209);
    auto* combo = page.AddCtrl<QComboBox>(IDC_KIND);
    for (int n = 1; n <= 3; ++n) combo->addItem(QString::number(n), n);
    table.Prepare(page);
    page.ApplyTexts();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "3");
    EXPECT_TRUE(table.Find(IDC_KIND)->pageItems);

    table.Load(page, Times{2});
    EXPECT_EQ(combo->currentText(), "2");
    combo->setCurrentIndex(2);
    Times out;
    table.Save(page, out);
    EXPECT_EQ(out.times, 3);
}

// Combos whose items are no string texts: numbers with a unit, and items
// that follow the model, which the page fills itself.
struct Choice {
    std::int32_t baud = 0;
    std::int32_t kind = 0;
};
enum : int { IDC_BAUD = 3001, IDC_MODEL_KIND };
constexpr ComboItem kBauds[] = {{1000, 0}, {10417, 0}, {20000, 0}};

const CFieldTable<Choice>& ChoiceTable() {
    static const auto table = CFieldTable<Choice>()
                                  .Combo(IDC_BAUD, &Choice::baud, kBauds).ItemFormat(L"%d bps")
                                  .Combo(IDC_MODEL_KIND, &Choice::kind, kKinds).PageItems();
    return table;
}

TEST_F(FieldKit, CombosWithFormattedOrPageItems) {
    CFormPage page(49, 209);
    ChoiceTable().BuildForm(page, &page);
    auto* kinds = page.Ctrl<QComboBox>(IDC_MODEL_KIND);
    // The model offers two of the three kinds.
    AddComboItem(kinds, 0, QStringLiteral("zero"));
    AddComboItem(kinds, 7, QStringLiteral("seven"));
    ChoiceTable().Prepare(page);
    auto* bauds = page.Ctrl<QComboBox>(IDC_BAUD);
    ASSERT_EQ(bauds->count(), 3);
    EXPECT_EQ(bauds->itemText(1), "10417 bps");
    EXPECT_EQ(kinds->count(), 2) << "the table filled the page's combo";

    ChoiceTable().Load(page, Choice{10417, 7});
    EXPECT_EQ(bauds->currentText(), "10417 bps");
    EXPECT_EQ(kinds->currentText(), "seven");
    // A language change keeps both item lists.
    page.ApplyTexts();
    EXPECT_EQ(bauds->itemText(2), "20000 bps");
    EXPECT_EQ(kinds->count(), 2);
    bauds->setCurrentIndex(2);
    kinds->setCurrentIndex(0);
    Choice out;
    ChoiceTable().Save(page, out);
    EXPECT_EQ(out.baud, 20000);
    EXPECT_EQ(out.kind, 0);
    // A value the table lacks is shown as a kept choice, in the row's format,
    // and saved as it stands (the choice before would change it unasked); a
    // language change keeps it, and the next load of an offered value takes it
    // away. The items a page offers follow the model: the page's choice stays.
    ChoiceTable().Load(page, Choice{9600, 1});
    EXPECT_EQ(bauds->currentText(), "9600 bps");
    EXPECT_TRUE(KeptChoice(bauds));
    EXPECT_EQ(kinds->currentIndex(), 0);
    EXPECT_FALSE(HasKeptChoice(kinds));
    page.ApplyTexts();
    EXPECT_EQ(bauds->currentText(), "9600 bps");
    ChoiceTable().Save(page, out);
    EXPECT_EQ(out.baud, 9600);
    EXPECT_EQ(out.kind, 0);
    ChoiceTable().Load(page, Choice{10417, 7});
    EXPECT_FALSE(HasKeptChoice(bauds));
    EXPECT_EQ(bauds->count(), 3);
}

// A stored value no item has: kept as it stands, or the first item where the row says so.
TEST_F(FieldKit, ComboWithAValueNoItemHas) {
    struct Two {
        std::int32_t keep = 0;
        std::int32_t first = 0;
    };
    enum : int { IDC_KEEP = 3001, IDC_FIRST };
    static const auto table = CFieldTable<Two>().Combo(IDC_KEEP, &Two::keep, kKinds).Combo(IDC_FIRST, &Two::first, kKinds).OrFirst();
    CFormPage page(49, 209);
    table.BuildForm(page, &page);
    table.Prepare(page);
    table.Load(page, {1, 1});
    table.Load(page, {5, 5});
    Two out;
    table.Save(page, out);
    EXPECT_EQ(out.keep, 5);
    EXPECT_EQ(out.first, 0);
    EXPECT_TRUE(table.Find(IDC_FIRST)->orFirst);
}

// A combo that shows some bits of a member (the work mode in bit 7 of a CAN
// channel's Mode flags) keeps the member's other bits, also those another row holds.
TEST_F(FieldKit, MaskedComboKeepsTheOtherBits) {
    struct Flags {
        std::uint8_t Mode = 0;
    };
    enum : int { IDC_WORK = 3011, IDC_BIT6 };
    static constexpr ComboItem kWork[] = {{0x80, 449}, {0x00, 450}};
    static const auto table =
        CFieldTable<Flags>().Combo(IDC_WORK, &Flags::Mode, kWork).Mask(0x80).Bit(IDC_BIT6, &Flags::Mode, 6);
    CFormPage page(49, 209);
    table.BuildForm(page, &page);
    table.Prepare(page);
    table.Load(page, {0xC5});
    EXPECT_EQ(GetComboSelData(page.Ctrl<QComboBox>(IDC_WORK)), 0x80u);
    EXPECT_TRUE(page.Ctrl<QCheckBox>(IDC_BIT6)->isChecked());
    SelectComboByData(page.Ctrl<QComboBox>(IDC_WORK), 0x00);
    Flags out{0xC5};
    table.Save(page, out);
    EXPECT_EQ(out.Mode, 0x45);
    table.Load(page, {0x05});
    EXPECT_EQ(GetComboSelData(page.Ctrl<QComboBox>(IDC_WORK)), 0x00u);
    EXPECT_EQ(table.Find(IDC_WORK)->mask, 0x80);
}

TEST_F(FieldKit, UnknownControlIdIsReported) {
    std::vector<int> missing;
    auto previous = SetMissingCtrlHandler([&](const QObject*, int id, const char*) { missing.push_back(id); });
    CFormPage page(49, 209);
    page.AddCtrl<QLabel>(5);
    EXPECT_EQ(page.Ctrl<QLineEdit>(5), nullptr);  // there, but of another type
    EXPECT_EQ(page.Ctrl<QLabel>(6), nullptr);
    EXPECT_EQ(page.GetDlgItem(7), nullptr);       // the quiet lookup
    page.BindTemplateText(8);
    SetMissingCtrlHandler(previous);
    EXPECT_EQ(missing, (std::vector<int>{5, 6, 8}));
}

TEST_F(FieldKit, IniDocumentRefusesLineBreaks) {
    IniDocument doc;
    EXPECT_TRUE(doc.SetValue(L"MQTT", L"User", L"a=b"));
    EXPECT_FALSE(doc.SetValue(L"MQTT", L"User", L"x\r\n[GEN]\r\nDevType=3"));
    EXPECT_FALSE(doc.SetValue(L"MQTT", L"Us\ner", L"x"));
    EXPECT_FALSE(doc.SetValue(L"MQ\rTT", L"User", L"x"));
    EXPECT_EQ(doc.GetValue(L"MQTT", L"User", L""), L"a=b");
    EXPECT_EQ(doc.Serialize(), L"[MQTT]\r\nUser=a=b\r\n");
}

class CountingDlg : public CBaseDlg {
public:
    CountingDlg() : CBaseDlg(182) {}
    int builds = 0, inits = 0, destroys = 0;

protected:
    void BuildDialog() override { ++builds; }
    BOOL OnDialogInit() override { return ++inits, TRUE; }
    BOOL OnDialogDestroy() override { return ++destroys, TRUE; }
};

class ClosingRunner : public IModalRunner {
public:
    ClosingRunner() : m_previous(SetModalRunner(this)) {}
    ~ClosingRunner() override { SetModalRunner(m_previous); }
    int Run(QDialog& d) override {
        d.done(IDOK);
        return IDOK;
    }

private:
    IModalRunner* m_previous;
};

TEST_F(FieldKit, SecondDoModalInitialisesAndDestroysAgain) {
    ClosingRunner runner;
    CountingDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.builds, 1);
    EXPECT_EQ(dlg.inits, 2);
    EXPECT_EQ(dlg.destroys, 2);
}

}  // namespace

namespace {

// A row over a described record takes its member's key in the record's place:
// the home, or the place the page names (an indexed section, a "%d" child).
TEST_F(FieldKit, DescribedRowsTakeTheirKeysFromTheDescription) {
    const auto cascade = CFieldTable<CANFDCascadeCfg>(CascadeDesc())
                             .Check(1, &CANFDCascadeCfg::Enable)
                             .Check(2, [](auto& r) -> auto& { return r.Slaves[2].Forwarder; });
    EXPECT_EQ(cascade.Fields()[0].key, "Cascade/Enable");
    EXPECT_EQ(cascade.Fields()[1].key, "Cascade/SlaveAssign/Slave2/Forwarder/CAN");
    const auto net = CFieldTable<NetTransChannelCfg>(NetTransChannelDesc(), NetChannelSection(2))
                         .Number(3, &NetTransChannelCfg::RPort, {.min = 1, .max = 65535})
                         .Bit(4, &NetTransChannelCfg::Type, 1);
    EXPECT_EQ(net.Fields()[0].key, "NET2/RPort");
    EXPECT_EQ(net.Fields()[1].key, "NET2/Type");
    const auto child = CFieldTable<NetTransChannelCfg>(NetTransChannelDesc(), "NET%d").Check(5, &NetTransChannelCfg::Enable);
    EXPECT_EQ(fieldkit::RowsWithin(child.Fields(), nullptr, 1)[0].key, "NET1/Enable");
}

}  // namespace
