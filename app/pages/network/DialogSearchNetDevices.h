#pragma once
// The network device search (template 174, "搜索设备"): broadcasts a search
// on the local network, lists the loggers that answer, lets the user check
// the one to work with and opens the network set-up of a listed logger. The
// main frame presets the current device and takes the chosen one after IDOK
// (GetShellDialogs().searchNetDevices).
#include "app/device/NetAddressHelpers.h"
#include "app/config/DevConnectInfo.h"
#include "app/config/IDeviceMgr.h"
#include "app/kit/BaseDlg.h"
#include "app/pages/logic/NetSearchRules.h"

#include <optional>
#include <string>
#include <vector>

class CDialogSearchNetDevices : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogSearchNetDevices(QWidget* parent = nullptr);
    ~CDialogSearchNetDevices() override;

    // The device whose row is checked when it is found.
    void SetSelectedDevice(const DevConnectInfo& device) { m_chosen = device; }
    // The chosen device (after IDOK).
    DevConnectInfo GetSelectedDevice() const { return m_chosen; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    // OK takes the checked row; none keeps the dialog open.
    void accept() override;

private:
    // Fills the adapter combo afresh and selects by the preferred description.
    void FillAdapters(const std::optional<std::wstring>& preferred);
    // The adapter the combo selects; -1 when none is validly selected.
    int SelectedAdapter() const;
    int SearchFlags() const;
    void OnSearch();
    void OnTimer();
    void OnModify();
    void OnClear();
    void ModifyRow(int row);
    void AddRows();
    // At the end of a search: nothing found is said, and why where it is known.
    void ShowSearchEnd();

    DevConnectInfo m_chosen;
    std::vector<DevConnectInfo> m_results;
    std::vector<NetAdapterInfo> m_adapters;
    NetListenReport m_listenAtStart;  // what had reached the port before this search
    CNetSearchClock m_clock;
    CSingleRowCheck m_check;
};
