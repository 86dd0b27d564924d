#pragma once
// The customise sheet of the main window's command bars (command 35001): which
// tool bars show, the buttons of the standard tool bar (commands by category,
// the menus of the menu bar, menus of the user's own), the commands' keys and
// the bars' options. Every change shows at once; the frame keeps them with its
// layout for the next start.
#include "app/shell/bars/CommandBarLayout.h"
#include "app/kit/BaseDlg.h"

class CMainFrame;
class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class CDialogCustomize : public CBaseDlg {
    Q_OBJECT
public:
    enum {
        IDD = 3501,
        IDC_CLOSE = 2,
        IDC_TABS = 1000,
        IDC_TAB_TOOLBARS = 1001,
        IDC_TAB_COMMANDS = 1002,
        IDC_TAB_KEYBOARD = 1003,
        IDC_TAB_OPTIONS = 1004,
        IDC_BARS = 1010,
        IDC_BAR_RESET = 1011,
        IDC_BARS_LABEL = 1012,
        IDC_CATEGORIES_LABEL = 1020,
        IDC_CATEGORIES = 1021,
        IDC_COMMANDS_LABEL = 1022,
        IDC_COMMANDS = 1023,
        IDC_CONTENTS_LABEL = 1024,
        IDC_CONTENTS = 1025,
        IDC_ADD = 1026,
        IDC_REMOVE = 1027,
        IDC_MOVE_UP = 1028,
        IDC_MOVE_DOWN = 1029,
        IDC_ADD_SEPARATOR = 1030,
        IDC_CONTENTS_NOTE = 1032,
        IDC_KEY_CATEGORY_LABEL = 1040,
        IDC_KEY_CATEGORY = 1041,
        IDC_KEY_COMMANDS_LABEL = 1042,
        IDC_KEY_COMMANDS = 1043,
        IDC_KEYS_LABEL = 1044,
        IDC_KEYS = 1045,
        IDC_NEW_KEY_LABEL = 1046,
        IDC_NEW_KEY = 1047,
        IDC_ASSIGN = 1048,
        IDC_REMOVE_KEY = 1049,
        IDC_RESET_KEYS = 1050,
        IDC_KEY_OWNER = 1051,
        IDC_LARGE_ICONS = 1060,
        IDC_CAPTIONS = 1061,
        IDC_SCREEN_TIPS = 1062,
        IDC_KEYS_IN_TIPS = 1063,
    };
    // Texts of the sheet that no control carries (items of the template).
    enum {
        IDT_ALL_COMMANDS = 1070,
        IDT_BUILT_IN_MENUS = 1071,
        IDT_NEW_MENU_CATEGORY = 1072,
        IDT_NEW_MENU_NAME = 1073,
        IDT_SEPARATOR = 1074,
        IDT_MENU_BAR = 1075,
        IDT_KEY_OWNER = 1076,  // "%s": the command that holds the key
    };
    // Rows of the categories list after the main menu's popups.
    enum class Category { Menu, All, BuiltInMenus, NewMenu };

    explicit CDialogCustomize(CMainFrame& frame);

    // What the buttons do, for the widgets and the tests alike. The category
    // and command are the lists' current rows; the place is the contents' current item.
    void SelectCategory(int row);
    void AddSelected();
    void RemoveSelected();
    void MoveSelected(int delta);
    void AddSeparator();
    void ResetStandardBar();
    void SelectKeyCommand(UINT command);
    void AssignKey(const QKeySequence& key);
    void RemoveKey(const QKeySequence& key);
    void ResetKeys();
    // The text of the key's owner shown under the key edit; empty when the key is free.
    QString KeyOwnerText(const QKeySequence& key) const;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void UpdateLanguage() override;

private:
    QWidget* BuildToolbarsPage();
    QWidget* BuildCommandsPage();
    QWidget* BuildKeyboardPage();
    QWidget* BuildOptionsPage();
    void Apply(const CCommandBarLayout& bars);
    void FillBars();
    void FillCategories();
    void FillCommands();
    void FillContents(int top, int child);
    // The lists of the commands page as wide as the longest name they can show.
    void FitListsToNames();
    void FillKeyCategories();
    void FillKeyCommands();
    void FillKeys();
    void FillOptions();
    // The contents' current place: top-level index (-1 none) and child index (-1 the item itself).
    std::pair<int, int> ContentsPlace() const;
    QString CommandText(UINT command) const;
    QString ContentText(const ToolbarItem& item) const;
    Category CategoryOfRow(int row) const;

    CMainFrame& m_frame;
    QTabWidget* m_tabs = nullptr;
    QListWidget* m_bars = nullptr;
    QListWidget* m_categories = nullptr;
    QListWidget* m_commands = nullptr;
    QTreeWidget* m_contents = nullptr;
    QComboBox* m_keyCategory = nullptr;
    QListWidget* m_keyCommands = nullptr;
    QListWidget* m_keys = nullptr;
    QKeySequenceEdit* m_newKey = nullptr;
    QLabel* m_keyOwner = nullptr;
    QCheckBox* m_options[4] = {};
    UINT m_keyCommand = 0;
    bool m_filling = false;
};
