#pragma once
// The worker of the record-file transfer page: copies the ticked record files
// of a USB logger one by one into a folder. It touches no widget; everything
// it has to say goes to the page as one queued signal (kind, value, text) with
// the kinds and states of DeviceJobRules.h.
//
// A device read cannot be interrupted: a stop request takes effect before the
// next file. The owner stops the thread in its own destructor.
#include "foundation/SafeThread.h"
#include "app/config/IDeviceMgr.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CTERVIXUsbDataTransferThread : public QObject, public CSafeThread {
    Q_OBJECT
public:
    explicit CTERVIXUsbDataTransferThread(QObject* parent = nullptr);
    ~CTERVIXUsbDataTransferThread() override;

    // What the next run copies, from which device and where to; the owner sets
    // it while idle, right before Start, so the run works on copies of its own.
    // Every read of the run goes to that device, whatever device is chosen meanwhile.
    void SetJob(std::wstring folder, std::vector<DevFileRecord> files, HeldDevice device);
    // Sets the stop event: the run ends before its next file.
    void RequestStop();
    bool IsBusy() const { return GetState() != STATE_IDLE; }

signals:
    // Emitted on the worker thread; connect it queued.
    void Report(int kind, qlonglong value, const QString& text);

protected:
    DWORD Run() override;
    void SignalStop(BOOL stop) override;

private:
    void PostState(int state);
    void PostText(const std::wstring& text);
    // Copies one file; false when the transfer ends with it (reason posted).
    bool CopyFile(const DevFileRecord& file, std::uint64_t total, std::uint64_t& done);
    // Writes the bytes where the device path says; false (reason posted) on failure.
    bool Save(const std::wstring& shownPath, const std::string& bytes);

    std::atomic<bool> m_stopEvent{false};
    std::wstring m_folder;
    std::vector<DevFileRecord> m_files;
    HeldDevice m_device;
};
