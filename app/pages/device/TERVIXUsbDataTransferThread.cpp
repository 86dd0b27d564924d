/*
 * Copies a job of device files into a folder on a worker thread and reports its course through one
 * signal. SetJob() fills the members while the thread is idle, then Run() takes the files in order
 * and CopyFile() reads each whole into memory before Save() writes it. A file whose name does not
 * resolve is skipped, while a failed read or write ends the run. The stop flag is the one member
 * meant to change during a run, hence its atomic type.
 */
#include "app/pages/device/TERVIXUsbDataTransferThread.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/device/DeviceUtility.h"
#include "app/kit/FileProblem.h"
#include "foundation/Utility.h"
#include "app/pages/device/UsbDataTransferIds.h"
#include "app/pages/logic/DeviceJobRules.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>

CTERVIXUsbDataTransferThread::CTERVIXUsbDataTransferThread(QObject* parent) : QObject(parent) {}

// Stops here, while Run() and the members it reads still exist; by the time the base destructors
// run, both are gone.
CTERVIXUsbDataTransferThread::~CTERVIXUsbDataTransferThread() { Stop(); }

void CTERVIXUsbDataTransferThread::SetJob(std::wstring folder, std::vector<DevFileRecord> files, HeldDevice device) {
    // The worker reads these members without a lock, so a job set during a run is dropped, without
    // a word to the caller.
    if (IsBusy()) return;
    m_folder = std::move(folder);
    m_files = std::move(files);
    m_device = std::move(device);
}

// Only raises the flag and returns; it does not wait for the thread.
void CTERVIXUsbDataTransferThread::RequestStop() { m_stopEvent.store(true); }

// The one place that lowers the flag. Run() does not reset it, so a flag still raised from a
// stopped run would end the next one before its first file.
void CTERVIXUsbDataTransferThread::SignalStop(BOOL stop) { m_stopEvent.store(stop != FALSE); }

void CTERVIXUsbDataTransferThread::PostState(int state) { emit Report(kTransferState, state, QString()); }

void CTERVIXUsbDataTransferThread::PostText(const std::wstring& text) {
    emit Report(kTransferText, 0, QString::fromStdWString(text));
}

DWORD CTERVIXUsbDataTransferThread::Run() {
    // The device is held for this run only.
    const HeldDevice device = std::move(m_device);
    // Sends the device manager calls of this run to the held device, including the read in
    // CopyFile(), which names no device. Declared after the hold, it is destroyed first, so the
    // pointer it was given stays valid throughout.
    const CHeldDeviceCalls routed(*GetDeviceMgr(), device.get());
    PostState(kTransferStarted);
    if (m_folder.empty()) {
        PostState(kTransferFolderEmpty);
    } else if (m_files.empty()) {
        PostState(kTransferListEmpty);
    } else {
        // The files come from this device, whatever device is chosen meanwhile.
        if (device) PostText(FillSpecs(LoadLangString(IDS_USB_COPYING_FROM), {{L"%s", DeviceTitleText(device->device)}}));
        // Summed in 64 bits: three files of 1.5 GiB make 4.5 GiB, more than 32 bits can count.
        std::uint64_t total = 0, done = 0;
        for (const DevFileRecord& f : m_files) total += f.Size;
        std::vector<std::wstring> skipped;
        for (const DevFileRecord& f : m_files) {
            if (m_stopEvent.load()) {
                PostState(kTransferUserStop);
                break;
            }
            // A name that has no place in the folder ("../x", none at all) costs
            // that file alone, before anything is read from the device.
            const std::wstring shown = AnsiToWide(f.Path);
            if (!ResolveDeviceFileTarget(m_folder, shown).ok) {
                PostText(FillSpecs(LoadLangString(IDS_USB_FILE_SKIPPED), {{L"%s", shown}}));
                skipped.push_back(shown);
                // A skipped file counts as dealt with, or the bar could not reach its end. With
                // sizes 100 and 300 and the first one skipped, the percentage is that of 100 out
                // of 400.
                done += f.Size;
                // The size check also keeps a total of zero, as in a list of empty files, away
                // from TransferPercent().
                if (f.Size != 0) emit Report(kTransferProgress, TransferPercent(done, total), QString());
                continue;
            }
            // CopyFile() has already posted the reason; the files after this one are not tried.
            if (!CopyFile(f, total, done)) break;
        }
        // Reached after a stop or a failed copy as well, so the summary names the files skipped up
        // to that point.
        if (!skipped.empty()) {
            std::wstring names;
            for (const std::wstring& name : skipped) names += (names.empty() ? L"" : L", ") + name;
            PostText(FillSpecs(LoadLangString(IDS_USB_SKIPPED_SUMMARY),
                               {{L"%d", std::to_wstring(skipped.size())}, {L"%s", names}}));
        }
    }
    // Every branch above leads here. The page waits for this state to enable Start again and to
    // release its hold of the device.
    PostState(kTransferEnded);
    return 1;
}

bool CTERVIXUsbDataTransferThread::CopyFile(const DevFileRecord& file, std::uint64_t total, std::uint64_t& done) {
    const std::wstring shown = AnsiToWide(file.Path);
    // An empty file is created without asking the device, and reports no progress.
    if (file.Size == 0) {
        if (!Save(shown, {})) return false;
        PostText(FillSpecs(LoadLangString(IDS_USB_FILE_SAVED), {{L"%s", shown}}));
        return true;
    }
    // The device read takes an int length: a file of 2 GiB or more cannot be
    // read into one buffer, as when that buffer could not be had.
    if (file.Size > static_cast<std::uint32_t>(INT_MAX)) {
        PostState(kTransferNoMemory);
        return false;
    }
    std::string buffer;
    try {
        // The buffer is never smaller than kSize, even for a shorter file. The check above keeps
        // file.Size within what the cast to int in the read call can carry.
        buffer.resize(std::max<std::size_t>(file.Size, DevFileRecord::kSize));
    } catch (const std::bad_alloc&) {
        PostState(kTransferNoMemory);
        return false;
    }
    PostText(FillSpecs(LoadLangString(IDS_USB_FILE_READING), {{L"%s", shown}}));
    // A steady clock, so that setting the computer's time during a read does not distort the
    // speed. The time covers the read alone, not the save.
    const auto started = std::chrono::steady_clock::now();
    if (!GetDeviceMgr()->ReadDeviceFile(file, reinterpret_cast<BYTE*>(buffer.data()), static_cast<int>(buffer.size()))) {
        PostState(kTransferCommFailed);
        return false;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    const std::wstring speed = plat::WFormat(L"%.3f", TransferSpeedKBps(file.Size, ms));
    PostText(FillSpecs(LoadLangString(IDS_USB_FILE_READ), {{L"%s", shown}, {L"%.3f", speed}}));
    // Cuts off what the minimum buffer size added, which would otherwise be saved as part of a
    // short file.
    buffer.resize(file.Size);
    if (!Save(shown, buffer)) return false;
    // Counted only after the save. With 100 of 400 bytes done, a saved file of 100 moves the bar
    // to the percentage of 200 out of 400.
    done += file.Size;
    emit Report(kTransferProgress, TransferPercent(done, total), QString());
    PostText(FillSpecs(LoadLangString(IDS_USB_FILE_SAVED), {{L"%s", shown}}));
    return true;
}

bool CTERVIXUsbDataTransferThread::Save(const std::wstring& shownPath, const std::string& bytes) {
    const DeviceFileTarget target = ResolveDeviceFileTarget(m_folder, shownPath);
    // The reason given when the path does not resolve, as no system call has then set errno.
    int error = EINVAL;
    if (target.ok) {
        CreateDirTree(target.path);
        if (plat::WriteFileAtomic(PathToNative(target.path), bytes)) return true;
        // Taken at once, before loading and building the message can overwrite errno.
        error = errno;
    }
    PostText(FillSpecs(LoadLangString(IDS_USB_FILE_NOT_SAVED), {{L"%s", shownPath}}) +
             FileProblemText(target.ok ? target.path : shownPath, error, FileAccess::Write));
    return false;
}
