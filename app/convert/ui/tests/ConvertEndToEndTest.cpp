// The page with the real export library: a folder of generated record files
// scanned, one file unchecked, the rest converted to ASC, and the output read
// back: its frame lines counted; the bar of a run stopped and of one that failed.
#include "ConvertUiTestUtil.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/AdvancedSetting.h"
#include "app/convert/tests/ConvertTestUtil.h"
#include "app/kit/RangeSlider.h"
#include "app/kit/ReportList.h"
#include "app/kit/TabHost.h"
#include "testkit/TestUtil.h"

#include <QComboBox>
#include <QProgressBar>
#include <QRadioButton>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <sstream>

namespace convui {
namespace fs = std::filesystem;

namespace {

// Frame lines of an ASC file ("<time> <channel> <id> Rx d <len> <bytes>").
int AscFrames(const std::string& path) {
    std::istringstream in(testkit::ReadFile(path));
    int frames = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && line.find(" Rx ") != std::string::npos)
            ++frames;
    return frames;
}

TEST(ConvertEndToEnd, ScanUncheckConvertToAsc) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    using convtest::Frame;
    convtest::WriteV3(src + "/a.CRF", {Frame(t0, 0x100, {1, 2}), Frame(t0 + 1000000, 0x101, {3})});
    convtest::WriteV3(src + "/b.CRF", {Frame(t0 + 2000000, 0x200, {4})});
    convtest::WriteV3(src + "/c.CRF", {Frame(t0 + 3000000, 0x300, {5}), Frame(t0 + 3500000, 0x301, {6}),
                                       Frame(t0 + 4000000, 0x302, {7})});

    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    ConvPage c({}, CFrameXportModule::Factory(module));
    CDataConverter& page = c.Open();
    ASSERT_TRUE(page.State().IsBound());
    c.Scan(convtest::W(src));
    CReportList* list = page.FileList()->List();
    ASSERT_EQ(list->RowCount(), 3);
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->Text(row, 0).endsWith(QStringLiteral("b.CRF"))) list->SetChecked(row, false);

    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    type->setCurrentIndex(type->findData(kExportAsc));
    emit type->activated(type->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));
    page.UpperTabs()->setCurrentIndex(1);
    page.Advanced()->Ctrl<QRadioButton>(IDC_ADV_PER_SOURCE)->click();
    page.UpperTabs()->setCurrentIndex(0);

    c.h.boxes.answers = {IDNO};
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, std::chrono::seconds(60)));
    ASSERT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";

    EXPECT_EQ(AscFrames(dst + "/CAN0_CHANNEL/CH0_a.asc"), 2);
    EXPECT_EQ(AscFrames(dst + "/CAN0_CHANNEL/CH0_c.asc"), 3);
    EXPECT_FALSE(fs::exists(dst + "/CAN0_CHANNEL/CH0_b.asc")) << "the unchecked file is not converted";
}

// A range narrowed on the general tab is what a conversion takes, also after
// the user looked at the advanced tab and switched the language.
TEST(ConvertEndToEnd, ANarrowedRangeHoldsAcrossTabAndLanguage) {
    convtest::PinTimeZone("UTC");
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // One frame a second for 100 s.
    const std::uint64_t t0 = 1455874201ull * 1000000;
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 100; ++i) frames.push_back(convtest::Frame(t0 + i * 1000000, 0x100, {1}));
    convtest::WriteV3(src + "/a.CRF", frames);

    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    ConvPage c({}, CFrameXportModule::Factory(module));
    CDataConverter& page = c.Open();
    c.Scan(convtest::W(src));
    ASSERT_EQ(page.FileList()->List()->RowCount(), 1);
    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    type->setCurrentIndex(type->findData(kExportAsc));
    emit type->activated(type->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));

    // The scan found 0 s .. 99 s; the left thumb to the middle chooses 49 s up to
    // the end, the last second included: frames 49 .. 99, with the lower bound
    // in the range and the upper one out.
    auto* slider = page.General()->Ctrl<CRangeSlider>(IDC_GEN_SLIDER);
    slider->SetSelection(0.5, 1.0);
    emit slider->rangeChanged(0);
    page.UpperTabs()->setCurrentIndex(1);
    page.UpperTabs()->setCurrentIndex(0);
    c.h.SetLanguage(testkit::UiLanguage::English);

    c.h.boxes.answers = {IDNO};
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, std::chrono::seconds(60)));
    ASSERT_EQ(c.h.boxes.Texts(), std::vector<std::wstring>{LoadLangString(IDS_CONV_OPEN_FOLDER)}) << "result 0";
    int converted = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dst))
        if (entry.path().extension() == ".asc") converted += AscFrames(entry.path().string());
    EXPECT_EQ(converted, 51);
}

// The bar tells how far a run got: the library's last report before the
// run was stopped, or before a write failed, not its end.
TEST(ConvertEndToEnd, TheBarOfAStoppedOrFailedRunShowsHowFarItGot) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    // 24 MiB: five reads. Stopped at the first report of 30 per cent.
    ASSERT_GT(convtest::rg::WriteLargeV3File(src + "/big.CRF", 24ull << 20, 4096, false), 0u);
    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    std::unique_ptr<convtest::GatedXport> gated;  // outlives the page, which releases it
    ConvPage c({}, [&](std::string* error) -> IFrameXport* {
        IFrameXport* real = module->CreateManager(error);
        if (real) gated = std::make_unique<convtest::GatedXport>(real, convtest::GatedXport::At::Progress30);
        return gated.get();
    });
    CDataConverter& page = c.Open();
    auto* bar = page.findChild<QProgressBar*>(QString::number(IDC_CONV_PROGRESS));
    ASSERT_NE(bar, nullptr);
    c.Scan(convtest::W(src));
    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    type->setCurrentIndex(type->findData(kExportTxt));
    emit type->activated(type->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));

    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return bar->value() >= 30; }, std::chrono::seconds(60)));
    const int reached = bar->value();
    c.h.Click(IDC_CONV_STOP);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, std::chrono::seconds(60)));
    EXPECT_EQ(bar->value(), reached) << "stopped";
    EXPECT_TRUE(c.h.boxes.shown.empty());

    // Two files; the output of the first is a full disk: the run fails at the
    // end of the first file, before half the way.
    fs::remove_all(src);
    fs::remove_all(dst);
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 200; ++i) frames.push_back(convtest::Frame(t0 + i * 1000, 0x100, {1, 2, 3}));
    convtest::WriteV3(src + "/a.CRF", frames);
    for (auto& f : frames) f.time += 1000000;
    convtest::WriteV3(src + "/b.CRF", frames);
    fs::create_directories(dst + "/CAN0_CHANNEL");
    ASSERT_EQ(symlink("/dev/full", (dst + "/CAN0_CHANNEL/CH0_a.txt").c_str()), 0);
    c.Scan(convtest::W(src));
    ASSERT_EQ(page.FileList()->List()->RowCount(), 2);
    page.UpperTabs()->setCurrentIndex(1);
    page.Advanced()->Ctrl<QRadioButton>(IDC_ADV_PER_SOURCE)->click();
    page.UpperTabs()->setCurrentIndex(0);
    c.h.boxes.shown.clear();
    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, std::chrono::seconds(60)));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].text.rfind(ConvertResultText(kXportDiskFull), 0), 0u);
    EXPECT_NE(c.h.boxes.shown[0].text.find(convtest::W(dst + "/CAN0_CHANNEL/CH0_a.txt")), std::wstring::npos);
    EXPECT_GT(bar->value(), 0) << "failed";
    EXPECT_LT(bar->value(), 50) << "failed";
}

// With "abort" chosen, a damaged file ends the run: the box names the damage
// and the bar stays where the library left it, short of the files not reached.
TEST(ConvertEndToEnd, ARunAbortedAtADamagedFileDoesNotShowItsEnd) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec"), dst = dir.file("out");
    fs::create_directories(src);
    const std::uint64_t t0 = 1455874201ull * 1000000;
    convtest::rg::V3File damaged;
    damaged.tmStart = damaged.tmFirst = damaged.tmEnd = static_cast<std::uint32_t>(t0 / 1000000);
    for (int b = 0; b < 2; ++b) {
        convtest::rg::V3Block block;
        for (std::uint64_t i = 0; i < 50; ++i)
            block.frames.push_back(convtest::Frame(t0 + (b * 50 + i) * 1000, 0x100, {1, 2}));
        block.compressed = true;
        block.corruptStream = b == 1;
        damaged.blocks.push_back(block);
    }
    ASSERT_TRUE(testkit::WriteFile(src + "/a.CRF", convtest::rg::BuildV3(damaged)));
    std::vector<convtest::rg::V3Frame> frames;
    for (std::uint64_t i = 0; i < 200; ++i) frames.push_back(convtest::Frame(t0 + 1000000 + i * 1000, 0x100, {1}));
    convtest::WriteV3(src + "/b.CRF", frames);

    const auto module = CFrameXportModule::Load(testkit::BinDir() + "/libframexport.so");
    ASSERT_TRUE(module->IsLoaded()) << module->Error();
    ConvPage c({}, CFrameXportModule::Factory(module));
    CDataConverter& page = c.Open();
    auto* bar = page.findChild<QProgressBar*>(QString::number(IDC_CONV_PROGRESS));
    ASSERT_NE(bar, nullptr);
    c.Scan(convtest::W(src));
    ASSERT_EQ(page.FileList()->List()->RowCount(), 2);
    auto* type = page.General()->Ctrl<QComboBox>(IDC_GEN_TYPE);
    type->setCurrentIndex(type->findData(kExportTxt));
    emit type->activated(type->currentIndex());
    TypeInto(page.General()->Ctrl<QLineEdit>(IDC_GEN_DST), QString::fromStdString(dst));
    page.UpperTabs()->setCurrentIndex(1);
    page.Advanced()->Ctrl<QRadioButton>(IDC_ADV_ABORT)->click();
    page.UpperTabs()->setCurrentIndex(0);

    c.h.Click(IDC_CONV_START);
    ASSERT_TRUE(testkit::WaitUntilQt([&] { return page.State().IsIdle(); }, std::chrono::seconds(60)));
    ASSERT_EQ(c.h.boxes.shown.size(), 1u);
    EXPECT_EQ(c.h.boxes.shown[0].text.rfind(ConvertResultText(kXportDamaged), 0), 0u);
    EXPECT_NE(c.h.boxes.shown[0].text.find(L"a.CRF"), std::wstring::npos);
    EXPECT_LT(bar->value(), 100) << "b.CRF was not converted";
}

}  // namespace

}  // namespace convui
