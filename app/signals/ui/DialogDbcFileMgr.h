#pragma once
// The DBC file manager: one tab per CAN channel of the current model, each a
// DBC signal page (CDialogDBCSignals) over the device DBC manager's files.
// Mode 0 (browse) is opened by the main frame and the transfer dialog through
// the shell's dbcFileManager slot; mode 1 (pick) by the DBC-signal trigger
// dialog through selectDbcSignal, where OK hands back the signal selected on
// the current tab.
#include "app/comm/DeviceDbcMgr.h"
#include "app/kit/BaseDlg.h"

#include <QStringList>

#include <thread>
#include <vector>

class CDialogDBCSignals;
class CTabHost;
class QPushButton;

class CDialogDbcFileMgr : public CBaseDlg {
    Q_OBJECT
public:
    // mode: 0 browse, 1 pick. caller: the window that opens the dialog (its
    // owner). mgr: the DBC files shown (null: the process's).
    explicit CDialogDbcFileMgr(int mode, QWidget* caller = nullptr, CDeviceDbcMgr* mgr = nullptr);
    ~CDialogDbcFileMgr() override;

    int Mode() const { return m_mode; }
    int ChannelCount() const { return m_channelCount; }
    // Pick mode: the signal chosen, valid after the dialog ended with IDOK.
    const DbcSelectedSignal& Result() const { return m_result; }
    // The page of a channel; null outside the model's channels.
    CDialogDBCSignals* Page(int channel) const;
    CTabHost* Tabs() const { return m_tabs; }
    bool IsTransferRunning() const { return m_worker.joinable(); }

    void accept() override;
    void reject() override;
    void UpdateLanguage() override;
    // The hidden transfer buttons: all channels to the device (1527) or from it (1528).
    void OnTransfer(int buttonId);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnTransferDone(int buttonId, const std::vector<DbcTransferFailure>& failures);
    void SetBusy(bool busy);

    int m_mode;
    int m_channelCount = 2;
    CDeviceDbcMgr& m_mgr;
    CTabHost* m_tabs = nullptr;
    // One page per CAN channel of the model (owned by the tab host).
    std::vector<CDialogDBCSignals*> m_pages;
    DbcSelectedSignal m_result;
    std::thread m_worker;
    bool m_busy = false;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_fetch = nullptr;
};

// Fills the shell's dbcFileManager and selectDbcSignal slots (start-up).
void InstallDbcFileManagerDialog();
