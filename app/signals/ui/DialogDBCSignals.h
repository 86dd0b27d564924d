#pragma once
// The DBC signal page of one CAN channel inside the DBC file manager: the
// channel's file, its protocol and source, and its messages and signals as a
// tree; the selected item's description beside it. Browsing assigns a new
// file to the channel through the device DBC manager.
//
// The page works on its own copy of the channel's entry. A message record is
// large, so the copy is taken when the page is first activated (its tab
// shown), not when the page is made.
#include "app/comm/DeviceDbcMgr.h"
#include "app/kit/CtrlHost.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

class CDialogDBCSignals : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    CDialogDBCSignals(CDeviceDbcMgr& mgr, int channel, QWidget* parent = nullptr);

    int Channel() const { return m_channel; }
    // The first call takes the channel's entry and shows it (or the hint).
    void Activate();
    bool IsActivated() const { return m_activated; }
    // Takes a fresh copy of the channel's entry and shows it; onlyFetched:
    // only when the entry now holds a file fetched from the device.
    void RefreshFromManager(bool onlyFetched = false);
    // Sets the bound texts and the description again (the language changed).
    void Retext();

    // The signal selected in the tree, valid while HasSelectedSignal.
    bool HasSelectedSignal() const { return m_signalSelected; }
    const DbcSelectedSignal& SelectedSignal() const { return m_selected; }
    const DbcChannelEntry& Entry() const { return m_entry; }
    bool ExpandAll() const { return m_expandAll; }

    void OnBrowse();
    void OnExpandAll();

private:
    void BuildPage();
    void Refresh();
    void RebuildTree();
    void OnSelectionChanged(QTreeWidgetItem* item);
    void ShowDescription(const std::wstring& text);
    void FitTabStop();
    void ShowFileFailed();

    CDeviceDbcMgr& m_mgr;
    int m_channel;
    DbcChannelEntry m_entry;
    bool m_expandAll = true;
    DbcSelectedSignal m_selected;
    bool m_signalSelected = false;
    bool m_activated = false;

    QLineEdit* m_path = nullptr;
    QComboBox* m_protocol = nullptr;
    QComboBox* m_source = nullptr;
    QTreeWidget* m_tree = nullptr;
    QCheckBox* m_expand = nullptr;
    QPlainTextEdit* m_description = nullptr;
};
