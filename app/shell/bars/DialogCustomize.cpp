/*
 * Builds a sheet of four pages for the tool bars, their commands, the keys and the display
 * options, working on the main frame's layout. The sheet keeps no layout of its own: an edit
 * copies the frame's, changes the copy and hands it back through Apply, so it takes effect at once
 * and closing has nothing left to confirm. The top-level rows of m_contents stand in the order of
 * the layout's standard bar, and the edits use a row's index for both. m_filling is set while
 * lists are refilled, so that their change signals are not taken for the user's edits.
 */
#include "app/shell/bars/DialogCustomize.h"

#include "app/shell/frame/MainFrame.h"
#include "app/shell/settings/ResourceText.h"
#include "app/shell/ids/ShellIds.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Roles of the lists' items.
constexpr int kRoleCommand = Qt::UserRole;
// Number of a built-in menu, counted from 1. kRoleCommand has more than one use: a command id in
// the command lists, 1 or 0 in the list of bars, and the portable key text in the list of keys.
constexpr int kRolePopup = Qt::UserRole + 1;

// A menu text as a list shows it: without its mnemonic ("文件(&F)", "&File").
QString PlainMenuText(QString text) {
    // The pattern is not tied to the end of the text, so what follows the mnemonic stays:
    // "打开(&O)..." becomes "打开...".
    static const QRegularExpression trailing(QStringLiteral("\\(&.\\)"));
    text.remove(trailing);
    // A doubled ampersand stands for a real one. It is parked as a control character while the
    // single ones are removed, so "Cut && &Paste" becomes "Cut & Paste".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.trimmed();
}

QString ItemText(int templateId, int item) { return QString::fromStdWString(LoadResText(templateId, item)); }

}  // namespace

// The frame is held by reference and must outlive the dialog.
CDialogCustomize::CDialogCustomize(CMainFrame& frame) : CBaseDlg(IDD, &frame), m_frame(frame) {}

void CDialogCustomize::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<QTabWidget>(IDC_TABS);
    const std::pair<int, QWidget*> pages[] = {
        {IDC_TAB_TOOLBARS, BuildToolbarsPage()},
        {IDC_TAB_COMMANDS, BuildCommandsPage()},
        {IDC_TAB_KEYBOARD, BuildKeyboardPage()},
        {IDC_TAB_OPTIONS, BuildOptionsPage()},
    };
    for (const auto& [id, page] : pages) m_tabs->addTab(page, QString());
    BindRetext(m_tabs, [this] {
        // A tab's title is looked up by its position, so the pages have to be added in the order
        // of their ids, with the ids consecutive from IDC_TAB_TOOLBARS.
        for (int i = 0; i < m_tabs->count(); ++i) m_tabs->setTabText(i, ItemText(IDD, IDC_TAB_TOOLBARS + i));
    });
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    auto* close = AddCtrl<QPushButton>(IDC_CLOSE);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    BindTemplateText(IDC_CLOSE);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QWidget* CDialogCustomize::BuildToolbarsPage() {
    auto* page = new QWidget(this);  // a child of the dialog at once: its controls are found by id
    auto* grid = new QGridLayout(page);
    grid->addWidget(AddCtrl<QLabel>(IDC_BARS_LABEL, page), 0, 0, 1, 2);
    m_bars = AddCtrl<QListWidget>(IDC_BARS, page);
    grid->addWidget(m_bars, 1, 0);
    auto* reset = AddCtrl<QPushButton>(IDC_BAR_RESET, page);
    grid->addWidget(reset, 1, 1, Qt::AlignTop);
    grid->setRowStretch(1, 1);
    for (int id : {IDC_BARS_LABEL, IDC_BAR_RESET}) BindTemplateText(id);
    BindRetext(m_bars, [this] { FillBars(); });
    connect(reset, &QPushButton::clicked, this, &CDialogCustomize::ResetStandardBar);
    connect(m_bars, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Only the standard bar's row carries 1. Its visibility is set on the tool bar itself and
        // does not go through Apply.
        if (m_filling || item->data(kRoleCommand).toInt() != 1) return;
        if (QToolBar* bar = m_frame.StandardBar()) bar->setVisible(item->checkState() == Qt::Checked);
    });
    return page;
}

QWidget* CDialogCustomize::BuildCommandsPage() {
    auto* page = new QWidget(this);  // a child of the dialog at once: its controls are found by id
    auto* grid = new QGridLayout(page);
    grid->addWidget(AddCtrl<QLabel>(IDC_CATEGORIES_LABEL, page), 0, 0);
    grid->addWidget(AddCtrl<QLabel>(IDC_COMMANDS_LABEL, page), 0, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_CONTENTS_LABEL, page), 0, 3);
    m_categories = AddCtrl<QListWidget>(IDC_CATEGORIES, page);
    m_commands = AddCtrl<QListWidget>(IDC_COMMANDS, page);
    m_contents = AddCtrl<QTreeWidget>(IDC_CONTENTS, page);
    m_contents->setHeaderHidden(true);
    for (QAbstractItemView* list : {static_cast<QAbstractItemView*>(m_commands), static_cast<QAbstractItemView*>(m_contents)})
        list->setIconSize(QSize(16, 16));
    m_contents->setRootIsDecorated(true);
    grid->addWidget(m_categories, 1, 0);
    grid->addWidget(m_commands, 1, 1);
    auto* moves = new QVBoxLayout;
    const int buttonIds[] = {IDC_ADD, IDC_REMOVE, IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_ADD_SEPARATOR};
    for (int id : buttonIds) {
        moves->addWidget(AddCtrl<QPushButton>(id, page));
        BindTemplateText(id);
    }
    moves->addStretch(1);
    grid->addLayout(moves, 1, 2);
    grid->addWidget(m_contents, 1, 3);
    auto* note = AddCtrl<QLabel>(IDC_CONTENTS_NOTE, page);
    note->setWordWrap(true);
    grid->addWidget(note, 2, 0, 1, 4);
    grid->setRowStretch(1, 1);
    for (int id : {IDC_CATEGORIES_LABEL, IDC_COMMANDS_LABEL, IDC_CONTENTS_LABEL, IDC_CONTENTS_NOTE}) BindTemplateText(id);
    BindRetext(m_categories, [this] {
        // The row is read before FillCategories clears the list, and the place in the contents
        // before FillContents does the same; both would be lost afterwards. The widths come last,
        // as they are measured from the new texts.
        const int row = m_categories->currentRow();
        FillCategories();
        SelectCategory(std::max(row, 0));
        const auto [top, child] = ContentsPlace();
        FillContents(top, child);
        FitListsToNames();
    });

    connect(m_categories, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling) SelectCategory(row);
    });
    connect(Ctrl<QPushButton>(IDC_ADD), &QPushButton::clicked, this, &CDialogCustomize::AddSelected);
    connect(m_commands, &QListWidget::itemDoubleClicked, this, &CDialogCustomize::AddSelected);
    connect(Ctrl<QPushButton>(IDC_REMOVE), &QPushButton::clicked, this, &CDialogCustomize::RemoveSelected);
    connect(Ctrl<QPushButton>(IDC_MOVE_UP), &QPushButton::clicked, this, [this] { MoveSelected(-1); });
    connect(Ctrl<QPushButton>(IDC_MOVE_DOWN), &QPushButton::clicked, this, [this] { MoveSelected(1); });
    connect(Ctrl<QPushButton>(IDC_ADD_SEPARATOR), &QPushButton::clicked, this, &CDialogCustomize::AddSeparator);
    // A menu of the user's own takes the name typed over it.
    connect(m_contents, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Setting a text or an icon during a fill raises this signal too. Items with a parent are
        // commands inside a menu, which have no name of their own to change.
        if (m_filling || item->parent()) return;
        const int top = m_contents->indexOfTopLevelItem(item);
        CCommandBarLayout bars = m_frame.CommandBars();
        if (top < 0 || static_cast<size_t>(top) >= bars.standard.size()) return;
        ToolbarItem& menu = bars.standard[static_cast<size_t>(top)];
        const QString name = item->text(0).trimmed();
        // An emptied name is not taken over, and an unchanged one, such as after added blanks that
        // trimming removes, causes no needless Apply.
        if (menu.kind != ToolbarItem::Kind::NewMenu || name.isEmpty() || name == menu.name) return;
        menu.name = name;
        // The item shows the name already; the list is not rebuilt under the edit.
        Apply(bars);
    });
    return page;
}

QWidget* CDialogCustomize::BuildKeyboardPage() {
    auto* page = new QWidget(this);  // a child of the dialog at once: its controls are found by id
    auto* columns = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(AddCtrl<QLabel>(IDC_KEY_CATEGORY_LABEL, page));
    m_keyCategory = AddCtrl<QComboBox>(IDC_KEY_CATEGORY, page);
    left->addWidget(m_keyCategory);
    left->addWidget(AddCtrl<QLabel>(IDC_KEY_COMMANDS_LABEL, page));
    m_keyCommands = AddCtrl<QListWidget>(IDC_KEY_COMMANDS, page);
    left->addWidget(m_keyCommands, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(AddCtrl<QLabel>(IDC_KEYS_LABEL, page));
    m_keys = AddCtrl<QListWidget>(IDC_KEYS, page);
    right->addWidget(m_keys, 1);
    right->addWidget(AddCtrl<QLabel>(IDC_NEW_KEY_LABEL, page));
    m_newKey = AddCtrl<QKeySequenceEdit>(IDC_NEW_KEY, page);
    right->addWidget(m_newKey);
    m_keyOwner = AddCtrl<QLabel>(IDC_KEY_OWNER, page);
    m_keyOwner->setWordWrap(true);
    right->addWidget(m_keyOwner);
    auto* buttons = new QHBoxLayout;
    for (int id : {IDC_ASSIGN, IDC_REMOVE_KEY, IDC_RESET_KEYS}) {
        buttons->addWidget(AddCtrl<QPushButton>(id, page));
        BindTemplateText(id);
    }
    buttons->addStretch(1);
    right->addLayout(buttons);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    for (int id : {IDC_KEY_CATEGORY_LABEL, IDC_KEY_COMMANDS_LABEL, IDC_KEYS_LABEL, IDC_NEW_KEY_LABEL}) BindTemplateText(id);
    // The commands depend on the category chosen, so the categories are filled first. The owner's
    // text names a command and is rebuilt for the key still in the edit.
    BindRetext(m_keyCategory, [this] {
        FillKeyCategories();
        FillKeyCommands();
        m_keyOwner->setText(KeyOwnerText(m_newKey->keySequence()));
    });

    // The activated signal comes only from the user, not from setCurrentIndex, so code that fills
    // the box has to call FillKeyCommands itself.
    connect(m_keyCategory, qOverload<int>(&QComboBox::activated), this, [this] { FillKeyCommands(); });
    connect(m_keyCommands, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling && item) SelectKeyCommand(item->data(kRoleCommand).toUInt());
    });
    // One key (with its modifiers) at a time.
    connect(m_newKey, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& key) {
        // Setting the shortened sequence raises this signal again with a single key, and that
        // second call writes the owner's text; hence the return.
        if (key.count() > 1) {
            m_newKey->setKeySequence(QKeySequence(key[0]));
            return;
        }
        m_keyOwner->setText(KeyOwnerText(key));
    });
    connect(Ctrl<QPushButton>(IDC_ASSIGN), &QPushButton::clicked, this, [this] { AssignKey(m_newKey->keySequence()); });
    connect(Ctrl<QPushButton>(IDC_REMOVE_KEY), &QPushButton::clicked, this, [this] {
        // The data holds the portable form written by FillKeys, so it has to be parsed as portable
        // text and not as the native text on show.
        if (QListWidgetItem* item = m_keys->currentItem())
            RemoveKey(QKeySequence::fromString(item->data(kRoleCommand).toString(), QKeySequence::PortableText));
    });
    connect(Ctrl<QPushButton>(IDC_RESET_KEYS), &QPushButton::clicked, this, &CDialogCustomize::ResetKeys);
    return page;
}

QWidget* CDialogCustomize::BuildOptionsPage() {
    auto* page = new QWidget(this);  // a child of the dialog at once: its controls are found by id
    auto* box = new QVBoxLayout(page);
    // The order of these ids, of the pointers in the handler and of the values in FillOptions must
    // agree, as one index serves all three.
    const int ids[4] = {IDC_LARGE_ICONS, IDC_CAPTIONS, IDC_SCREEN_TIPS, IDC_KEYS_IN_TIPS};
    for (int i = 0; i < 4; ++i) {
        m_options[i] = AddCtrl<QCheckBox>(ids[i], page);
        box->addWidget(m_options[i]);
        BindTemplateText(ids[i]);
        connect(m_options[i], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_filling) return;
            CCommandBarLayout bars = m_frame.CommandBars();
            // The pointers lead into the local copy, which reaches the frame only with Apply.
            bool* option[4] = {&bars.options.largeIcons, &bars.options.captions, &bars.options.screenTips,
                               &bars.options.keysInTips};
            *option[i] = on;
            Apply(bars);
        });
    }
    box->addStretch(1);
    return page;
}

// Lists come before what depends on them: SelectCategory needs the categories, FitListsToNames
// needs the categories and the contents, and FillKeyCommands needs the key categories. The place
// -1, -1 selects nothing in the contents.
BOOL CDialogCustomize::OnDialogInit() {
    FillBars();
    FillCategories();
    SelectCategory(0);
    FillContents(-1, -1);
    FitListsToNames();
    FillKeyCategories();
    FillKeyCommands();
    FillOptions();
    m_keyOwner->clear();
    return TRUE;
}

void CDialogCustomize::UpdateLanguage() { CBaseDlg::UpdateLanguage(); }

// Hands the whole layout to the frame. The lists are not refreshed here, so a caller whose edit
// changes what they show refills them afterwards, when the frame's layout can be read back.
void CDialogCustomize::Apply(const CCommandBarLayout& bars) { m_frame.ApplyCommandBars(bars); }

QString CDialogCustomize::CommandText(UINT command) const {
    const QAction* a = m_frame.Action(command);
    // A command without an action is shown by its number, so its row can still be recognised and
    // removed.
    return a ? PlainMenuText(a->text()) : QString::number(command);
}

// Toolbars ------------------------------------------------------------------------------------

void CDialogCustomize::FillBars() {
    m_filling = true;
    m_bars->clear();
    // The menu bar and the model picker's bar always show; the standard bar is the user's to hide.
    const std::pair<QString, int> bars[] = {
        {ItemText(IDD, IDT_MENU_BAR), 0},
        {QString::fromStdWString(LoadLangString(IDS_TOOLBAR_DEVLIST)), 0},
        {QString::fromStdWString(LoadLangString(IDS_TOOLBAR_STANDARD)), 1},
    };
    for (const auto& [name, mine] : bars) {
        auto* item = new QListWidgetItem(name, m_bars);
        item->setData(kRoleCommand, mine);
        const QToolBar* standard = m_frame.StandardBar();
        // isHidden tells whether the bar itself was hidden; isVisible would also be false while
        // the window around it is not shown.
        const bool shown = !mine || (standard && !standard->isHidden());
        // The rows of the two fixed bars are neither enabled nor checkable, so the user cannot
        // clear their marks.
        item->setFlags(mine ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::ItemIsSelectable);
        item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void CDialogCustomize::ResetStandardBar() {
    CCommandBarLayout bars = m_frame.CommandBars();
    // Only the bar goes back to its default; the keys and options in the copy stay as the user set
    // them.
    bars.standard = m_frame.DefaultCommandBars().standard;
    Apply(bars);
    FillContents(-1, -1);
}

// Commands ------------------------------------------------------------------------------------

CDialogCustomize::Category CDialogCustomize::CategoryOfRow(int row) const {
    // The rows after the menus follow the order in which FillCategories adds them. With 4 menus,
    // rows 0 to 3 are Menu, 4 is All, 5 is BuiltInMenus and 6 is NewMenu.
    const int menus = static_cast<int>(m_frame.MenuCategories().size());
    if (row < menus) return Category::Menu;
    if (row == menus) return Category::All;
    if (row == menus + 1) return Category::BuiltInMenus;
    return Category::NewMenu;
}

void CDialogCustomize::FillCategories() {
    // Clearing and filling can move the current row, and the handler would then fill the commands
    // from a half-built list. The caller selects a row afterwards.
    m_filling = true;
    m_categories->clear();
    for (const CMainFrame::CommandCategory& c : m_frame.MenuCategories()) m_categories->addItem(PlainMenuText(c.title));
    for (int id : {IDT_ALL_COMMANDS, IDT_BUILT_IN_MENUS, IDT_NEW_MENU_CATEGORY}) m_categories->addItem(ItemText(IDD, id));
    m_filling = false;
}

void CDialogCustomize::SelectCategory(int row) {
    if (row < 0 || row >= m_categories->count()) return;
    {
        // With the signal blocked, the commands are filled once by the call below, even when the
        // row changes; when it stays the same, they are still filled again.
        QSignalBlocker block(m_categories);
        m_categories->setCurrentRow(row);
    }
    FillCommands();
}

// Needs a valid current row, which SelectCategory sets beforehand: a menu's row is used directly
// as an index into the frame's categories.
void CDialogCustomize::FillCommands() {
    m_commands->clear();
    const int row = m_categories->currentRow();
    auto addCommand = [this](UINT command) {
        auto* item = new QListWidgetItem(CommandText(command), m_commands);
        if (const QAction* a = m_frame.Action(command)) item->setIcon(a->icon());
        item->setData(kRoleCommand, command);
    };
    switch (CategoryOfRow(row)) {
    case Category::Menu: {
        const auto menus = m_frame.MenuCategories();
        for (UINT c : menus[static_cast<size_t>(row)].commands) addCommand(c);
        break;
    }
    case Category::All:
        for (UINT c : m_frame.AllCommands()) addCommand(c);
        break;
    case Category::BuiltInMenus: {
        // Popups are numbered from 1 in the order of the frame's categories. The second row thus
        // carries 2, which AddSelected passes to ToolbarItem::Menu.
        int popup = 1;
        for (const CMainFrame::CommandCategory& c : m_frame.MenuCategories()) {
            auto* item = new QListWidgetItem(PlainMenuText(c.title), m_commands);
            item->setData(kRolePopup, popup++);
        }
        break;
    }
    // The one row here carries no data; AddSelected goes by the category and takes the new menu's
    // name from the same text.
    case Category::NewMenu: new QListWidgetItem(ItemText(IDD, IDT_NEW_MENU_NAME), m_commands); break;
    }
    m_commands->setCurrentRow(0);
}

QString CDialogCustomize::ContentText(const ToolbarItem& item) const {
    switch (item.kind) {
    case ToolbarItem::Kind::Command: return CommandText(item.command);
    case ToolbarItem::Kind::Separator: return QStringLiteral("—— ") + ItemText(IDD, IDT_SEPARATOR) + QStringLiteral(" ——");
    case ToolbarItem::Kind::BuiltInMenu: {
        const QMenu* popup = m_frame.Popup(item.popup);
        return popup ? PlainMenuText(popup->title()) : QString();
    }
    case ToolbarItem::Kind::NewMenu: return item.name;
    }
    return {};
}

// Rebuilds the tree from the frame's layout, then selects the place given: a top-level row, or
// with child from 0 up an entry of that row. A negative top leaves nothing selected, so the next
// addition goes to the end of the bar.
void CDialogCustomize::FillContents(int top, int child) {
    m_filling = true;
    m_contents->clear();
    const CCommandBarLayout& bars = m_frame.CommandBars();
    for (const ToolbarItem& entry : bars.standard) {
        auto* item = new QTreeWidgetItem(m_contents, {ContentText(entry)});
        if (entry.kind == ToolbarItem::Kind::Command)
            if (const QAction* a = m_frame.Action(entry.command)) item->setIcon(0, a->icon());
        if (entry.kind == ToolbarItem::Kind::NewMenu) {
            // Only the user's own menus can be renamed in place; the texts of other rows come from
            // the frame or the resources.
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            for (UINT c : entry.commands) new QTreeWidgetItem(item, {CommandText(c)});
            item->setExpanded(true);
        }
    }
    const int count = m_contents->topLevelItemCount();
    if (count > 0) {
        // Clamped because the place may be gone after a removal: with the last of 5 rows removed,
        // top is 4 and count is 4, so row 3 is selected.
        QTreeWidgetItem* current = m_contents->topLevelItem(std::clamp(top, 0, count - 1));
        if (top >= 0 && child >= 0 && current->childCount() > 0)
            current = current->child(std::clamp(child, 0, current->childCount() - 1));
        if (top >= 0) m_contents->setCurrentItem(current);
    }
    m_filling = false;
}

void CDialogCustomize::FitListsToNames() {
    auto fit = [](QAbstractItemView* view, int names) {
        // The frame on both sides and a scroll bar are added to the text: 180 for the names, a
        // frame of 1 and a bar of 16 make 198.
        view->setMinimumWidth(names + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width());
    };
    fit(m_categories, m_categories->sizeHintForColumn(0));
    // Every command's name, whichever category lists it and wherever on the bar
    // it goes (a menu of the user's own holds its commands one level in).
    const int row = m_categories->currentRow();
    // The row just after the menus is the category of all commands. It is selected only to measure
    // its names; the row from before is then put back, which refills m_commands with its first
    // command selected.
    SelectCategory(static_cast<int>(m_frame.MenuCategories().size()));
    const int names = m_commands->sizeHintForColumn(0);
    SelectCategory(std::max(row, 0));
    fit(m_commands, names);
    const QAbstractItemView* contents = m_contents;  // the tree's own hint is not public
    // Two indentations cover the root's expander and the level below it: names of 200 with an
    // indentation of 20 need 240. The tree's own hint counts too, as menu titles and separators
    // may be wider.
    fit(m_contents, std::max(names + 2 * m_contents->indentation(), contents->sizeHintForColumn(0)));
}

// Gives the row in the standard bar and, for an entry inside a menu, its index there. A child of
// -1 means the top-level item itself, and -1 for both means no selection.
std::pair<int, int> CDialogCustomize::ContentsPlace() const {
    QTreeWidgetItem* item = m_contents ? m_contents->currentItem() : nullptr;
    if (!item) return {-1, -1};
    if (QTreeWidgetItem* parent = item->parent())
        return {m_contents->indexOfTopLevelItem(parent), parent->indexOfChild(item)};
    return {m_contents->indexOfTopLevelItem(item), -1};
}

void CDialogCustomize::AddSelected() {
    const QListWidgetItem* chosen = m_commands->currentItem();
    if (!chosen) return;
    CCommandBarLayout bars = m_frame.CommandBars();
    const auto [top, child] = ContentsPlace();
    const Category category = CategoryOfRow(m_categories->currentRow());
    const bool command = category == Category::Menu || category == Category::All;
    // A command chosen while a menu of the user's own is selected goes into that menu.
    if (command && top >= 0 && bars.standard[static_cast<size_t>(top)].kind == ToolbarItem::Kind::NewMenu) {
        std::vector<UINT>& entries = bars.standard[static_cast<size_t>(top)].commands;
        // The command goes right after the selected entry, or to the end when the menu itself is
        // selected. In a menu of 10, 20, 30 with 10 selected, child is 0 and the new command lands
        // at 1, before 20.
        const size_t at = child >= 0 ? static_cast<size_t>(child) + 1 : entries.size();
        entries.insert(entries.begin() + static_cast<long>(at), chosen->data(kRoleCommand).toUInt());
        Apply(bars);
        FillContents(top, static_cast<int>(at));
        return;
    }
    ToolbarItem item = command                              ? ToolbarItem::Command(chosen->data(kRoleCommand).toUInt())
                       : category == Category::BuiltInMenus ? ToolbarItem::Menu(chosen->data(kRolePopup).toInt())
                                                            : ToolbarItem::NewMenu(ItemText(IDD, IDT_NEW_MENU_NAME));
    // A selected entry inside a menu counts as that menu here, so separators aside, a new item of
    // the bar lands after the whole menu and never within it.
    const size_t at = top >= 0 ? static_cast<size_t>(top) + 1 : bars.standard.size();
    bars.standard.insert(bars.standard.begin() + static_cast<long>(at), item);
    Apply(bars);
    FillContents(static_cast<int>(at), -1);
}

void CDialogCustomize::AddSeparator() {
    CCommandBarLayout bars = m_frame.CommandBars();
    // Only the top-level row matters, since a menu's entries are command ids and cannot hold a
    // separator.
    const int top = ContentsPlace().first;
    const size_t at = top >= 0 ? static_cast<size_t>(top) + 1 : bars.standard.size();
    bars.standard.insert(bars.standard.begin() + static_cast<long>(at), ToolbarItem::Separator());
    Apply(bars);
    FillContents(static_cast<int>(at), -1);
}

void CDialogCustomize::RemoveSelected() {
    const auto [top, child] = ContentsPlace();
    if (top < 0) return;
    CCommandBarLayout bars = m_frame.CommandBars();
    if (child >= 0) {
        std::vector<UINT>& entries = bars.standard[static_cast<size_t>(top)].commands;
        entries.erase(entries.begin() + child);
    } else {
        bars.standard.erase(bars.standard.begin() + top);
    }
    Apply(bars);
    // After an entry is removed the one before it is selected, and after the first entry the menu
    // itself, as child 0 gives -1. After a bar item is removed, the one that moved into its place
    // is selected.
    FillContents(top, child >= 0 ? child - 1 : -1);
}

void CDialogCustomize::MoveSelected(int delta) {
    const auto [top, child] = ContentsPlace();
    if (top < 0) return;
    CCommandBarLayout bars = m_frame.CommandBars();
    if (child >= 0) {
        std::vector<UINT>& entries = bars.standard[static_cast<size_t>(top)].commands;
        // An entry stays within its menu; a step past either end changes nothing. The swap is a
        // move because the buttons pass only -1 or 1.
        const int to = child + delta;
        if (to < 0 || to >= static_cast<int>(entries.size())) return;
        std::swap(entries[static_cast<size_t>(child)], entries[static_cast<size_t>(to)]);
        Apply(bars);
        FillContents(top, to);
        return;
    }
    // MoveItem has changed nothing when it refuses, so the copy is dropped without an Apply.
    if (!bars.MoveItem(static_cast<size_t>(top), delta)) return;
    Apply(bars);
    FillContents(top + delta, -1);
}

// Keyboard ------------------------------------------------------------------------------------

void CDialogCustomize::FillKeyCategories() {
    // The index is read before the box is cleared, to keep the choice across a change of language;
    // it is -1 on the first fill, which becomes 0.
    const int row = std::max(m_keyCategory->currentIndex(), 0);
    m_keyCategory->clear();
    for (const CMainFrame::CommandCategory& c : m_frame.MenuCategories()) m_keyCategory->addItem(PlainMenuText(c.title));
    m_keyCategory->addItem(ItemText(IDD, IDT_ALL_COMMANDS));
    m_keyCategory->setCurrentIndex(std::min(row, m_keyCategory->count() - 1));
}

void CDialogCustomize::FillKeyCommands() {
    m_filling = true;
    m_keyCommands->clear();
    const auto menus = m_frame.MenuCategories();
    const int row = m_keyCategory->currentIndex();
    // The row after the last menu, and a box without a choice, stand for all commands.
    const std::vector<UINT> commands =
        row >= 0 && row < static_cast<int>(menus.size()) ? menus[static_cast<size_t>(row)].commands : m_frame.AllCommands();
    int current = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        auto* item = new QListWidgetItem(CommandText(commands[i]), m_keyCommands);
        item->setData(kRoleCommand, commands[i]);
        // The command worked on before stays selected if the new category lists it; otherwise the
        // first one is taken.
        if (commands[i] == m_keyCommand) current = static_cast<int>(i);
    }
    // Lowered before the row is set, so that the selection is handled like one made by the user.
    m_filling = false;
    m_keyCommands->setCurrentRow(commands.empty() ? -1 : current);
    // Called directly as well, so that m_keyCommand and the key list are right whether or not
    // setting the row raised a signal.
    if (!commands.empty()) SelectKeyCommand(commands[static_cast<size_t>(current)]);
}

void CDialogCustomize::SelectKeyCommand(UINT command) {
    m_keyCommand = command;
    FillKeys();
}

void CDialogCustomize::FillKeys() {
    m_keys->clear();
    const auto& keys = m_frame.CommandBars().keys;
    const auto it = keys.find(m_keyCommand);
    // A command without an entry in the map is shown like one with an empty list.
    if (it == keys.end()) return;
    for (const QKeySequence& key : it->second) {
        // The native text is for reading and may differ by platform and language; the portable
        // text in the data is the one RemoveKey's caller parses back.
        auto* item = new QListWidgetItem(key.toString(QKeySequence::NativeText), m_keys);
        item->setData(kRoleCommand, key.toString(QKeySequence::PortableText));
    }
}

// Returns an empty text for an empty key or a free one, which clears the label. The command being
// edited is named as well if it holds the key itself.
QString CDialogCustomize::KeyOwnerText(const QKeySequence& key) const {
    const UINT owner = key.isEmpty() ? 0 : m_frame.CommandBars().CommandOfKey(key);
    if (owner == 0) return {};
    QString text = ItemText(IDD, IDT_KEY_OWNER);
    text.replace(QStringLiteral("%s"), CommandText(owner));
    return text;
}

// The command that loses the key is not announced here, as the label has named it since the key
// was typed. Command 0 means that none has been selected yet.
void CDialogCustomize::AssignKey(const QKeySequence& key) {
    if (key.isEmpty() || m_keyCommand == 0) return;
    CCommandBarLayout bars = m_frame.CommandBars();
    bars.AssignKey(m_keyCommand, key);
    Apply(bars);
    m_newKey->clear();
    m_keyOwner->clear();
    FillKeys();
}

void CDialogCustomize::RemoveKey(const QKeySequence& key) {
    CCommandBarLayout bars = m_frame.CommandBars();
    bars.RemoveKey(m_keyCommand, key);
    Apply(bars);
    FillKeys();
}

void CDialogCustomize::ResetKeys() {
    CCommandBarLayout bars = m_frame.CommandBars();
    // Replaces the whole map, so keys of commands outside the category on show go back to their
    // defaults too.
    bars.keys = m_frame.DefaultCommandBars().keys;
    Apply(bars);
    FillKeys();
}

// Options -------------------------------------------------------------------------------------

void CDialogCustomize::FillOptions() {
    // Without the flag, a box that changes here would raise toggled and hand the layout back to
    // the frame for a value that came from it.
    m_filling = true;
    const CommandBarOptions& o = m_frame.CommandBars().options;
    const bool values[4] = {o.largeIcons, o.captions, o.screenTips, o.keysInTips};
    for (int i = 0; i < 4; ++i) m_options[i]->setChecked(values[i]);
    m_filling = false;
}
