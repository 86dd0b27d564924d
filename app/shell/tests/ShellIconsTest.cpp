// The tool-bar and navigation icons ship beside the program, one file for each
// entry of the tool bar's and the module table's icon columns, drawn at the
// sizes the bars show them, and the window shows them.
#include "app/shell/frame/MainFrame.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace shelltest {

namespace {

// The standard tool bar's commands and their icon files, as the product names them.
const std::vector<std::pair<UINT, std::string>> kToolbarIcons = {
    {32771, "toolbar_load.ico"},     {32773, "toolbar_save.ico"},    {32780, "toolbar_time.ico"},
    {32782, "toolbar_getcfg.ico"},   {32781, "toolbar_setcfg.ico"},  {32835, "toolbar_setcfg.ico"},
    {32793, "toolbar_pause.ico"},    {32794, "toolbar_continue.ico"}, {32795, "toolbar_clrstore.ico"},
    {32787, "toolbar_devinfo.ico"},  {57664, "toolbar_about.ico"},
};

// The navigation tree's icon files.
const std::set<std::string> kTreeIcons = {
    "tree_hardware.ico", "tree_logging.ico",  "tree_filemgr.ico",  "tree_comm.ico",        "tree_gps.ico",
    "toolbar_saveas.ico", "tree_filter.ico",  "tree_trigger.ico",  "tree_network.ico",     "tree_can.ico",
    "tree_general.ico",  "tree_dataconvert.ico", "tree_lin.ico",   "tree_di.ico",          "tree_do.ico",
    "tree_firmwareupdate.ico", "tree_sms.ico", "tree_diskusage.ico", "tree_gps_track.ico", "tree_net_transfer.ico",
};

std::string IconPath(const std::string& file) { return testkit::BinDir() + "/ico/" + file; }

// The share of an image's pixels that are drawn, and of those that are the
// white sign on the badge: a picture that a user can tell at that size.
struct Coverage {
    double drawn = 0, sign = 0;
};
Coverage CoverageOf(const QImage& image) {
    int drawn = 0, sign = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 128) continue;
            ++drawn;
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++sign;
        }
    const double all = image.width() * image.height();
    return {drawn / all, drawn ? sign / static_cast<double>(drawn) : 0};
}

}  // namespace

// Every file the tables name ships, holds the sizes the bars and the tree draw,
// is a Windows icon by an outside reader's word, and shows a sign of its own.
TEST(ShellIcons, EveryIconOfTheTablesShipsLegibleAtItsSize) {
    std::set<std::string> files(kTreeIcons);
    for (const auto& [command, file] : kToolbarIcons) files.insert(file);
    for (int id = 0; id < kModuleCount; ++id) {
        const ModuleRow* row = FindModuleRow(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(kTreeIcons.count(plat::WideToUtf8(row->iconFile)), 1u) << id;
    }
    std::map<std::string, QImage> at32;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string path = IconPath(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(path));
        const auto told = testkit::RunCommand("file -b " + testkit::ShellQuote(path));
        EXPECT_EQ(told.out.rfind("MS Windows icon resource - 4 icons", 0), 0u) << told.out;
        QImageReader reader(QString::fromStdString(path));
        ASSERT_EQ(reader.imageCount(), 4);
        std::set<int> sizes;
        for (int i = 0; i < reader.imageCount(); ++i) {
            ASSERT_TRUE(reader.jumpToImage(i));
            const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.width(), image.height());
            sizes.insert(image.width());
            const Coverage c = CoverageOf(image);
            EXPECT_GT(c.drawn, 0.7) << image.width();
            EXPECT_GT(c.sign, 0.03) << image.width();
            EXPECT_LT(c.sign, 0.6) << image.width();
            if (image.width() == 32) at32[file] = image;
        }
        EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48}));
    }
    // No two files show the same picture.
    for (auto a = at32.begin(); a != at32.end(); ++a)
        for (auto b = std::next(a); b != at32.end(); ++b) EXPECT_NE(a->second, b->second) << a->first << " " << b->first;
}

// The window's tool bar and tree show the shipped pictures, not stand-ins.
TEST(ShellIcons, TheWindowShowsTheShippedIcons) {
    testkit::EnsureQtApp();
    StartedProgram program;  // its folder holds the icons the build drew
    ASSERT_TRUE(std::filesystem::is_directory(program.folder.file("ico")));
    ASSERT_TRUE(program.Start());
    CMainFrame* frame = program.app.MainFrame();
    for (const auto& [command, file] : kToolbarIcons) {
        SCOPED_TRACE(file);
        const QImage shown = frame->Action(command)->icon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage shipped = QIcon(QString::fromStdString(IconPath(file))).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, shipped);
    }
    const std::vector<QIcon> tree = CreateModuleImageList();
    for (int id = 0; id < kModuleCount; ++id) {
        const QImage shown = tree[static_cast<size_t>(id)].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage shipped = QIcon(QString::fromStdString(IconPath(plat::WideToUtf8(FindModuleRow(id)->iconFile))))
                                   .pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, shipped) << id;
    }
    frame->CloseSequence();
}

}  // namespace shelltest
