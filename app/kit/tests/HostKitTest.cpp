// Tab host, type host, channel switcher, IPv4 and mask edits, and the Qt
// side of the program starter.
#include "app/kit/BaseDlg.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/ChannelSwitcher.h"
#include "app/kit/FormPage.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ScrollHost.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/kit/TypeHost.h"
#include "app/kit/UiSeams.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class HostKit : public ::testing::Test {
protected:
    void SetUp() override { testkit::EnsureQtApp(); }
};

TEST_F(HostKit, DialogsWithoutAParentBelongToTheProgramsWindow) {
    QMainWindow window;
    window.show();
    QWidget inside(&window);
    EXPECT_EQ(DialogOwner(&inside), &window);
    EXPECT_EQ(DialogOwner(nullptr), &window);

    // The Qt runner owns a parentless dialog to the window for the run, and lets go after.
    QDialog dialog;
    QWidget* ownerDuringRun = nullptr;
    bool stillADialog = false;
    QTimer::singleShot(0, &dialog, [&] {
        ownerDuringRun = dialog.parentWidget();
        stillADialog = dialog.isWindow();
        dialog.reject();
    });
    EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
    EXPECT_EQ(ownerDuringRun, &window);
    EXPECT_TRUE(stillADialog) << "a dialog with an owner is still a window of its own";
    EXPECT_EQ(dialog.parentWidget(), nullptr);

    // A message box asked for without a parent opens in front of the window.
    auto box = CQtMessageBoxHost::CreateBox(nullptr, L"caption", L"text", MB_OK);
    EXPECT_EQ(box->parentWidget(), &window);
}

// A title bar draws the caption in a bold font between the window's icon and
// its buttons: a box narrower than that cuts the caption ("TERVIX...ion Tool").
TEST_F(HostKit, AMessageBoxIsWideEnoughForItsWholeCaption) {
    for (const wchar_t* caption : {L"TERVIX Configuration Tool", L"TERVIX配置工具", L"Notice"}) {
        SCOPED_TRACE(QString::fromWCharArray(caption).toStdString());
        for (const wchar_t* text : {L"OK?", L"No device is connected!"}) {
            auto box = CQtMessageBoxHost::CreateBox(nullptr, caption, text, MB_OK | MB_ICONINFORMATION);
            box->show();
            QApplication::processEvents();
            QFont title = box->font();
            title.setBold(true);
            // The icon and the buttons of a title bar take some 100 pixels beside the caption.
            EXPECT_GE(box->width(), QFontMetrics(title).horizontalAdvance(QString::fromWCharArray(caption)) + 100);
            // The title bar is the window manager's: a picture of the screen shows it.
            if (const char* dir = std::getenv("LS_SHOTS_DIR"); dir && *dir && caption[0] != L'N' && text[0] == L'N') {
                (void)QTest::qWaitForWindowExposed(box.get(), testkit::kHangBoundMs);
                QTest::qWait(300);
                const QString name = QString("%1/message-box-%2.png").arg(dir, caption[6] == L' ' ? "en" : "zh");
                EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(name));
            }
            box->hide();
        }
    }
}

TEST_F(HostKit, ADialogTallerThanTheScreenScrollsWithItsButtonsInReach) {
    const QSize room = CScrollHost::ScreenRoom(nullptr);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* tall = new QLabel(QStringLiteral("tall"));
    tall->setObjectName(QStringLiteral("1500"));
    tall->setMinimumSize(200, room.height() + 300);
    layout->addWidget(tall);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("1"));
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    MakeDialogScrollable(&dialog);
    auto* host = dialog.findChild<CScrollHost*>();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->Body()->isAncestorOf(tall));
    EXPECT_FALSE(host->isAncestorOf(ok)) << "OK stays below the scrolling part";
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("1500")), tall);
    EXPECT_LE(dialog.sizeHint().height(), room.height() + 60);
    EXPECT_LE(dialog.minimumSizeHint().height(), room.height());
    dialog.resize(400, room.height());
    dialog.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tall->height(), room.height() + 300) << "the body keeps its size and scrolls";
    EXPECT_TRUE(host->verticalScrollBar()->isVisible());
}

// A switch of language is the user's act: a shown dialog whose new texts need
// more room grows for them, stays on the screen (moved back in when it would
// reach past its edge), never grows beyond it (it scrolls instead), and never
// shrinks; a dialog not shown keeps its size.
TEST_F(HostKit, ADialogGrowsForTheTextsOfAnotherLanguageWithinTheScreen) {
    // A window system that places windows as a desktop does, on a laptop's screen.
    RUN_ON_VIRTUAL_SCREEN("KIT_GROW_ON_XVFB", "1366x768x24");
    class Dialog : public CBaseDlg {
    public:
        Dialog() : CBaseDlg(0) {}
        QString text = QStringLiteral("Short");
        QLabel* label = nullptr;

    protected:
        void BuildDialog() override {
            auto* layout = new QVBoxLayout(this);
            label = AddCtrl<QLabel>(1500);
            layout->addWidget(label);
            layout->addLayout(AddButtonRow(*this, {}, {IDOK}));
            BindRetext(label, [this] { label->setText(text); });
        }
    };
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize room = CScrollHost::ScreenRoom(nullptr);
    const QString wide = QStringLiteral("A text of the other language that needs more room");
    const QString wider = wide.repeated(30);
    struct Case {
        const char* name;
        bool shown;
        bool nearTheCorner;   // placed where growing reaches past the screen's edge
        const QString* next;  // the text after the switch
        bool grows, stays, scrolls;  // stays: where it was
    };
    const QString shorter = QStringLiteral("S");
    const Case cases[] = {
        {"longer text", true, false, &wide, true, true, false},
        {"longer text near the corner", true, true, &wide, true, false, false},
        {"text wider than the screen", true, false, &wider, true, false, true},
        {"shorter text", true, false, &shorter, false, true, false},
        {"not shown", false, false, &wide, false, true, false},
    };
    // A top-level window is placed and sized when the window system says so:
    // each step waits until what it asked was said back (a round trip to the
    // window system) and a further round trip changes nothing.
    const auto settled = [](const QWidget& w) {
        QRect last;
        return testkit::WaitUntil([&] {
            QGuiApplication::sync();
            QCoreApplication::processEvents();
            const QRect now = w.frameGeometry();
            const bool still = now == last;
            last = now;
            return still;
        });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog dialog;
        dialog.EnsureBuilt();
        dialog.show();
        ASSERT_TRUE(settled(dialog));
        if (c.nearTheCorner) {
            const QPoint corner =
                area.bottomRight() - QPoint(dialog.frameGeometry().width() - 1, dialog.frameGeometry().height() - 1);
            dialog.move(corner);
            ASSERT_TRUE(testkit::WaitUntil([&] {
                QGuiApplication::sync();
                QCoreApplication::processEvents();
                return dialog.pos() == corner;
            }));
        }
        const QRect before = dialog.geometry();
        if (!c.shown) dialog.hide();
        dialog.text = *c.next;
        CBaseDlg::UpdateAllLanguages();
        ASSERT_TRUE(settled(dialog));
        EXPECT_EQ(dialog.label->text(), *c.next);
        const QRect after = dialog.geometry();
        if (!c.grows) {
            EXPECT_EQ(after.size(), before.size());
            continue;
        }
        EXPECT_GT(after.width(), before.width());
        EXPECT_LE(after.width(), room.width());
        EXPECT_TRUE(area.contains(dialog.frameGeometry())) << after.x() << "," << after.y();
        if (c.stays) {
            EXPECT_EQ(after.topLeft(), before.topLeft());
        }
        auto* host = dialog.findChild<CScrollHost*>();
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->horizontalScrollBar()->isVisible(), c.scrolls);
        if (c.scrolls) {
            EXPECT_EQ(after.width(), room.width());
        } else {
            EXPECT_GE(dialog.label->width(), dialog.label->sizeHint().width());
        }
    }
}

// A page left scrolled (the focus went far right and down) opens at its
// origin when it is shown again, not with its labels cut off on the left.
TEST_F(HostKit, APageShownAgainOpensAtItsOrigin) {
    QTabWidget tabs;
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* label = new QLabel(QStringLiteral("Label at the left edge"));
    auto* first = new QLineEdit;
    grid->addWidget(label, 0, 0);
    grid->addWidget(first, 0, 1);
    auto* far = new QLineEdit;
    far->setMinimumWidth(900);
    grid->addWidget(far, 1, 2);
    page->setMinimumSize(1600, 1200);
    grid->setRowMinimumHeight(0, 1000);
    auto* host = new CScrollHost(page);
    tabs.addTab(host, QStringLiteral("page"));
    tabs.addTab(new QLabel(QStringLiteral("other")), QStringLiteral("other"));
    tabs.resize(600, 400);
    tabs.show();
    QApplication::setActiveWindow(&tabs);
    first->setFocus();
    QCoreApplication::processEvents();
    // The user tabs on until the far field has the keyboard: the page follows it.
    for (int i = 0; i < 8 && QApplication::focusWidget() != far; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), far);
    QCoreApplication::processEvents();
    ASSERT_GT(host->horizontalScrollBar()->value(), 0);
    ASSERT_GT(host->verticalScrollBar()->value(), 0);

    for (const bool hideTab : {false, true}) {
        SCOPED_TRACE(hideTab ? "tab hidden and shown" : "another tab chosen");
        host->ensureWidgetVisible(far);
        ASSERT_GT(host->horizontalScrollBar()->value(), 0);
        if (hideTab) {
            tabs.setTabVisible(0, false);
            tabs.setTabVisible(0, true);
        }
        tabs.setCurrentIndex(1);
        tabs.setCurrentIndex(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(host->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(host->verticalScrollBar()->value(), 0);
        EXPECT_EQ(label->mapTo(host->viewport(), QPoint(0, 0)).x(), label->mapTo(page, QPoint(0, 0)).x());
    }
}

TEST_F(HostKit, TabHostShowsCountRetextsAndHonoursTheVeto) {
    CTabHost tabs;
    QString word = "CAN";
    for (int i = 0; i < 4; ++i) tabs.AddChild(new QLabel, [&word](int index) { return word + QString::number(index); });
    std::vector<std::pair<int, int>> switched;
    tabs.onSwitched = [&](int from, int to) { switched.emplace_back(from, to); };
    tabs.SetShownCount(2);
    EXPECT_TRUE(tabs.tabBar()->isTabVisible(1));
    EXPECT_FALSE(tabs.tabBar()->isTabVisible(2));
    EXPECT_EQ(tabs.ChildCount(), 4);

    word = "Kanal";
    tabs.Retext();
    EXPECT_EQ(tabs.tabText(3), "Kanal3");

    bool allow = false;
    tabs.mayLeave = [&](int, int) { return allow; };
    tabs.setCurrentIndex(1);
    EXPECT_EQ(tabs.currentIndex(), 0);
    allow = true;
    tabs.setCurrentIndex(1);
    EXPECT_EQ(tabs.currentIndex(), 1);
    EXPECT_EQ(switched, (std::vector<std::pair<int, int>>{{0, 1}}));

    tabs.SetShownCount(1);  // the current tab goes: back to the first
    EXPECT_EQ(tabs.currentIndex(), 0);
}

TEST_F(HostKit, TypeHostShowsOnePagePerTypeAndReportsUserChoicesOnly) {
    CFormPage page(40, 0);
    auto* host = new CTypeHost(page, 1235, 1236, &page);
    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    host->AddType(0, 449, 450, a);
    host->AddType(5, 767, 0, b);
    host->Finish();
    EXPECT_EQ(host->CurrentPage(), a);
    EXPECT_EQ(page.Ctrl<QLabel>(1236)->text(), QString::fromUtf8("扩展帧"));

    std::vector<DWORD> chosen;
    host->onTypeChanged = [&](DWORD, DWORD to) { chosen.push_back(to); };
    host->ShowType(5);  // by code: no call
    EXPECT_EQ(host->CurrentPage(), b);
    EXPECT_TRUE(page.Ctrl<QLabel>(1236)->text().isEmpty());
    EXPECT_TRUE(chosen.empty());

    auto* combo = page.Ctrl<QComboBox>(1235);
    combo->setCurrentIndex(0);
    emit combo->activated(0);  // the user's choice
    EXPECT_EQ(host->CurrentType(), 0u);
    EXPECT_EQ(chosen, (std::vector<DWORD>{0}));
    EXPECT_EQ(host->PageAs<QLabel>(5), b);
    EXPECT_EQ(host->Page(9), nullptr);
}

TEST_F(HostKit, ChannelSwitcherSavesTheShownChannelThenLoadsTheNext) {
    QComboBox combo;
    std::vector<std::string> calls;
    CChannelSwitcher sw;
    sw.Attach(&combo, [&](int ch) { calls.push_back("save" + std::to_string(ch)); },
              [&](int ch) { calls.push_back("load" + std::to_string(ch)); });
    sw.Fill(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"load0"}));
    combo.setCurrentIndex(2);
    emit combo.activated(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"load0", "save0", "load2"}));
    sw.SaveShown();
    EXPECT_EQ(calls.back(), "save2");
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), "1");
    sw.Switch(7);  // no such channel
    EXPECT_EQ(sw.Shown(), 2);
}

TEST_F(HostKit, IpAddressEditReadsWritesAndMovesOnByTyping) {
    CIpAddressEdit ip;
    ip.SetAddress(0xC0A80A01);
    EXPECT_EQ(ip.Text(), "192.168.10.1");
    EXPECT_TRUE(ip.SetText("10.0.0.254"));
    EXPECT_EQ(ip.Address(), 0x0A0000FEu);
    EXPECT_FALSE(ip.SetText("10.0.0.256"));
    EXPECT_FALSE(ip.SetText("10.0.0"));
    EXPECT_EQ(ip.Text(), "10.0.0.254");

    ip.Clear();
    EXPECT_TRUE(ip.IsBlank());
    ip.show();
    ip.Field(0)->setFocus();
    QTest::keyClicks(ip.Field(0), "172");  // three digits move on
    QTest::keyClicks(ip.focusWidget(), "16.");
    QTest::keyClicks(ip.focusWidget(), "999");  // clamped to 255 while typing
    QTest::keyClicks(ip.focusWidget(), "7");
    EXPECT_EQ(ip.Text(), "172.16.255.7");

    // Fields entered and left empty stay empty (a blank box stays blank); they read as 0.
    ip.Clear();
    for (int i = 0; i < 4; ++i) ip.Field(i)->Commit();
    EXPECT_TRUE(ip.IsBlank());
    ip.Field(0)->setText("9");
    ip.Field(0)->Commit();
    EXPECT_EQ(ip.Field(1)->text().toStdString(), "");
    EXPECT_EQ(ip.Text(), "9.0.0.0");
}

TEST_F(HostKit, MaskEditKeepsBlanks) {
    CMaskEdit edit;
    edit.SetMask("HH HH HH HH");
    edit.SetMaskedText("12 3");
    EXPECT_EQ(edit.MaskedText(), "12 3       ");  // 11 positions
    EXPECT_NE(edit.text(), edit.MaskedText());  // what text() would have lost
}

TEST_F(HostKit, ProgramStarterTakesAbsolutePathsWithoutAShell) {
    IProgramStarter& starter = GetProgramStarter();
    EXPECT_FALSE(starter.StartDetached(L"true", {}, L"/"));  // no search path
    testkit::TempDir dir;
    const std::string mark = dir.file("a;b");
    // The argument reaches the program as one word, shell characters and all.
    ASSERT_TRUE(starter.StartDetached(L"/usr/bin/touch", {QString::fromStdString(mark).toStdWString()},
                                      QString::fromStdString(dir.path()).toStdWString()));
    EXPECT_TRUE(testkit::WaitUntil([&] { return QFile::exists(QString::fromStdString(mark)); }));
}

TEST_F(HostKit, TheDesktopOffersFoldersOnlyWhereAProgramOpensThem) {
    // The desktop's opener (xdg-open) missing, present with no program set
    // for folders, or with one: only the last opens a folder.
    struct Case {
        const char* what;
        bool opener;
        const char* handler;  // what the folders' query answers; null: no query program
        bool opens;
    };
    const Case cases[] = {{"no opener", false, nullptr, false},
                          {"an opener, no program set for folders", true, "", false},
                          {"an opener and a file manager", true, "org.gnome.Nautilus.desktop", true},
                          {"an opener that finds its own way", true, nullptr, true}};
    const QByteArray path = qgetenv("PATH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempDir dir;
        const auto tool = [&](const char* name, const std::string& body) {
            ASSERT_TRUE(testkit::WriteFile(dir.file(name), "#!/bin/sh\n" + body + "\n"));
            QFile::setPermissions(QString::fromStdString(dir.file(name)), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        if (c.opener) tool("xdg-open", "exit 0");
        if (c.handler) tool("xdg-mime", std::string("echo '") + c.handler + "'");
        qputenv("PATH", QByteArray::fromStdString(dir.path()));
        EXPECT_EQ(GetDesktopOpener().CanOpenFolders(), c.opens);
        qputenv("PATH", path);
    }
}

}  // namespace
