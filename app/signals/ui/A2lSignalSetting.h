#pragma once
// The signal recording dialog of one CAN channel, one tab of the signal record settings
// page. The user loads one A2L and one DBC file for the channel, picks signals from
// their tree into the record-signal list (through the process-wide selection, which
// every channel's dialog listens to), chooses how each A2L signal is acquired, edits the
// channel's XCP parameters in three tabs, and sends the set-up to a TERVIXFD network
// device or fetches it back. Transfers run on a worker while the wait dialog watches.
#include "app/signals/ui/SignalRecordSetting.h"
#include "app/kit/CtrlHost.h"
#include "app/signals/SignalRecordRow.h"
#include "app/signals/VxDatabase.h"
#include "app/signals/XcpConfigInfo.h"
#include "app/signals/ui/A2lSignalTree.h"

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class A2lAdvanceSetting;
class A2lDAQEvent;
class A2lProtocolSetting;
class CSignalListShow;
class IDeviceFileLink;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class A2lSignalSetting : public QWidget, public CCtrlHost, public ISignalChannelDialog {
    Q_OBJECT
public:
    using TreeItem = ::TreeItem;

    // link: where transfers go (null: the current device of the device manager).
    explicit A2lSignalSetting(int channel, QWidget* parent = nullptr, IDeviceFileLink* link = nullptr);
    ~A2lSignalSetting() override;

    // ISignalChannelDialog
    bool IsDeviceConnected() const override;
    QString DbcDatabaseText() const override { return QString::fromStdString(m_dbcDatabaseName); }
    QString A2lDatabaseText() const override { return QString::fromStdString(m_a2lDatabaseName); }
    void EnableTransfers(bool send, bool fetch) override;

    int Channel() const { return m_channel; }
    const std::map<int, SignalRecordRow>& Rows() const { return m_rows; }
    XcpConfigInfo& Config() { return m_xcpConfig; }
    const TreeItem& Root() const { return *m_root; }
    A2lProtocolSetting* ProtocolPage() const { return m_protocol; }
    A2lDAQEvent* EventPage() const { return m_events; }
    A2lAdvanceSetting* AdvancePage() const { return m_advance; }
    CSignalListShow* List() const { return m_list; }

    // The handlers of the controls.
    void OnAddDatabase();
    void OnClearDatabases();
    void OnDeleteSignals();
    void OnClearSignals();
    void OnSendRecordConfig();
    void OnFetchRecordConfig();
    void OnModeChange();
    void OnPeriodChange();
    void OnTreeDblClk(QTreeWidget* tree);
    void OnSearch();
    void OnSearchTextChange();
    void OnExpandToggle();
    void OnListClick();

    // The tree: a database's node into its slot, and the normal or search view.
    void BuildDatabaseTree(const VxDatabasePtr& database);
    void ShowSignalTree(bool searchView);

    void SaveXcpTabs();
    void LoadXcpTabs();
    void EnableXcpTabs(bool enable);
    void UpdateLanguage() override;

private:
    void BuildPage();
    void OnSignalAdded(const std::string& key, const IVxSignalPtr& signal, bool duplicate);
    void OnSignalRemoved(const std::string& key, const std::string& fullName);
    void OnDaqEventsChanged();
    void FillModeCombo();
    void ShowRowSettings(SignalRecordRow& row);
    void UpdateRowText(int listRow, const SignalRecordRow& row);
    void UpdateSignalCount();
    void SetPeriodLabel(const QString& unit);
    int ListRowOfId(int rowId) const;
    SignalRecordRow* SelectedRow();
    // This channel's selections (the listeners hear it) and databases, the trees and
    // the rows; the other channels keep theirs.
    void ClearChannel();
    bool ConnectCurrentDevice() const;
    void EnableDeviceButtons();
    void ApplyFetchedDaqs(const std::vector<SignalDaqSetting>& daqs);
    void InsertTreeChildren(QTreeWidgetItem* parent, const TreeItem& node, bool filter);
    QTreeWidgetItem* InsertDatabaseNode(QTreeWidget* tree, const TreeItem& node, bool filter);
    void AddGroupSignals(const TreeItem& group, bool& stop);
    IDeviceFileLink& Link() const;

    int m_channel;
    std::map<int, SignalRecordRow> m_rows;
    A2lAdvanceSetting* m_advance = nullptr;
    A2lProtocolSetting* m_protocol = nullptr;
    A2lDAQEvent* m_events = nullptr;
    std::string m_a2lDatabaseName;
    std::string m_dbcDatabaseName;
    XcpConfigInfo m_xcpConfig;
    IDeviceFileLink* m_link;

    CSignalListShow* m_list = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeWidget* m_searchTree = nullptr;
    QComboBox* m_mode = nullptr;
    QLineEdit* m_period = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_periodLabel = nullptr;
    QString m_periodUnit = QStringLiteral("ms");

    TreeItemPtr m_root;
    // The databases behind the two slots, and replaced nodes until the tree drops them.
    VxDatabasePtr m_slotDatabases[2];
    std::vector<TreeItemPtr> m_retiredNodes;
    std::vector<VxDatabasePtr> m_retiredDatabases;
    int m_expand = 0;
    QString m_shownA2lName, m_shownDbcName;
    QTreeWidgetItem* m_shownA2lItem = nullptr;
    QTreeWidgetItem* m_shownDbcItem = nullptr;

    // The registry keeps its listeners for the whole run; they hold this weakly.
    std::shared_ptr<A2lSignalSetting*> m_alive;
};
