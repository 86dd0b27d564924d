#pragma once
// The cloud device data dialog (template 191, "云设备数据下载"): lists the
// record files a cloud device holds for a time range and downloads the
// ticked ones into a local folder, one after the other, with a bar for the
// current file and one for all. It works on the device it is given (the one
// ticked in the cloud devices dialog, also one opened for a batch), else on
// the cloud device manager's current device, and names it in its caption.
//
// The downloads run on the dialog's worker, which reports to the window by
// queued signals only (kind 1 a state, 2 the current file's percent x 100, 3
// files done and total, 4 the last result); the library's progress callback
// runs on the worker too. While the worker runs the dialog cannot be closed.
// The file list is asked for on the cloud manager's lane; the window keeps
// answering meanwhile and may be closed, which ends the listing after the
// page under way.
#include "foundation/SafeThread.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/WindowRelay.h"
#include "app/pages/logic/DeviceTexts.h"
#include "platform/Sync.h"
#include "skyconf/NvxTypes.h"

#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ICloudAccount;

class CDialogCloudDeviceData : public CBaseDlg, public CSafeThread {
    Q_OBJECT
public:
    // The local time the pickers start from; tests set their own.
    using Clock = std::function<QDateTime()>;

    // cloud: the cloud account (null: the installed one, GetCloudAccount).
    explicit CDialogCloudDeviceData(ICloudAccount* cloud = nullptr, QWidget* parent = nullptr);
    ~CDialogCloudDeviceData() override;

    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // The device the window lists and downloads from: its handle, and its name
    // (DeviceTitleText). Set before the run.
    void SetDevice(NVX_DeviceHandle handle, std::wstring title);

    // The library's progress callback: context is the dialog (null: go on).
    // Keeps what it reports, posts the percent when its hundredths changed,
    // and answers the continue flag.
    static int CloudFileProgress(void* context, float percent);

    // What the window holds, for tests.
    const std::vector<NVX_RecFileEntry>& ListedFiles() const { return m_files; }
    bool IsTransferring() const { return m_transferring != 0; }
    // The file list has been asked for and has not come yet.
    bool IsBusy() const { return m_relay.Pending() > 0; }

    // The texts of the new language, the result line included.
    void UpdateLanguage() override;
    int ContinueFlag() const { return m_continue.load(); }

signals:
    void report(int kind, int value);

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    DWORD Run() override;
    void SignalStop(BOOL stop) override;

private:
    void OnFetchList();
    void OnStartDownload();
    void OnCancel();
    void OnBrowse();
    void OnReport(int kind, int value);
    void OnStallTick();
    void SetIdleControls(bool idle);
    void ShowListing();
    void SetStateText(std::function<std::wstring()> text);
    int DownloadOne(const NVX_RecFileEntry& file);

    void ShowCaption();

    ICloudAccount* m_cloud;
    Clock m_clock;
    bool m_deviceSet = false;
    NVX_DeviceHandle m_handle = 0;  // read by the worker while it runs
    std::wstring m_deviceTitle;
    std::vector<NVX_RecFileEntry> m_files;
    int m_transferring = 0;
    // Set on the UI thread before the worker starts; read by both while it runs.
    std::vector<NVX_RecFileEntry> m_downloads;
    std::wstring m_folder;
    std::atomic<int> m_continue{1};
    std::uint32_t m_sequence = 0;       // worker only while it runs
    plat::Event m_stop{true, false};
    unsigned m_lastPosted = 0;          // worker only: hundredths posted last
    int m_total = 0;
    int m_done = 0;
    int m_percent = 0;                  // current file, whole percent
    // What the library reported last, as the bits of its per cent: they
    // change with every piece of even a large file (the stall guard's).
    std::atomic<std::uint32_t> m_reported{0};
    CStallDetector m_stall;
    int m_stalled = 0;
    std::function<std::wstring()> m_stateText;  // the result line, in the current language
    std::shared_ptr<std::atomic<bool>> m_listCancel = std::make_shared<std::atomic<bool>>(false);
    CWindowRelay m_relay{this};
};
