// The customise sheet over a real main frame: what the user changes shows at
// once on the bars and comes back at the next start.
#include "app/shell/bars/DialogCustomize.h"

#include "app/shell/frame/MainFrame.h"
#include "app/shell/bars/DevListBtn.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/tests/ShellFrameFixture.h"
#include "foundation/LangResource.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace shelltest {

namespace {

class CustomizeTest : public ShellFrameFixture {
protected:
    CustomizeTest() : ShellFrameFixture({10, 12, 13}) {}

    // Runs the sheet from the bars' context menu; `use` works it as a user does.
    void Customize(const std::function<void(CDialogCustomize&)>& use) {
        std::unique_ptr<QMenu> context(frame->createPopupMenu());
        QAction* customize = nullptr;
        for (QAction* a : context->actions())
            if (a->objectName() == QString::number(ID_CUSTOMIZE)) customize = a;
        ASSERT_TRUE(customize);
        modal.hook = [&](QDialog& d) {
            auto* sheet = dynamic_cast<CDialogCustomize*>(&d);
            EXPECT_TRUE(sheet);
            if (sheet) use(*sheet);
            return IDOK;
        };
        customize->trigger();
        modal.hook = nullptr;
    }
    QList<QAction*> Buttons() const { return frame->StandardBar()->actions(); }
    QAction* Act(UINT command) const { return frame->Action(command); }
};

// Chooses the row of a list whose item carries `value` under `role`.
void ChooseRow(QListWidget* list, int role, const QVariant& value) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(role) == value) {
            list->setCurrentRow(i);
            return;
        }
    ADD_FAILURE() << "no row with " << value.toString().toStdString();
}

void Click(CDialogCustomize& sheet, int id) { sheet.Ctrl<QPushButton>(id)->click(); }

TEST_F(CustomizeTest, ButtonsMenusKeysAndOptionsChangeAtOnceAndComeBack) {
    const QList<QAction*> shipped = Buttons();
    ASSERT_TRUE(shipped.contains(Act(ID_APP_ABOUT)));
    ASSERT_FALSE(shipped.contains(Act(ID_SAVE_DEFAULT_CONFIG)));
    Customize([&](CDialogCustomize& sheet) {
        auto* categories = sheet.Ctrl<QListWidget>(CDialogCustomize::IDC_CATEGORIES);
        auto* commands = sheet.Ctrl<QListWidget>(CDialogCustomize::IDC_COMMANDS);
        auto* contents = sheet.Ctrl<QTreeWidget>(CDialogCustomize::IDC_CONTENTS);
        // The categories: the main menu's popups, every command, the built-in menus, a new menu.
        ASSERT_EQ(categories->count(), 7);
        EXPECT_EQ(categories->item(0)->text(), QStringLiteral("文件"));
        EXPECT_EQ(categories->item(4)->text(), QStringLiteral("所有命令"));

        // File > Save as default, after the last button.
        categories->setCurrentRow(0);
        ChooseRow(commands, Qt::UserRole, ID_SAVE_DEFAULT_CONFIG);
        contents->setCurrentItem(contents->topLevelItem(contents->topLevelItemCount() - 1));
        Click(sheet, CDialogCustomize::IDC_ADD);
        EXPECT_EQ(Buttons().back(), Act(ID_SAVE_DEFAULT_CONFIG));
        // About goes.
        contents->setCurrentItem(contents->topLevelItem(contents->topLevelItemCount() - 2));
        EXPECT_EQ(contents->currentItem()->text(0), QStringLiteral("关于..."));
        Click(sheet, CDialogCustomize::IDC_REMOVE);
        EXPECT_FALSE(Buttons().contains(Act(ID_APP_ABOUT)));
        // Save as default moves to the front.
        contents->setCurrentItem(contents->topLevelItem(contents->topLevelItemCount() - 1));
        for (int i = 0; i < 40; ++i) Click(sheet, CDialogCustomize::IDC_MOVE_UP);
        EXPECT_EQ(Buttons().front(), Act(ID_SAVE_DEFAULT_CONFIG));

        // The Device menu of the menu bar, as a button that opens it.
        categories->setCurrentRow(5);
        ChooseRow(commands, Qt::UserRole + 1, 3);
        Click(sheet, CDialogCustomize::IDC_ADD);
        QAction* device = frame->Popup(3)->menuAction();
        ASSERT_TRUE(Buttons().contains(device));
        auto* button = qobject_cast<QToolButton*>(frame->StandardBar()->widgetForAction(device));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup);

        // A menu of the user's own, renamed, with Check for updates in it.
        categories->setCurrentRow(6);
        Click(sheet, CDialogCustomize::IDC_ADD);
        QTreeWidgetItem* mine = contents->currentItem();
        ASSERT_TRUE(mine);
        mine->setText(0, QStringLiteral("常用"));
        categories->setCurrentRow(3);
        ChooseRow(commands, Qt::UserRole, ID_CHECK_UPDATE);
        Click(sheet, CDialogCustomize::IDC_ADD);
        QMenu* user = frame->findChild<QMenu*>(QStringLiteral("UserMenu"));
        ASSERT_TRUE(user);
        EXPECT_EQ(user->title(), QStringLiteral("常用"));
        EXPECT_EQ(user->actions(), QList<QAction*>{Act(ID_CHECK_UPDATE)});

        // Ctrl+S for Save, then Ctrl+O taken over from Load, which loses it.
        sheet.SelectKeyCommand(ID_SAVE_PROJECT_CONFIG);
        sheet.AssignKey(QKeySequence(QStringLiteral("Ctrl+S")));
        EXPECT_EQ(Act(ID_SAVE_PROJECT_CONFIG)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        std::wstring owner = LoadResText(CDialogCustomize::IDD, CDialogCustomize::IDT_KEY_OWNER);
        owner.replace(owner.find(L"%s"), 2, L"加载工程配置...");
        EXPECT_EQ(sheet.KeyOwnerText(QKeySequence(QStringLiteral("Ctrl+O"))).toStdWString(), owner);
        sheet.AssignKey(QKeySequence(QStringLiteral("Ctrl+O")));
        EXPECT_TRUE(Act(ID_LOAD_PROJECT_CONFIG)->shortcuts().isEmpty());
        EXPECT_EQ(Act(ID_SAVE_PROJECT_CONFIG)->shortcuts().size(), 2);

        // Small icons without captions; tips that name the keys.
        sheet.Ctrl<QCheckBox>(CDialogCustomize::IDC_LARGE_ICONS)->click();
        sheet.Ctrl<QCheckBox>(CDialogCustomize::IDC_CAPTIONS)->click();
        sheet.Ctrl<QCheckBox>(CDialogCustomize::IDC_KEYS_IN_TIPS)->click();
        EXPECT_EQ(frame->StandardBar()->iconSize(), QSize(16, 16));
        EXPECT_EQ(frame->StandardBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
        EXPECT_TRUE(Act(ID_SAVE_PROJECT_CONFIG)->toolTip().endsWith(QStringLiteral("(Ctrl+S)")))
            << Act(ID_SAVE_PROJECT_CONFIG)->toolTip().toStdString();
    });
    const CCommandBarLayout made = frame->CommandBars();

    // The keys work as keys.
    frame->show();
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get(), testkit::kHangBoundMs));
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(picker.filters.size(), 1u);
    EXPECT_EQ(picker.exts.back(), L"dtu");

    // The next start has them all.
    StartFrame();
    EXPECT_EQ(frame->CommandBars().standard, made.standard);
    EXPECT_EQ(frame->CommandBars().keys, made.keys);
    EXPECT_EQ(frame->CommandBars().options, made.options);
    EXPECT_EQ(Buttons().front(), Act(ID_SAVE_DEFAULT_CONFIG));
    EXPECT_FALSE(Buttons().contains(Act(ID_APP_ABOUT)));
    EXPECT_TRUE(Buttons().contains(frame->Popup(3)->menuAction()));
    EXPECT_EQ(Act(ID_SAVE_PROJECT_CONFIG)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(frame->StandardBar()->iconSize(), QSize(16, 16));

    // Reset brings the shipped bar and keys back.
    Customize([&](CDialogCustomize& sheet) {
        Click(sheet, CDialogCustomize::IDC_BAR_RESET);
        Click(sheet, CDialogCustomize::IDC_RESET_KEYS);
    });
    EXPECT_EQ(Buttons().size(), shipped.size());
    EXPECT_TRUE(Buttons().contains(Act(ID_APP_ABOUT)));
    EXPECT_EQ(Act(ID_LOAD_PROJECT_CONFIG)->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_TRUE(Act(ID_SAVE_PROJECT_CONFIG)->shortcuts().isEmpty());
}

// On the commands page every command's name is shown whole, in both
// languages: the lists are as wide as their longest entry needs.
TEST_F(CustomizeTest, EveryCommandsNameFitsItsList) {
    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(folder.file("language/en_us.xml")));
    for (const std::shared_ptr<CLangResource>& language : {std::shared_ptr<CLangResource>(), english}) {
        CLangResource::SetCurrent(language);
        frame->OnLanguageChanged(0);
        Customize([&](CDialogCustomize& sheet) {
            sheet.show();
            sheet.Ctrl<QTabWidget>(CDialogCustomize::IDC_TABS)->setCurrentIndex(1);
            auto* categories = sheet.Ctrl<QListWidget>(CDialogCustomize::IDC_CATEGORIES);
            categories->setCurrentRow(4);  // every command
            QCoreApplication::processEvents();
            for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(categories),
                                            static_cast<QAbstractItemView*>(sheet.Ctrl<QListWidget>(CDialogCustomize::IDC_COMMANDS)),
                                            static_cast<QAbstractItemView*>(sheet.Ctrl<QTreeWidget>(CDialogCustomize::IDC_CONTENTS))}) {
                SCOPED_TRACE(list->objectName().toStdString());
                EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width());
            }
            sheet.hide();
        });
    }
    CLangResource::SetCurrent(nullptr);
}

// The tool bars' page hides the standard bar; the model picker's bar stays.
TEST_F(CustomizeTest, TheToolbarsPageHidesOnlyTheStandardBar) {
    frame->show();
    Customize([&](CDialogCustomize& sheet) {
        auto* bars = sheet.Ctrl<QListWidget>(CDialogCustomize::IDC_BARS);
        ASSERT_EQ(bars->count(), 3);
        EXPECT_FALSE(bars->item(1)->flags() & Qt::ItemIsUserCheckable);
        bars->item(2)->setCheckState(Qt::Unchecked);
    });
    EXPECT_FALSE(frame->StandardBar()->isVisible());
    EXPECT_TRUE(frame->DeviceButton()->isVisible());
}

// Layouts as a file of another version or a damaged one holds them: what no
// longer exists is dropped, what was never saved keeps its shipped value.
TEST(CommandBarLayoutTest, ReadsWhatItKnowsAndKeepsTheRest) {
    testkit::TempDir dir;
    const QString file = QString::fromStdString(dir.file("layout.ini"));
    CCommandBarLayout shipped;
    shipped.standard = {ToolbarItem::Command(1), ToolbarItem::Separator(), ToolbarItem::Command(2)};
    shipped.keys[1] = {QKeySequence(QStringLiteral("Ctrl+O"))};
    auto known = [](UINT c) { return c == 1 || c == 2 || c == 3; };
    {
        QSettings s(file, QSettings::IniFormat);
        CCommandBarLayout none = shipped;
        none.Load(s, known);
        EXPECT_EQ(none, shipped);
    }
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("StandardBar/size"), 5);
        const char* kinds[] = {"command", "command", "menu", "newmenu", "wheel"};
        const UINT commands[] = {2, 99, 0, 0, 1};
        for (int i = 0; i < 5; ++i) {
            const QString at = QStringLiteral("StandardBar/%1/").arg(i + 1);
            s.setValue(at + "Kind", kinds[i]);
            s.setValue(at + "Command", commands[i]);
            s.setValue(at + "Popup", i == 2 ? 9 : 0);
            s.setValue(at + "Name", "mine");
            s.setValue(at + "Commands", "3 99 1");
        }
        s.setValue(QStringLiteral("Keys/3"), "Ctrl+K; Ctrl+J");
        s.setValue(QStringLiteral("Keys/77"), "Ctrl+L");
        s.sync();
        CCommandBarLayout read = shipped;
        read.Load(s, known);
        ToolbarItem mine = ToolbarItem::NewMenu(QStringLiteral("mine"));
        mine.commands = {3, 1};
        EXPECT_EQ(read.standard, (std::vector<ToolbarItem>{ToolbarItem::Command(2), mine}));
        EXPECT_EQ(read.keys, (std::map<UINT, QList<QKeySequence>>{
                                 {3, {QKeySequence(QStringLiteral("Ctrl+K")), QKeySequence(QStringLiteral("Ctrl+J"))}}}));
        EXPECT_EQ(read.options, CommandBarOptions{});
    }
    // A key given to a second command leaves the first.
    CCommandBarLayout bars = shipped;
    EXPECT_EQ(bars.AssignKey(2, QKeySequence(QStringLiteral("Ctrl+O"))), 1u);
    EXPECT_TRUE(bars.keys[1].isEmpty());
    EXPECT_EQ(bars.CommandOfKey(QKeySequence(QStringLiteral("Ctrl+O"))), 2u);
    EXPECT_EQ(bars.AssignKey(2, QKeySequence(QStringLiteral("Ctrl+O"))), 0u);
    EXPECT_EQ(bars.keys[2].size(), 1);
    EXPECT_FALSE(bars.MoveItem(0, -1));
    EXPECT_TRUE(bars.MoveItem(0, 2));
    EXPECT_EQ(bars.standard.back(), ToolbarItem::Command(1));
}

}  // namespace

}  // namespace shelltest
