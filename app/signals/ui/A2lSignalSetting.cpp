/*
 * Runs the recording page of one channel: it loads A2L and DBC files, shows their signals in a
 * tree, keeps the list of recorded signals and exchanges the configuration with the device. A
 * double click in the tree only adds to the shared SelectSignalsManger; rows appear and go when
 * its listeners call back into the page. m_rows holds the settings of each row under an id that
 * the list row carries as its data. The XCP options live in m_xcpConfig, which the tabs must write
 * back before a send. Transfers run on a worker thread while a modal wait dialog polls for the
 * result.
 */
#include "app/signals/ui/A2lSignalSetting.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/signals/ui/SignalListShow.h"
#include "app/a2l/A2lDatabase.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/JsonParseLock.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"
#include "app/kit/WaitCursor.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/SelectSignalsManger.h"
#include "app/signals/SignalRecordDocument.h"
#include "app/signals/SignalRecordTransfer.h"
#include "app/signals/TervixFdFileLink.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxA2lSignal.h"
#include "app/signals/VxDbcDatabase.h"
#include "app/signals/ui/A2lAdvanceSetting.h"
#include "app/signals/ui/A2lDAQEvent.h"
#include "app/signals/ui/A2lProtocolSetting.h"
#include "app/signals/ui/A2lRecoSettingStatus.h"
#include "app/signals/ui/A2lRecoSettingStatusIds.h"
#include "app/signals/ui/A2lSignalSettingIds.h"
#include "app/signals/ui/SignalRecordDialogs.h"
#include "app/shell/navigation/PageManager.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cjson/cJSON.h>

#include <algorithm>
#include <future>
#include <thread>

namespace {

// The order matters: UpdateRowText writes name, mode and period in this order, and the width code
// in BuildPage takes column 1 for the mode.
constexpr ReportColumn kListColumns[] = {{IDS_SIG_COL_NAME, 120}, {IDS_SIG_COL_MODE, 100}, {IDS_SIG_COL_PERIOD, 60}};

// Row ids are shared by every channel's dialog and never reused.
int g_nextRowId = 0;

QString Text(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

// A tree item carries the bare address of its TreeItem and does not own it. Nodes must therefore
// live until the items that point to them are deleted, which is why replaced nodes are kept in
// m_retiredNodes for a while.
const TreeItem* NodeOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<const TreeItem*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// The row's channel is an int and the event's is compared as one byte, so the value is cut to
// eight bits first: 257 finds the event on channel 1. The pointer leads into the given list and is
// good only until that list changes.
const DaqEventInfo* EventOfChannel(const QList<DaqEventInfo>& events, int channel) {
    for (const DaqEventInfo& e : events)
        if (e.EventChannel == static_cast<std::uint8_t>(channel)) return &e;
    return nullptr;
}

QString ModeText(const SignalRecordRow& row, const QList<DaqEventInfo>& events) {
    switch (row.AcquisitionMode) {
    case CyclicUpload: return Text(IDS_SIG_MODE_CYCLIC_UPLOAD);
    case CyclicPoll: return Text(IDS_SIG_MODE_CYCLIC_POLL);
    case InputDependent: return Text(IDS_SIG_MODE_INPUT);
    case DaqTriggered: {
        // A row stores the channel of its event and not the name, so renaming an event shows up at
        // the next refresh. If no event has the channel, the mode text is empty.
        const DaqEventInfo* event = EventOfChannel(events, row.EventChannel);
        return event ? QStringLiteral("DAQ_") + event->Name : QString();
    }
    default: return {};
    }
}

// The process's link to the current device, for dialogs that are given none.
IDeviceFileLink& DeviceLink() {
    // Created on first use and shared from then on by the dialogs whose m_link is null.
    static CTervixFdFileLink link;
    return link;
}

void ShowWarning(QWidget* parent, UINT textId) {
    GetMessageBoxHost().Show(parent, LoadLangString(IDS_WARNING_CAPTION), LoadLangString(textId), MB_OK | MB_ICONWARNING);
}

}  // namespace

A2lSignalSetting::A2lSignalSetting(int channel, QWidget* parent, IDeviceFileLink* link)
    : QWidget(parent), CCtrlHost(this, IDD_A2L_SIGNAL_SETTING), m_channel(channel), m_link(link),
      m_root(MakeTreeRoot()), m_alive(std::make_shared<A2lSignalSetting*>(this)) {
    setObjectName(QString::number(IDD_A2L_SIGNAL_SETTING));
    BuildPage();

    // Every dialog hears every change of the selection: additions are taken when the
    // database is this channel's, removals when they match a row here.
    std::weak_ptr<A2lSignalSetting*> alive = m_alive;
    // The destructor does not take the listeners off again. They hold only a weak pointer to
    // m_alive, so after the dialog is gone lock() gives null and the call does nothing. Capturing
    // this directly would leave a dangling pointer in the shared manager.
    SelectSignalsManger& selection = SelectSignalsManger::instance();
    selection.addAdditionListener([alive](const std::string& key, const IVxSignalPtr& signal, bool duplicate) {
        if (auto self = alive.lock()) (*self)->OnSignalAdded(key, signal, duplicate);
    });
    selection.addRemovalListener([alive](const std::string& key, const std::string& fullName) {
        if (auto self = alive.lock()) (*self)->OnSignalRemoved(key, fullName);
    });
    // The tree handlers add signals through this callback. It does not create a row: that happens
    // in OnSignalAdded when the manager reports the addition. A false result makes AddGroupSignals
    // stop.
    m_list->m_callback = [](const std::string& key, const IVxSignalPtr& signal) {
        return SelectSignalsManger::instance().addSignal(key, signal);
    };
}

A2lSignalSetting::~A2lSignalSetting() = default;

// Creates the controls, connects the handlers and ends in the state of a page without a database:
// transfer buttons, XCP tabs and row editor are disabled.
void A2lSignalSetting::BuildPage() {
    // The databases above the recorded signals, the XCP options beside them:
    // three columns side by side were wider than a laptop's screen.
    auto* columns = new QHBoxLayout(this);
    auto* lists = new QVBoxLayout;

    // Databases and their tree.
    auto* databases = new QGroupBox(this);
    BindText(databases, IDS_SIG_DATABASE_GROUP);
    auto* left = new QVBoxLayout(databases);
    auto* dbButtons = new QHBoxLayout;
    for (int id : {IDC_SIG_ADD_DATABASE, IDC_SIG_CLEAR_DATABASES}) dbButtons->addWidget(AddCtrl<QPushButton>(id, databases));
    dbButtons->addStretch(1);
    left->addLayout(dbButtons);
    auto* note = new QLabel(databases);
    note->setWordWrap(true);
    BindText(note, IDS_SIG_ONE_FILE_NOTE);
    left->addWidget(note);
    auto* search = new QHBoxLayout;
    auto* searchText = AddCtrl<QLineEdit>(IDC_SIG_SEARCH_TEXT, databases);
    // Room for a signal name being typed, whatever the columns beside leave.
    searchText->setMinimumWidth(searchText->fontMetrics().averageCharWidth() * 16);
    search->addWidget(searchText, 1);
    search->addWidget(AddCtrl<QPushButton>(IDC_SIG_SEARCH, databases));
    search->addWidget(AddCtrl<QCheckBox>(IDC_SIG_EXPAND, databases));
    left->addLayout(search);
    m_tree = AddCtrl<QTreeWidget>(IDC_SIG_TREE, databases);
    m_searchTree = AddCtrl<QTreeWidget>(IDC_SIG_SEARCH_TREE, databases);
    for (QTreeWidget* tree : {m_tree, m_searchTree}) {
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        // A double click adds signals in OnTreeDblClk, so it must not open or close a group as
        // well.
        tree->setExpandsOnDoubleClick(false);
        tree->setUniformRowHeights(true);
        tree->setMinimumWidth(200);
        left->addWidget(tree, 1);
    }
    m_searchTree->hide();
    lists->addWidget(databases, 1);

    // The record-signal list and the acquisition of the selected row.
    auto* signalsBox = new QGroupBox(this);
    BindText(signalsBox, IDS_SIG_LIST_GROUP);
    auto* middle = new QVBoxLayout(signalsBox);
    auto* listButtons = new QHBoxLayout;
    for (int id : {IDC_SIG_DELETE, IDC_SIG_CLEAR_SIGNALS}) listButtons->addWidget(AddCtrl<QPushButton>(id, signalsBox));
    listButtons->addStretch(1);
    middle->addLayout(listButtons);
    m_list = AddCtrl<CSignalListShow>(IDC_SIG_LIST, signalsBox);
    m_list->SetColumns(kListColumns);
    // Several rows can be selected for deletion; the row editor works on the topmost of them.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    BindRetext(m_list, [this] {
        m_list->RetextColumns();
        for (int c = 0; c < m_list->columnCount(); ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        // The names take what is left; the modes as wide as their longest text.
        int mode = 0;
        for (UINT id : {IDS_SIG_MODE_CYCLIC_UPLOAD, IDS_SIG_MODE_CYCLIC_POLL, IDS_SIG_MODE_INPUT})
            mode = std::max(mode, m_list->fontMetrics().horizontalAdvance(Text(id)) + 16);
        // Only widens the column, so a change to a language with shorter texts does not shrink it.
        m_list->setColumnWidth(1, std::max(m_list->columnWidth(1), mode));
        m_list->header()->setStretchLastSection(false);
        m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        // Never narrower than its titles: a name, its mode and its period stay readable.
        int titles = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < m_list->columnCount(); ++c)
            titles += c == 1 ? m_list->columnWidth(1) : m_list->header()->sectionSizeHint(c);
        m_list->setMinimumWidth(titles);
    });
    middle->addWidget(m_list, 1);
    auto* rowForm = new QGridLayout;
    auto* nameLabel = new QLabel(signalsBox);
    BindText(nameLabel, IDS_SIG_COL_NAME);
    m_name = AddCtrl<QLineEdit>(IDC_SIG_NAME, signalsBox);
    m_name->setReadOnly(true);
    auto* modeLabel = new QLabel(signalsBox);
    BindText(modeLabel, IDS_SIG_COL_MODE);
    m_mode = AddCtrl<QComboBox>(IDC_SIG_MODE, signalsBox);
    m_mode->setProperty("sorted", true);
    m_mode->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_periodLabel = AddCtrl<QLabel>(IDC_SIG_PERIOD_LABEL, signalsBox);
    m_period = AddCtrl<QLineEdit>(IDC_SIG_PERIOD, signalsBox);
    // Lets digits through and nothing else, so neither a sign nor a decimal point can be typed.
    // The range is kept by OnPeriodChange.
    m_period->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_period));
    rowForm->addWidget(nameLabel, 0, 0);
    rowForm->addWidget(m_name, 0, 1);
    rowForm->addWidget(modeLabel, 1, 0);
    rowForm->addWidget(m_mode, 1, 1);
    rowForm->addWidget(m_periodLabel, 2, 0);
    rowForm->addWidget(m_period, 2, 1);
    rowForm->setColumnStretch(1, 1);
    middle->addLayout(rowForm);
    middle->addWidget(AddCtrl<QLabel>(IDC_SIG_COUNTS, signalsBox));
    lists->addWidget(signalsBox, 1);
    columns->addLayout(lists, 1);

    // The channel's XCP parameters and the transfers.
    auto* right = new QVBoxLayout;
    auto* xcp = AddCtrl<QGroupBox>(IDC_SIG_XCP_GROUP);
    auto* xcpLayout = new QVBoxLayout(xcp);
    auto* tabs = AddCtrl<QTabWidget>(IDC_SIG_TABS, xcp);
    m_protocol = new A2lProtocolSetting(tabs);
    // The event tab holds a reference to m_xcpConfig and edits it in place. The other two tabs are
    // handed the record in LoadXcpTabs and SaveXcpTabs.
    m_events = new A2lDAQEvent(m_xcpConfig, tabs);
    m_advance = new A2lAdvanceSetting(tabs);
    tabs->addTab(m_protocol, QString());
    tabs->addTab(m_events, QString());
    tabs->addTab(m_advance, QString());
    BindRetext(tabs, [tabs] {
        tabs->setTabText(0, Text(IDS_SIG_TAB_PROTOCOL));
        tabs->setTabText(1, Text(IDS_SIG_TAB_EVENTS));
        tabs->setTabText(2, Text(IDS_SIG_TAB_ADVANCED));
    });
    // The pane is as wide as its widest option page: the page as a whole
    // scrolls on a small window, so every field can be reached, and no scroll
    // bar of the pane's own hides at the bottom of the page.
    xcpLayout->addWidget(tabs);
    right->addWidget(xcp, 1);
    auto* transfer = new QHBoxLayout;
    transfer->addStretch(1);
    for (int id : {IDC_SIG_SEND, IDC_SIG_FETCH}) transfer->addWidget(AddCtrl<QPushButton>(id));
    right->addLayout(transfer);
    columns->addLayout(right, 1);

    for (int id : {IDC_SIG_ADD_DATABASE, IDC_SIG_CLEAR_DATABASES, IDC_SIG_DELETE, IDC_SIG_CLEAR_SIGNALS, IDC_SIG_SEND,
                   IDC_SIG_FETCH, IDC_SIG_SEARCH, IDC_SIG_EXPAND, IDC_SIG_XCP_GROUP})
        BindTemplateText(id);
    // Rebuilds the label with the unit last shown, which SetPeriodLabel keeps in m_periodUnit for
    // this purpose.
    BindRetext(m_periodLabel, [this] { SetPeriodLabel(m_periodUnit); });
    BindRetext(this, [this] { UpdateSignalCount(); });

    auto click = [this](int id, void (A2lSignalSetting::*handler)()) {
        connect(Ctrl<QAbstractButton>(id), &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click(IDC_SIG_ADD_DATABASE, &A2lSignalSetting::OnAddDatabase);
    click(IDC_SIG_CLEAR_DATABASES, &A2lSignalSetting::OnClearDatabases);
    click(IDC_SIG_DELETE, &A2lSignalSetting::OnDeleteSignals);
    click(IDC_SIG_CLEAR_SIGNALS, &A2lSignalSetting::OnClearSignals);
    click(IDC_SIG_SEND, &A2lSignalSetting::OnSendRecordConfig);
    click(IDC_SIG_FETCH, &A2lSignalSetting::OnFetchRecordConfig);
    click(IDC_SIG_SEARCH, &A2lSignalSetting::OnSearch);
    click(IDC_SIG_EXPAND, &A2lSignalSetting::OnExpandToggle);
    // The user's choices only: code that fills the combo or the edits is not a change.
    connect(m_mode, qOverload<int>(&QComboBox::activated), this, [this] { OnModeChange(); });
    connect(m_period, &QLineEdit::textEdited, this, [this] { OnPeriodChange(); });
    connect(Ctrl<QLineEdit>(IDC_SIG_SEARCH_TEXT), &QLineEdit::textEdited, this, [this] { OnSearchTextChange(); });
    connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnListClick(); });
    for (QTreeWidget* tree : {m_tree, m_searchTree})
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { OnTreeDblClk(tree); });
    m_events->SetChangedCallback([this] { OnDaqEventsChanged(); });

    Ctrl<QPushButton>(IDC_SIG_SEND)->setEnabled(false);
    Ctrl<QPushButton>(IDC_SIG_FETCH)->setEnabled(false);
    EnableXcpTabs(false);
    m_period->setEnabled(false);
    m_mode->setEnabled(false);
    m_name->setEnabled(false);
}

void A2lSignalSetting::UpdateLanguage() {
    ApplyTexts();
    m_protocol->ApplyTexts();
    m_events->ApplyTexts();
    m_advance->ApplyTexts();
    // The mode texts of the rows and of the combo, the choice kept.
    OnDaqEventsChanged();
}

// The language string is a format with a place for the unit, so the label is always built here and
// not set directly.
void A2lSignalSetting::SetPeriodLabel(const QString& unit) {
    m_periodUnit = unit;
    m_periodLabel->setText(QString::fromStdWString(
        plat::WFormat(LoadLangString(IDS_SIG_PERIOD_UNIT).c_str(), unit.toStdWString().c_str())));
}

IDeviceFileLink& A2lSignalSetting::Link() const { return m_link ? *m_link : DeviceLink(); }

// ---- devices ----------------------------------------------------------------------

bool A2lSignalSetting::ConnectCurrentDevice() const {
    // Tries to reach the device and reports whether that worked; without a device in the list it
    // fails at once. Depending on the connection's OpensDevices flag, it opens the device at index
    // 0 or connects to the current one.
    IDeviceMgr* devices = GetDeviceMgr();
    if (devices->GetDeviceCount() < 1) return false;
    DevConnectInfo device = devices->GetCurDevice();
    if (devices->Connection().OpensDevices) return devices->OpenDevice(0) != FALSE;
    return devices->ConnectDevice(&device) != 0;
}

// Makes a connection attempt on each call instead of reading a stored state.
bool A2lSignalSetting::IsDeviceConnected() const { return ConnectCurrentDevice(); }

void A2lSignalSetting::EnableTransfers(bool send, bool fetch) {
    Ctrl<QPushButton>(IDC_SIG_SEND)->setEnabled(send);
    Ctrl<QPushButton>(IDC_SIG_FETCH)->setEnabled(fetch);
}

void A2lSignalSetting::EnableDeviceButtons() {
    // One connection attempt serves both buttons.
    const bool connected = ConnectCurrentDevice();
    EnableTransfers(connected, connected);
}

// ---- databases ----------------------------------------------------------------------

void A2lSignalSetting::OnAddDatabase() {
    std::wstring path;
    if (!GetFilePicker().OpenFile(this, L"a2l", L"database Files(*.dbc;*.a2l)|*.dbc;*.a2l||", path)) return;
    const QString file = QString::fromStdWString(path);
    // Lower-casing lets a file named X.A2L pass. A file with another extension ends the action
    // without a message.
    const QString ext = QFileInfo(file).suffix().toLower();
    VxDatabasePtr database;
    if (ext == QLatin1String("dbc")) database = std::make_shared<VxDbcDatabase>();
    else if (ext == QLatin1String("a2l")) database = std::make_shared<VxA2lDatabase>();
    else return;

    bool loaded = false;
    {
        // The inner block puts the normal cursor back as soon as loading ends, before the page is
        // refreshed.
        CWaitCursor wait;
        loaded = database->loadFromFile(file);
    }
    // The database layer tells the user why an A2L file failed.
    if (!loaded) return;

    // The channel is set before the database is registered, because OnSignalAdded and ClearChannel
    // tell by it which databases belong to this page.
    database->setChannel(m_channel);
    CDatabaseManger::instance().registerDatabase(database);
    if (auto* a2l = dynamic_cast<VxA2lDatabase*>(database.get())) {
        EnableXcpTabs(true);
        // The record is filled from the file first and then shown; the other way round the tabs
        // would show the previous values. A DBC file skips this and leaves the XCP options as they
        // are.
        FillXcpConfigFromA2l(m_xcpConfig, a2l->a2lDatabase());
        LoadXcpTabs();
    }
    EnableDeviceButtons();
    BuildDatabaseTree(database);
    ShowSignalTree(false);
}

void A2lSignalSetting::ClearChannel() {
    // The selections of the shown databases and the rows.
    OnClearSignals();
    // Every database this channel registered, replaced ones included.
    SelectSignalsManger& selection = SelectSignalsManger::instance();
    CDatabaseManger& registry = CDatabaseManger::instance();
    // A copy of the registry's lists: the loop removes databases from the registry and must not
    // walk the container it is changing.
    const auto all = registry.databases();
    for (const QList<VxDatabasePtr>& list : all)
        for (const VxDatabasePtr& db : list)
            if (db->channel() == m_channel) {
                selection.clearSignals(db->name().toStdString());
                registry.removeDatabase(db->name());
            }

    m_root = MakeTreeRoot();
    m_slotDatabases[0].reset();
    m_slotDatabases[1].reset();
    m_a2lDatabaseName.clear();
    m_dbcDatabaseName.clear();
    for (QTreeWidget* tree : {m_tree, m_searchTree}) {
        tree->hide();
        tree->clear();
    }
    // clear() has deleted these items. Left as they were, the pointers would make ShowSignalTree
    // believe the databases are still shown, or delete the items a second time.
    m_shownA2lItem = m_shownDbcItem = nullptr;
    // Released only after both trees are empty, since their items could still point into these
    // nodes.
    m_retiredNodes.clear();
    m_retiredDatabases.clear();
    m_tree->show();
    EnableXcpTabs(false);
    UpdateSignalCount();
}

void A2lSignalSetting::OnClearDatabases() { ClearChannel(); }

// ---- selection and rows ----------------------------------------------------------------

int A2lSignalSetting::ListRowOfId(int rowId) const {
    // The list position of a row shifts when rows above it go, while its id stays, so the position
    // is searched anew each time. The result is -1 for an id without a row, which UpdateRowText
    // ignores.
    for (int i = 0; i < m_list->RowCount(); ++i)
        if (static_cast<int>(m_list->RowData(i)) == rowId) return i;
    return -1;
}

// Gives the settings of the topmost selected row, or null if there is none. The pointer leads into
// m_rows, so an edit through it is stored at once, and it must not be kept once the row is erased.
SignalRecordRow* A2lSignalSetting::SelectedRow() {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return nullptr;
    // The first selected item in list order.
    int first = -1;
    // Qt promises no order for selectedItems, so the smallest list index is looked for.
    for (QTreeWidgetItem* item : selected) {
        const int index = m_list->indexOfTopLevelItem(item);
        if (first < 0 || index < first) first = index;
    }
    auto it = m_rows.find(static_cast<int>(m_list->RowData(first)));
    return it == m_rows.end() ? nullptr : &it->second;
}

// Called for additions made by any page, so it first drops those whose database is unknown or
// belongs to another channel. A new signal gets default settings, an entry in m_rows and a list
// row under the same id.
void A2lSignalSetting::OnSignalAdded(const std::string& key, const IVxSignalPtr& signal, bool duplicate) {
    if (!signal) return;
    const VxDatabase* database = CDatabaseManger::instance().findDatabase(QString::fromStdString(key));
    if (!database || database->channel() != m_channel) return;

    const std::string fullName = signal->fullName().toStdString();
    // The signal is already recorded: its present row is selected and scrolled into view, and no
    // second one is made.
    if (duplicate) {
        for (const auto& [id, row] : m_rows) {
            if (row.DatabaseName != key || row.FullName != fullName) continue;
            const int index = ListRowOfId(id);
            if (index < 0) return;
            m_list->clearSelection();
            m_list->SelectRow(index);
            m_list->ScrollRowToTop(index);
            return;
        }
        return;
    }

    SignalRecordRow row;
    row.Name = signal->name();
    row.SignalType = signal->databaseType();
    row.FullName = fullName;
    row.DatabaseName = key;
    row.EventChannel = 0;
    if (row.SignalType == 1) {
        // An A2L signal starts as a cyclic upload with period 1000, which the row editor shows in
        // ms. The steps below may replace the mode.
        row.AcquisitionMode = CyclicUpload;
        row.AcquisitionFrequency = 1000;
        const auto* a2lSignal = dynamic_cast<const VxA2lSignal*>(signal.get());
        const auto* a2lDatabase = dynamic_cast<const VxA2lDatabase*>(database);
        const A2lSignalNode* node = a2lSignal ? a2lSignal->signalNode() : nullptr;
        if (node && a2lDatabase) {
            const A2lDatabase& a2l = a2lDatabase->a2lDatabase();
            // A measurement that can use DAQ takes the first event with a positive sample rate.
            // With rates 0 and 10 the second event is chosen and the frequency becomes 10; if no
            // event has a positive rate, cyclic upload stays.
            if (node->kind == A2lSignalKind::Measurement && !m_xcpConfig.DaqEvent.isEmpty() && a2l.isSignalDaqCapable(node)) {
                for (const DaqEventInfo& e : m_xcpConfig.DaqEvent) {
                    if (e.SampleRate <= 0) continue;
                    row.AcquisitionMode = DaqTriggered;
                    row.EventChannel = e.EventChannel;
                    row.AcquisitionFrequency = e.SampleRate;
                    break;
                }
            }
            // Tested last so that a virtual signal ends as input dependent even if an event was
            // chosen just above.
            if (a2l.isVirtualSignal(node)) row.AcquisitionMode = InputDependent;
        }
    }
    const int id = g_nextRowId++;
    m_rows[id] = row;
    {
        const QSignalBlocker quiet(m_list);
        m_list->AddRow({row.Name, QString(), QString()}, static_cast<qulonglong>(id));
    }
    // AddRow has put the new row at the end, so the last index is the one to fill.
    UpdateRowText(m_list->RowCount() - 1, row);
    UpdateSignalCount();
}

void A2lSignalSetting::OnSignalRemoved(const std::string& key, const std::string& fullName) {
    if (m_list->RowCount() == 0) return;
    // The counts come from the selection manager and not from the rows, so they are refreshed even
    // if no row matches.
    UpdateSignalCount();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->second.DatabaseName != key || it->second.FullName != fullName) continue;
        const int index = ListRowOfId(it->first);
        if (index >= 0) {
            const QSignalBlocker quiet(m_list);
            m_list->RemoveRow(index);
        }
        // Erasing ends the use of the iterator, so the function returns here instead of going on
        // with the loop.
        m_rows.erase(it);
        return;
    }
}

void A2lSignalSetting::UpdateRowText(int listRow, const SignalRecordRow& row) {
    if (listRow < 0) return;
    // A DBC row shows "--" for both mode and period. An A2L row shows its mode, and the period
    // only if it is cyclic: an upload at 1000 shows "1000", a DAQ row shows its event name and
    // "--".
    QString mode = QStringLiteral("--"), period = QStringLiteral("--");
    if (row.SignalType == 1) {
        mode = ModeText(row, m_xcpConfig.DaqEvent);
        if (row.AcquisitionMode == CyclicUpload || row.AcquisitionMode == CyclicPoll)
            period = QString::number(row.AcquisitionFrequency);
    }
    m_list->SetRowTexts(listRow, {row.Name, mode, period});
}

void A2lSignalSetting::UpdateSignalCount() {
    auto count = [](const std::string& key) {
        // An empty name means that no database of this kind is loaded, and it counts as 0 without
        // asking the manager.
        return key.empty() ? 0 : static_cast<int>(SelectSignalsManger::instance().signalList(key).size());
    };
    Ctrl<QLabel>(IDC_SIG_COUNTS)->setText(
        QStringLiteral("A2L: %1    DBC: %2").arg(count(m_a2lDatabaseName)).arg(count(m_dbcDatabaseName)));
}

void A2lSignalSetting::OnDeleteSignals() {
    // The names are collected before anything is removed. Each removal comes back through
    // OnSignalRemoved, which takes the row out of the list and of m_rows, so going by index while
    // removing would skip rows.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < m_list->RowCount(); ++i) {
        if (!m_list->topLevelItem(i)->isSelected()) continue;
        auto it = m_rows.find(static_cast<int>(m_list->RowData(i)));
        if (it == m_rows.end()) return;
        pairs.emplace_back(it->second.DatabaseName, it->second.FullName);
    }
    for (const auto& [key, fullName] : pairs) SelectSignalsManger::instance().removeSignal(key, fullName);
}

void A2lSignalSetting::OnClearSignals() {
    SelectSignalsManger& selection = SelectSignalsManger::instance();
    // Clears the selection of the two databases now shown, then empties the list and m_rows.
    // Databases replaced earlier had their selection cleared in BuildDatabaseTree.
    if (!m_a2lDatabaseName.empty()) selection.clearSignals(m_a2lDatabaseName);
    if (!m_dbcDatabaseName.empty()) selection.clearSignals(m_dbcDatabaseName);
    {
        const QSignalBlocker quiet(m_list);
        m_list->ClearRows();
    }
    m_rows.clear();
    UpdateSignalCount();
}

// ---- editing a row ----------------------------------------------------------------------

void A2lSignalSetting::FillModeCombo() {
    // The item data encodes the choice: 0 to n-1 is an index into DaqEvent, n is cyclic upload and
    // n+1 cyclic poll. With three events, upload is 3 and poll is 4. ShowRowSettings, OnModeChange
    // and OnDaqEventsChanged depend on this numbering, and they go by the data rather than the
    // position in the combo.
    m_mode->setEnabled(true);
    m_mode->clear();
    const int events = m_xcpConfig.DaqEvent.size();
    for (int i = 0; i < events; ++i) AddComboItem(m_mode, static_cast<DWORD>(i), m_xcpConfig.DaqEvent[i].Name);
    AddComboItem(m_mode, static_cast<DWORD>(events), Text(IDS_SIG_MODE_CYCLIC_UPLOAD));
    AddComboItem(m_mode, static_cast<DWORD>(events + 1), Text(IDS_SIG_MODE_CYCLIC_POLL));
}

// Shows a row in the editor; FillModeCombo must have run for the current events. It also writes to
// the row: a DAQ row takes over the present sample rate of its event. Setting the edit's text from
// code does not emit textEdited, so OnPeriodChange stays out of it.
void A2lSignalSetting::ShowRowSettings(SignalRecordRow& row) {
    m_name->setText(row.Name);
    const int events = m_xcpConfig.DaqEvent.size();
    switch (row.AcquisitionMode) {
    case DaqTriggered:
        m_period->setEnabled(false);
        // No entry stands for an event the list no longer has.
        m_mode->setCurrentIndex(-1);
        for (int i = 0; i < events; ++i) {
            const DaqEventInfo& e = m_xcpConfig.DaqEvent[i];
            if (e.EventChannel != static_cast<std::uint8_t>(row.EventChannel)) continue;
            SelectComboByData(m_mode, static_cast<DWORD>(i));
            m_period->setText(QString::number(e.SampleRate));
            row.AcquisitionFrequency = e.SampleRate;
            SetPeriodLabel(XcpTimeUnitName(e.Unit));
            break;
        }
        break;
    case CyclicUpload:
    case CyclicPoll:
        SelectComboByData(m_mode, static_cast<DWORD>(row.AcquisitionMode == CyclicUpload ? events : events + 1));
        m_period->setEnabled(true);
        m_period->setText(QString::number(row.AcquisitionFrequency));
        SetPeriodLabel(QStringLiteral("ms"));
        break;
    case InputDependent:
        // A filled combo selects its first entry; this mode is none of them.
        m_mode->setCurrentIndex(-1);
        break;
    default: break;
    }
}

void A2lSignalSetting::OnListClick() {
    if (m_list->selectedItems().isEmpty()) return;
    SignalRecordRow* row = SelectedRow();
    if (!row) return;
    if (row->SignalType == 1) {
        FillModeCombo();
        ShowRowSettings(*row);
        return;
    }
    // A DBC signal has nothing to edit. Emptying the combo also tells OnDaqEventsChanged that
    // there is no choice to preserve.
    m_mode->clear();
    m_mode->setEnabled(false);
    m_period->setEnabled(false);
    m_period->clear();
    m_name->clear();
}

void A2lSignalSetting::OnModeChange() {
    SignalRecordRow* row = SelectedRow();
    if (!row || m_mode->currentIndex() < 0) return;
    // Decodes the numbering of FillModeCombo. With three events, data 1 is the second event, 3 is
    // cyclic upload and 4 cyclic poll.
    const int data = static_cast<int>(GetComboSelData(m_mode));
    const int events = m_xcpConfig.DaqEvent.size();
    if (data < events) {
        const DaqEventInfo& e = m_xcpConfig.DaqEvent[data];
        row->AcquisitionMode = DaqTriggered;
        row->EventChannel = e.EventChannel;
        row->AcquisitionFrequency = e.SampleRate;
        // An event sets its own rate, so the period is shown but cannot be edited.
        m_period->setEnabled(false);
        m_period->setText(QString::number(e.SampleRate));
        SetPeriodLabel(XcpTimeUnitName(e.Unit));
    } else {
        // A switch to a cyclic mode starts from 1000 again instead of taking over the event's
        // rate, whose unit may not be ms.
        m_period->setText(QStringLiteral("1000"));
        m_period->setEnabled(true);
        row->AcquisitionFrequency = 1000;
        row->AcquisitionMode = data == events ? CyclicUpload : CyclicPoll;
        SetPeriodLabel(QStringLiteral("ms"));
    }
    // The row is only known by address here, so its id is found by comparing addresses in m_rows.
    for (const auto& [id, r] : m_rows)
        if (&r == row) UpdateRowText(ListRowOfId(id), r);
}

void A2lSignalSetting::OnPeriodChange() {
    const QString text = m_period->text();
    // An emptied box is taken as a pause in typing: the row keeps its last period.
    if (text.isEmpty()) return;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // The validator lets only digits in, so a failed conversion means a number too large for 64
    // bits, and it is cut to the maximum like any other value above it.
    if (!ok || value > kSigPeriodMax) m_period->setText(QString::number(kSigPeriodMax));
    else if (value < kSigPeriodMin) m_period->setText(QString::number(kSigPeriodMin));
    SignalRecordRow* row = SelectedRow();
    if (!row) return;
    // Read back from the box, so the row gets the limited value and not the one typed.
    row->AcquisitionFrequency = m_period->text().toInt();
    for (const auto& [id, r] : m_rows)
        if (&r == row) UpdateRowText(ListRowOfId(id), r);
}

void A2lSignalSetting::OnDaqEventsChanged() {
    // The combo is filled while a row is shown; its choice stays with the same entry.
    if (m_mode->count() > 0) {
        const bool none = m_mode->currentIndex() < 0;
        const int data = static_cast<int>(GetComboSelData(m_mode));
        // The last two entries are the cyclic modes, so the earlier number of events is the count
        // less 2. Example: with two events poll has data 3; after one is added, upload is 3 and
        // poll 4, so poll has to be selected by its new number.
        const int oldEvents = m_mode->count() - 2;
        FillModeCombo();
        const int events = m_xcpConfig.DaqEvent.size();
        if (none) m_mode->setCurrentIndex(-1);
        else if (data == oldEvents) SelectComboByData(m_mode, static_cast<DWORD>(events));
        else if (data == oldEvents + 1) SelectComboByData(m_mode, static_cast<DWORD>(events + 1));
        else SelectComboByData(m_mode, static_cast<DWORD>(data));
    }
    // A DAQ row names its event.
    for (const auto& [id, row] : m_rows) UpdateRowText(ListRowOfId(id), row);
}

// ---- option tabs ----------------------------------------------------------------------

void A2lSignalSetting::SaveXcpTabs() {
    // Edits in the tabs reach m_xcpConfig only here, so this has to run before the record is
    // turned into JSON.
    m_advance->SaveConfig(m_xcpConfig);
    m_protocol->SaveConfig(m_xcpConfig);
    m_events->SaveEvents();
}

void A2lSignalSetting::LoadXcpTabs() {
    m_advance->LoadConfig(m_xcpConfig);
    m_protocol->LoadConfig(m_xcpConfig);
    m_events->LoadEvents();
}

void A2lSignalSetting::EnableXcpTabs(bool enable) {
    m_advance->EnableAll(enable);
    m_protocol->EnableAll(enable);
    m_events->setEnabled(enable);
}

// ---- the tree ----------------------------------------------------------------------

void A2lSignalSetting::BuildDatabaseTree(const VxDatabasePtr& database) {
    // Puts a database into its slot, 0 for A2L and 1 for DBC, replacing the one before. It changes
    // only the node model and leaves the widgets alone, so the caller follows with
    // ShowSignalTree(false). A null database or a type without a slot changes nothing.
    if (!database) return;
    const int slot = TreeSlotOfType(database->type());
    if (slot < 0) return;
    TreeItemPtr node = BuildDatabaseNode(*database, m_root.get());
    std::string& name = slot == 0 ? m_a2lDatabaseName : m_dbcDatabaseName;
    // The old database stays registered; its selection goes (the listeners drop the rows).
    if (!name.empty()) SelectSignalsManger::instance().clearSignals(name);
    name = database->name().toStdString();
    // The replaced node and its database are parked and not freed, because items in the trees may
    // still hold addresses into them until the trees are refreshed.
    if (m_root->children[slot]) m_retiredNodes.push_back(m_root->children[slot]);
    if (m_slotDatabases[slot]) m_retiredDatabases.push_back(m_slotDatabases[slot]);
    m_root->children[slot] = std::move(node);
    m_slotDatabases[slot] = database;
    UpdateSignalCount();
}

// Builds the items below a node recursively. Groups without children are left out, and with filter
// set so are nodes that MarkSearchMatches left invisible. Children are gathered and attached in
// one go, which is cheaper for large databases than adding them one by one.
void A2lSignalSetting::InsertTreeChildren(QTreeWidgetItem* parent, const TreeItem& node, bool filter) {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(node.children.size()));
    for (const TreeItemPtr& child : node.children) {
        if (!child) continue;
        if (child->kind == TreeItem::Group && child->children.empty()) continue;
        if (filter && !child->visible) continue;
        auto* item = new QTreeWidgetItem(QStringList{child->text});
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(child.get())));
        if (!child->comment.isEmpty()) item->setToolTip(0, child->comment);
        InsertTreeChildren(item, *child, filter);
        items.append(item);
    }
    parent->addChildren(items);
}

QTreeWidgetItem* A2lSignalSetting::InsertDatabaseNode(QTreeWidget* tree, const TreeItem& node, bool filter) {
    auto* top = new QTreeWidgetItem(QStringList{node.text});
    top->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&node)));
    top->setToolTip(0, node.path);
    InsertTreeChildren(top, node, filter);
    // Groups before signals, each by text without case; only this level is sorted.
    QList<QTreeWidgetItem*> children = top->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareTreeItems(NodeOf(a), NodeOf(b)) < 0;
    });
    top->addChildren(children);
    tree->addTopLevelItem(top);
    return top;
}

// Switches between the full tree and the search result. The full tree is kept from call to call,
// so open groups stay open, and a database's item is rebuilt only when its name differs from the
// one shown. The search tree is built anew each time from the visible marks, so MarkSearchMatches
// has to run first.
void A2lSignalSetting::ShowSignalTree(bool searchView) {
    if (!searchView) {
        m_searchTree->hide();
        m_tree->show();
        m_tree->clearSelection();
        m_tree->setUpdatesEnabled(false);
        if (m_a2lDatabaseName.empty()) {
            m_shownA2lName.clear();
            m_shownA2lItem = nullptr;
        }
        auto forgetChanged = [this](const std::string& loaded, QString& shownName, QTreeWidgetItem*& shownItem) {
            const QString name = QString::fromStdString(loaded);
            if (name == shownName) return;
            // Deleting a QTreeWidgetItem also takes it out of its tree, and a null pointer does no
            // harm. The null set next makes the code below insert the new database.
            delete shownItem;
            shownItem = nullptr;
            shownName = name;
        };
        forgetChanged(m_a2lDatabaseName, m_shownA2lName, m_shownA2lItem);
        forgetChanged(m_dbcDatabaseName, m_shownDbcName, m_shownDbcItem);
        // Items are appended, so if both are missing DBC stands above A2L.
        if (!m_shownDbcItem && m_root->children[1]) m_shownDbcItem = InsertDatabaseNode(m_tree, *m_root->children[1], false);
        if (!m_shownA2lItem && m_root->children[0]) m_shownA2lItem = InsertDatabaseNode(m_tree, *m_root->children[0], false);
        m_tree->setUpdatesEnabled(true);
    } else {
        m_tree->hide();
        m_searchTree->show();
        m_searchTree->setUpdatesEnabled(false);
        m_searchTree->clear();
        for (int slot : {0, 1})
            if (m_root->children[slot]) InsertDatabaseNode(m_searchTree, *m_root->children[slot], true);
        m_searchTree->expandAll();
        m_searchTree->setUpdatesEnabled(true);
    }
    if (!searchView) {
        // Replaced nodes are shown nowhere now; the hidden search tree may still name them.
        m_searchTree->clear();
        m_retiredNodes.clear();
        m_retiredDatabases.clear();
    }
}

void A2lSignalSetting::OnSearch() {
    const QString text = Ctrl<QLineEdit>(IDC_SIG_SEARCH_TEXT)->text();
    MarkSearchMatches(*m_root, text);
    // The root itself is only a holder for the two databases and stays visible whatever the text
    // matches. An empty text leads back to the full tree.
    m_root->visible = true;
    ShowSignalTree(!text.isEmpty());
}

void A2lSignalSetting::OnSearchTextChange() {
    const QString text = Ctrl<QLineEdit>(IDC_SIG_SEARCH_TEXT)->text();
    // Typing only renews the marks; the result view changes when OnSearch runs. Emptying the box
    // returns to the full tree at once.
    MarkSearchMatches(*m_root, text);
    if (text.isEmpty()) ShowSignalTree(false);
}

void A2lSignalSetting::OnExpandToggle() {
    m_expand = m_expand ? 0 : 1;
    for (QTreeWidget* tree : {m_tree, m_searchTree}) {
        // isVisibleTo tells which of the two trees is the one in use, even while the page itself
        // is not on screen. That tree is hidden during the change, so it is not laid out again for
        // each node.
        if (!tree->isVisibleTo(this)) continue;
        tree->hide();
        tree->setUpdatesEnabled(false);
        if (m_expand) tree->expandAll();
        else tree->collapseAll();
        tree->setUpdatesEnabled(true);
        tree->show();
    }
}

// Walks the group in depth. The stop flag is shared by all levels of the recursion, so the first
// signal that is refused ends the whole walk and not just its own group; signals added before it
// stay.
void A2lSignalSetting::AddGroupSignals(const TreeItem& group, bool& stop) {
    for (const TreeItemPtr& child : group.children) {
        if (stop || !child) return;
        if (child->kind == TreeItem::Signal) {
            if (!child->database || !m_list->m_callback(child->database->name().toStdString(), child->signal)) stop = true;
        } else if (child->kind == TreeItem::Group) {
            AddGroupSignals(*child, stop);
        }
    }
}

void A2lSignalSetting::OnTreeDblClk(QTreeWidget* tree) {
    // A signal is added by itself, a group with the signals of its subgroups.
    const TreeItem* node = NodeOf(tree->currentItem());
    if (!node || !m_list->m_callback) return;
    if (node->kind == TreeItem::Signal && node->database) {
        m_list->m_callback(node->database->name().toStdString(), node->signal);
    } else if (node->kind == TreeItem::Group) {
        bool stop = false;
        AddGroupSignals(*node, stop);
    }
}

// ---- transfers ----------------------------------------------------------------------

namespace {

// The job's result; a dropped promise (the job ended early) counts as a failure.
int ResultOf(std::shared_future<int>& future) {
    // A job reports success as nonzero. If its promise is destroyed without a value, get() throws
    // future_error, which is turned into the failure value 0 here.
    try {
        return future.valid() ? future.get() : 0;
    } catch (const std::future_error&) {
        return 0;
    }
}

// Runs the wait dialog over the job's future. The real dialog ends only when the future
// is ready; should a modal run end sooner, the job is served until it is.
void WaitForJob(A2lRecoSettingStatus& status, const std::shared_future<int>& future) {
    status.DoModal();
    // OnTimer is called by hand because the dialog's timer may be gone by now. It runs the tick
    // hook, which a fetch needs in order to report that the channel is emptied, and processEvents
    // lets work queued for the UI thread run.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        status.OnTimer();
        QCoreApplication::processEvents();
    }
}

}  // namespace

void A2lSignalSetting::OnSendRecordConfig() {
    SaveXcpTabs();
    // Without an A2L database there is no XCP part: xcp stays null, the seed-key check is skipped
    // and DBC signals can still be sent.
    cJSON* xcp = m_a2lDatabaseName.empty() ? nullptr : BuildXcpConfigJson(m_xcpConfig, m_rows);
    if (xcp && cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(xcp, "ProtocolConfig"),
                                                              "seedKeyEnable"))) {
        if (m_protocol->GetSeedKeyPath().empty()) {
            ShowWarning(this, IDS_SIG_NO_SEED_KEY);
            cJSON_Delete(xcp);
            return;
        }
        // The document names the place of the library on the device, while the local path goes
        // into the context below.
        cJSON_AddStringToObject(cJSON_GetObjectItemCaseSensitive(xcp, "ProtocolConfig"), "seedKey",
                                CSignalRecordDocument::SeedKeyDevicePath(m_channel).c_str());
    }
    const SignalRecordContext context{m_channel, m_a2lDatabaseName, m_dbcDatabaseName,
                                      plat::PathToNative(m_protocol->GetSeedKeyPath())};

    // The payloads and the transfer run on the worker; the registries stay as they are
    // while the wait dialog is up.
    std::promise<int> result;
    // The future is taken before the promise moves into the worker; afterwards this promise has no
    // state to give one.
    std::shared_future<int> future = result.get_future().share();
    IDeviceFileLink& link = Link();
    std::thread worker([&link, context, xcp, result = std::move(result)]() mutable {
        cJSON* document = nullptr;
        // An exception leaving a thread function would end the program, so everything that can
        // throw stays inside this block.
        try {
            // The two payloads are built side by side. Both tasks refer to the worker's context,
            // which outlives them because the future of std::async waits in its destructor.
            auto a2l = std::async(std::launch::async, [&] { return CSignalRecordDocument::BuildA2lSerializedData(context); });
            auto dbc = std::async(std::launch::async, [&] { return CSignalRecordDocument::BuildDbcData(context); });
            cJSON* a2lData = a2l.get();
            document = CSignalRecordDocument::BuildDocument(xcp, a2lData, dbc.get());
            // The document owns the XCP part from here on. Without the null, the clean-up below
            // would free it twice; cJSON_Delete ignores a null pointer.
            xcp = nullptr;
            CSignalRecordTransfer(link, context).SendRecordConfigJob(std::move(result), document);
        } catch (...) {
            // The promise is dropped: the dialog reads a failure.
        }
        cJSON_Delete(xcp);
        cJSON_Delete(document);
    });
    A2lRecoSettingStatus status(future, kRecoStatusSending, this);
    WaitForJob(status, future);
    // A thread that is destroyed while still joinable ends the program, so the worker is joined
    // before the function can return.
    worker.join();

    if (ResultOf(future) != 0) {
        Ctrl<QPushButton>(IDC_SIG_FETCH)->setEnabled(true);
        ShowNoticeMessageById(this, IDS_SIG_SEND_OK);
    } else {
        ShowNoticeMessageById(this, IDS_SIG_SEND_FAILED);
    }
}

// Matches settings to A2L rows by signal name and uses each setting once: two rows named Speed
// take the first and the second Speed entry in turn. Rows without a match keep their settings.
void A2lSignalSetting::ApplyFetchedDaqs(const std::vector<SignalDaqSetting>& daqs) {
    std::vector<bool> used(daqs.size(), false);
    for (auto& [id, row] : m_rows) {
        if (row.SignalType != 1) continue;
        for (std::size_t i = 0; i < daqs.size(); ++i) {
            if (used[i] || daqs[i].Name != row.Name) continue;
            used[i] = true;
            row.AcquisitionMode = daqs[i].AcquisitionMode;
            row.AcquisitionFrequency = daqs[i].AcquisitionFrequency;
            row.EventChannel = daqs[i].EventChannel;
            UpdateRowText(ListRowOfId(id), row);
            break;
        }
    }
}

void A2lSignalSetting::OnFetchRecordConfig() {
    // Four promises link the worker and the UI. The worker reports through read that the document
    // has arrived, through bytes its text and through result the end of the job; the UI answers
    // through cleared that the channel is empty. Their futures are taken before the promises move
    // to the worker.
    std::promise<int> read, result;
    std::promise<std::vector<std::uint8_t>> bytes;
    std::promise<void> cleared;
    std::future<int> readFuture = read.get_future();
    std::shared_future<int> resultFuture = result.get_future().share();
    std::future<std::vector<std::uint8_t>> bytesFuture = bytes.get_future();
    std::shared_future<void> clearedFuture = cleared.get_future().share();

    CSignalRecordTransfer transfer(Link(), SignalRecordContext{m_channel, {}, {}, {}});
    // Each database the job loads comes here on the UI thread (it is registered already).
    CSignalRecordTransfer::DatabaseLoaded loaded = [this](const VxDatabasePtr& database) { BuildDatabaseTree(database); };
    std::thread worker([&transfer, read = std::move(read), result = std::move(result), bytes = std::move(bytes),
                        clearedFuture, loaded]() mutable {
        transfer.FetchRecordConfigJob(std::move(read), std::move(result), std::move(bytes), clearedFuture, loaded);
    });

    // Once the document is read the channel is emptied, then the job loads its files.
    bool readSeen = false;
    A2lRecoSettingStatus status(resultFuture, kRecoStatusFetching, this);
    status.SetTickHook([&] {
        // A std::future gives its value only once and may not be asked again afterwards, so
        // readSeen keeps later ticks away from it.
        if (readSeen || readFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        readSeen = true;
        // Any value but 1 leaves the channel as it is, so a failed read does not cost the user the
        // present setup.
        if (readFuture.get() != 1) return;
        ClearChannel();
        // Given only after ClearChannel: databases loaded earlier would carry this channel and be
        // removed with the old ones.
        cleared.set_value();
    });
    WaitForJob(status, resultFuture);
    worker.join();

    if (ResultOf(resultFuture) == 0) {
        ShowNoticeMessageById(this, IDS_SIG_FETCH_FAILED);
        return;
    }
    ShowSignalTree(false);
    const std::vector<std::uint8_t> text = bytesFuture.get();
    JsonDocPtr document = ParseJsonLocked(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    std::vector<SignalDaqSetting> daqs;
    // Built only now, because the database names were set by BuildDatabaseTree while the job
    // loaded its files.
    const SignalRecordContext context{m_channel, m_a2lDatabaseName, m_dbcDatabaseName, {}};
    // If the text is no valid JSON, m_xcpConfig stays as it is and daqs stays empty, so the rows
    // are not changed either.
    if (document) ReadRecordConfigJson(document.get(), m_xcpConfig, context, transfer.jobFolder(), &daqs);
    LoadXcpTabs();
    // Comes after the record is read, since the text of a DAQ row looks up its event in
    // m_xcpConfig.
    ApplyFetchedDaqs(daqs);
    UpdateSignalCount();
    EnableDeviceButtons();
    ShowNoticeMessageById(this, IDS_SIG_FETCH_OK);
}

// ---- installation ----------------------------------------------------------------------

void InstallSignalRecordDialogs() {
    // Registers the recording page and tells it how to make the dialog of a channel. The dialogs
    // are created without a link of their own, so they share the one from DeviceLink.
    RegisterPageFactory(57, [](QWidget* parent) { return new SignalRecordSetting(parent); });
    SignalRecordSetting::SetChannelFactory(
        [](int channel, QWidget* parent) -> QWidget* { return new A2lSignalSetting(channel, parent); });
}
