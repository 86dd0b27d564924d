/*
 * Shows one channel's DBC entry as a tree of messages and signals and describes the item selected.
 * Activate or RefreshFromManager copies the entry from the manager into m_entry, and Refresh then
 * fills the boxes and rebuilds the tree. Tree items carry only indexes into m_entry, so the entry
 * and the tree have to be replaced together. OnSelectionChanged turns such an index back into a
 * record and keeps the chosen signal in m_selected for the owning dialog. A browsed file goes to
 * the manager first and comes back by the same refresh.
 */
#include "app/signals/ui/DialogDBCSignals.h"

#include "app/kit/CtrlTexts.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/device/DbcInfoText.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/UiSeams.h"
#include "foundation/FileReadingText.h"
#include "platform/PathText.h"
#include "app/signals/ui/DialogDBCSignalsIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<ComboItem, 2> kProtocols = {{
    {0, IDS_DBC_PROTOCOL_J1939},
    {1, IDS_DBC_PROTOCOL_PLAIN},
}};
constexpr std::array<ComboItem, 3> kSources = {{
    {DbcSourceNone, IDS_DBC_SOURCE_NONE},
    {DbcSourcePc, IDS_DBC_SOURCE_PC},
    {DbcSourceDevice, IDS_DBC_SOURCE_DEVICE},
}};

// The labels of the signal description (FormatDbcSignalInfo).
constexpr UINT kSignalLabels[] = {1199, 996, 1155, 1156, 1200, 1201, 1202, 1207, 1203, 1204, 1205, 1198, 1206};

constexpr const wchar_t* kDbcFilter = L"DBC Files(*.dbc)|*.dbc||";


// Signals a message record really holds, whatever its count says.
std::uint32_t SignalsOf(const SIGCODEC_Message& m) {
    return std::min<std::uint32_t>(m.signalCount, std::size(m.signalList));
}

}  // namespace

// Builds the widgets without reading the channel's entry. The manager is held by reference and
// must outlive the page.
CDialogDBCSignals::CDialogDBCSignals(CDeviceDbcMgr& mgr, int channel, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_DBC_SIGNALS), m_mgr(mgr), m_channel(channel) {
    setObjectName(QString::number(IDD_DBC_SIGNALS));
    BuildPage();
}

void CDialogDBCSignals::BuildPage() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* pathLabel = AddCtrl<QLabel>(IDC_DBC_PATH_LABEL);
    m_path = AddCtrl<QLineEdit>(IDC_DBC_PATH);
    m_path->setReadOnly(true);
    auto* browse = AddCtrl<QPushButton>(IDC_DBC_BROWSE);
    browse->setAutoDefault(false);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_path, 0, 1);
    grid->addWidget(browse, 0, 2);
    auto* protocolLabel = AddCtrl<QLabel>(IDC_DBC_PROTOCOL_LABEL);
    m_protocol = AddCtrl<QComboBox>(IDC_DBC_PROTOCOL);
    grid->addWidget(protocolLabel, 1, 0);
    grid->addWidget(m_protocol, 1, 1, 1, 2, Qt::AlignLeft);
    auto* sourceLabel = AddCtrl<QLabel>(IDC_DBC_SOURCE_LABEL);
    m_source = AddCtrl<QComboBox>(IDC_DBC_SOURCE);
    m_source->setEnabled(false);
    grid->addWidget(sourceLabel, 2, 0);
    grid->addWidget(m_source, 2, 1, 1, 2, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    m_tree = AddCtrl<QTreeWidget>(IDC_DBC_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setMinimumSize(240, 260);
    left->addWidget(m_tree, 1);
    m_expand = AddCtrl<QCheckBox>(IDC_DBC_EXPAND_ALL);
    m_expand->setChecked(m_expandAll);
    left->addWidget(m_expand);
    body->addLayout(left, 1);
    m_description = AddCtrl<QPlainTextEdit>(IDC_DBC_DESCRIPTION);
    m_description->setReadOnly(true);
    m_description->setMinimumSize(280, 260);
    body->addWidget(m_description, 1);
    layout->addLayout(body, 1);
    FitTabStop();

    BindText(IDC_DBC_PATH_LABEL, IDS_DBC_PATH_LABEL);
    BindText(IDC_DBC_PROTOCOL_LABEL, IDS_DBC_PROTOCOL_LABEL);
    BindText(IDC_DBC_BROWSE, IDS_DBC_BROWSE);
    BindText(IDC_DBC_SOURCE_LABEL, IDS_DBC_SOURCE_LABEL);
    BindText(IDC_DBC_EXPAND_ALL, IDS_DBC_EXPAND_ALL);
    BindCombo(m_protocol, kProtocols, 0);
    BindCombo(m_source, kSources, DbcSourceNone);

    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    // clicked reports the user's action only; a setChecked from code does not reach OnExpandAll.
    connect(m_expand, &QCheckBox::clicked, this, [this] { OnExpandAll(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelectionChanged(current); });
    // The protocol box has no handler: a choice there changes nothing.
}

void CDialogDBCSignals::Activate() {
    if (m_activated) return;
    // Set even when the manager has no entry. Later calls then return at once, which keeps the
    // tree and selection when the user comes back to the tab; new data arrives through
    // RefreshFromManager.
    m_activated = true;
    if (m_mgr.GetChannelEntry(m_channel, m_entry)) Refresh();
    else ShowDescription(LoadLangString(IDS_DBC_CHOOSE_FILE_HINT));
}

void CDialogDBCSignals::RefreshFromManager(bool onlyFetched) {
    // Counts as the first activation too, so a later Activate does not copy the entry again.
    m_activated = true;
    // Read into a local first: if there is no entry, or its file was not fetched from the device
    // when onlyFetched asks for that, the shown entry, tree and selection stay as they were.
    DbcChannelEntry fresh;
    if (!m_mgr.GetChannelEntry(m_channel, fresh)) return;
    if (onlyFetched && fresh.Desc.Source != DbcSourceDevice) return;
    m_entry = std::move(fresh);
    Refresh();
}

void CDialogDBCSignals::Refresh() {
    ShowPath(m_path, PathFromNative(m_entry.Desc.Path));
    // The codec answers 0 for J1939 and anything else for plain CAN.
    SelectComboByData(m_protocol, m_entry.Protocol == 0 ? 0 : 1);
    SelectComboByData(m_source, static_cast<DWORD>(m_entry.Desc.Source));
    RebuildTree();
}

void CDialogDBCSignals::RebuildTree() {
    {
        // m_entry may already be the new one here. A currentItemChanged sent while the old items
        // are cleared would look up their indexes in the wrong messages.
        const QSignalBlocker block(m_tree);
        m_tree->clear();
        QList<QTreeWidgetItem*> roots;
        roots.reserve(static_cast<int>(m_entry.Messages.size()));
        for (std::uint32_t m = 0; m < m_entry.Messages.size(); ++m) {
            const SIGCODEC_Message& message = m_entry.Messages[m];
            auto* root = new QTreeWidgetItem(QStringList(Q(DbcFieldText(message.name))));
            root->setData(0, Qt::UserRole, DbcMessageItem(m));
            for (std::uint32_t s = 0; s < SignalsOf(message); ++s) {
                auto* leaf = new QTreeWidgetItem(root, QStringList(Q(DbcFieldText(message.signalList[s].name))));
                // Signal 5 of message 3 is stored as 0x40000C05: the signal bit, 3 shifted left by
                // 10 (0xC00), and 5. The message's own item holds just 0xC00.
                leaf->setData(0, Qt::UserRole, DbcSignalItem(m, s));
            }
            roots.append(root);
        }
        m_tree->addTopLevelItems(roots);
        // Done after the items are in the tree, because setExpanded has no effect on an item
        // without a view.
        for (QTreeWidgetItem* root : roots) root->setExpanded(m_expandAll);
    }
    // The old items are gone, and with them what was selected.
    m_signalSelected = false;
    // A handle of -1 means there is no loaded file to show, so the hint appears; otherwise the
    // description stays blank until something is selected.
    ShowDescription(m_entry.Handle == -1 ? LoadLangString(IDS_DBC_CHOOSE_FILE_HINT) : std::wstring());
}

void CDialogDBCSignals::OnSelectionChanged(QTreeWidgetItem* item) {
    // Cleared first, so that a message, no item or an index out of range leaves no signal
    // selected. In pick mode the file manager's OK then asks for a signal and stays open.
    m_signalSelected = false;
    if (!item) return;
    const std::uint32_t word = item->data(0, Qt::UserRole).toUInt();
    // The mask removes the signal bit: 0x40000C05 shifted right by 10 is 0x100003, which leaves
    // message 3.
    const std::uint32_t m = DbcItemMessage(word);
    if (m >= m_entry.Messages.size()) return;
    const SIGCODEC_Message& message = m_entry.Messages[m];
    if (!DbcItemIsSignal(word)) {
        ShowDescription(FormatDbcMessageInfo(message, m_entry.Reading));
        return;
    }
    const std::uint32_t s = DbcItemSignal(word);
    // The same limit as in RebuildTree, so each signal listed there passes.
    if (s >= SignalsOf(message)) return;
    const SIGCODEC_Signal& signal = message.signalList[s];
    // The value descriptions come from the manager's own codec under its
    // lock: the codec handle of this page's copy may already be released
    // (the channel's file was replaced or fetched again).
    DbcSelectedSignal picked;
    if (!m_mgr.FindSignal(m_channel, message.id, DbcFieldBytes(signal.name), picked)) {
        // Starts again from an empty record, so nothing from the failed lookup remains, then fills
        // it from the page's own copy. The signal can still be described and picked.
        picked = DbcSelectedSignal{};
        picked.Channel = m_channel;
        picked.MessageId = message.id;
        picked.Extended = message.extended;
        picked.Signal = signal;
        picked.Reading = m_entry.Reading;
    }
    m_selected = std::move(picked);
    m_signalSelected = true;
    ShowDescription(FormatDbcSignalInfo(m_selected));
}

void CDialogDBCSignals::ShowDescription(const std::wstring& text) {
    // The builders write "\r\n" line ends; the edit wants "\n".
    m_description->setPlainText(EditLines(text));
}

void CDialogDBCSignals::OnBrowse() {
    // The shown path goes into the picker and the chosen one comes back in the same string.
    // Cancelling returns before the page or the manager is changed.
    std::wstring path = PathIn(m_path);
    if (!GetFilePicker().OpenFile(this, L"dbc", kDbcFilter, path)) return;
    ShowPath(m_path, path);
    const std::string native = PathToNative(path);
    // The path cannot be expressed in the legacy code page. The manager is not called, so the
    // channel keeps its file, and Refresh puts the old path back over the one just shown.
    if (native.empty()) {
        ShowFileFailed();
        Refresh();
        return;
    }
    if (m_mgr.SetChannelFile(m_channel, DbcSourcePc, native)) {
        // Has to run before the check below, which reads the Reading of the refreshed entry.
        RefreshFromManager();
        // Where the reading of the file's texts is in doubt, the file chosen says why, as a
        // configuration file opened does.
        if (const std::wstring why = ReadingDoubtText(m_entry.Reading); !why.empty())
            ShowMessageBox(this, plat::PathShown(path) + L"\n" + why, MSG_KIND_WARNING, MB_OK | MB_ICONWARNING);
        return;
    }
    // The manager has recorded the file anyway (it is what the next download
    // sends): say so and show what it holds now.
    ShowFileFailed();
    RefreshFromManager();
}

void CDialogDBCSignals::ShowFileFailed() { ShowErrorMessageById(this, IDS_DBC_FILE_FAILED); }

void CDialogDBCSignals::OnExpandAll() {
    // Remembered so that the next RebuildTree opens or closes its messages the same way.
    m_expandAll = m_expand->isChecked();
    // Messages are the top-level items and signals have no children, so one level is enough.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) m_tree->topLevelItem(i)->setExpanded(m_expandAll);
}

void CDialogDBCSignals::FitTabStop() {
    // The signal description aligns its values on one tab stop: past the
    // widest of its labels in the current language.
    const QFontMetrics metrics(m_description->font());
    int widest = metrics.horizontalAdvance(QStringLiteral("ID"));
    for (UINT id : kSignalLabels) widest = std::max(widest, metrics.horizontalAdvance(Q(LoadLangString(id))));
    // Two spaces are added as a gap: with a widest label of 90 pixels and a space of 4, values
    // start at 98.
    m_description->setTabStopDistance(widest + metrics.horizontalAdvance(QLatin1Char(' ')) * 2);
}

// The tab stop is measured again because the labels change width with the language. Running the
// selection handler again rewrites the description in the new language and also looks the signal
// up afresh. A page not yet activated stays blank.
void CDialogDBCSignals::Retext() {
    ApplyTexts();
    FitTabStop();
    if (QTreeWidgetItem* current = m_tree->currentItem()) OnSelectionChanged(current);
    else if (m_activated && m_entry.Handle == -1) ShowDescription(LoadLangString(IDS_DBC_CHOOSE_FILE_HINT));
}
