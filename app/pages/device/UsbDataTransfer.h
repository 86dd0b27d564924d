#pragma once
// Page 35: copies record files from a mini USB logger into a folder of the
// computer. The page lists the device's files, the user ticks some and picks
// a folder, and a worker copies them one by one while the page shows its
// progress and a time-stamped log. The page also switches the logger's mass
// storage, which must be off for the file list to be read.
//
// The files are copied from the device they were listed from: a copy of a
// list read from a device that is no longer the program's is refused with
// the reason, and a copy under way holds its device to its end.
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceHolds.h"
#include "app/kit/FormPage.h"

#include <memory>
#include <optional>
#include <string>

class CDialogDevFileList;
class CDialogDevListTransferInfo;
class CTabHost;
class CTERVIXUsbDataTransferThread;

class CUsbDataTransfer : public CFormPage {
    Q_OBJECT
public:
    explicit CUsbDataTransfer(QWidget* parent = nullptr);
    ~CUsbDataTransfer() override;

    // The remembered folder into the edit, and back.
    void LoadConfig() override;
    void SaveConfig() override;
    // Refused (with a message) while files are being copied.
    BOOL CanClose() override;

    CDialogDevFileList* FileList() const { return m_files; }
    CDialogDevListTransferInfo* TransferLog() const { return m_log; }
    // True from Start until the worker has ended.
    bool IsTransferring() const;
    const CTERVIXUsbDataTransferThread& Worker() const { return *m_worker; }

private:
    void OnBrowse();
    void OnRefresh();
    void OnMassStorage(DWORD on);
    void OnStart();
    void OnStop();
    void OnReport(int kind, qlonglong value, const QString& text);
    void OnState(int state);

    CTabHost* m_tabs = nullptr;
    CDialogDevFileList* m_files = nullptr;
    CDialogDevListTransferInfo* m_log = nullptr;
    std::unique_ptr<CTERVIXUsbDataTransferThread> m_worker;
    // The running transfer has reported progress: without any, the bar goes back to empty at its end.
    bool m_progressed = false;
    // The device the list shown was read from.
    std::optional<DeviceHold> m_listedFrom;
    // The copy's hold of the program's device, from its start to its end.
    CDeviceHold m_hold;
};
