#pragma once
// What the cloud dialogs use of the user's cloud account: log-in, the device
// list, adding and opening devices, and the current cloud device's record
// files. The pages reach the account through this interface only; the cloud
// device manager in comm/ implements it and installs itself with
// InstallCloudAccount when it is made, tests install their own. Until one is
// installed, GetCloudAccount answers with an account whose cloud library is
// missing: nothing is logged in, nothing opens, every request fails.
#include "foundation/CallLane.h"
#include "foundation/InstalledSeam.h"
#include "skyconf/NvxTypes.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ICloudAccount {
public:
    virtual ~ICloudAccount() = default;

    // Where windows run the calls that may wait for the server (in order, one at a time).
    virtual CCallLane& Lane() = 0;

    // Account -------------------------------------------------------------------------------
    virtual void SetServerInfo(const std::wstring& host, std::uint16_t port, const std::wstring& authHost,
                               std::uint16_t authPort) = 0;
    // Why a log-in failed: the library's result (1 a reply that is no JSON, 2
    // the request failed, 3 refused, 4 the device message server), how the
    // request went (an NVX_RequestError) and the HTTP status.
    struct LoginFailure {
        int result = 0;
        int error = NVX_REQ_OK;
        std::uint32_t httpStatus = 0;
    };
    // 1 when logged in; else 0 and, with `why`, the cause.
    virtual int ConnectServer(const std::wstring& user, const std::wstring& password, LoginFailure* why = nullptr) = 0;
    // The library's result.
    virtual int DisconnectServer() = 0;
    // From the library's flags, without waiting.
    virtual bool IsServerConnected() = 0;
    // Stops the log-in, device list or adding under way at once; it then fails
    // as NVX_REQ_CANCELLED. Any thread; it does not wait.
    virtual void CancelAccountRequest() = 0;
    // The library's result unchanged (0 done).
    virtual int AddDevice(const std::wstring& devId, const std::wstring& devType) = 0;
    // The account's device list, fetched now, into *out; false when it could
    // not be read: *error then tells why (an NVX_RequestError) and *httpStatus
    // the server's answer.
    virtual bool FetchAccount(NVX_UserData* out, int* error, std::uint32_t* httpStatus) = 0;
    // Enabled devices the last list named; a record holds the first
    // kNvxMaxDevices of them (0: not known).
    virtual std::uint32_t ListedDeviceCount() = 0;
    // The library gave its device message connection up to another client
    // under the account's id (another copy of the program on the same
    // account), and waits to be asked to connect again. Without waiting.
    virtual bool MessageLinkTakenOver() { return false; }
    // Asks the library to connect to the device message server again now: a
    // connection given up to another copy is taken back (ask the user first:
    // that copy's cloud work stops), a lost one is made at once. 0 connected,
    // else the library's failure code.
    virtual int RetryMessageLink() { return 0; }

    // Devices ---------------------------------------------------------------------------------
    // Closes the current device when one is held, opens the account's device
    // `deviceIndex` and makes it current with `model`; 1 when it opened.
    virtual int OpenCurrentDevice(int deviceIndex, int model) = 0;
    // Opens the device for a batch and keeps its handle under its index; 1 when it opened.
    virtual int OpenBatchDevice(int deviceIndex) = 0;
    // The current device's handle; 0 when none is open.
    virtual NVX_DeviceHandle GetHandle() const = 0;
    // The handle the batch keeps for the device at that position of the account; 0 when none.
    virtual NVX_DeviceHandle GetBatchHandle(int deviceIndex) = 0;
    // A library command on a device's handle: the library's result (0 done).
    virtual int ExecCmd(NVX_DeviceHandle handle, int command, void* in, void* out) = 0;
    // The record files of [start, stop] (seconds since 1970 as the device
    // counts them) of the device open under `handle`: 0 done, 1 no device
    // (handle 0), else the library's result. A set `cancel` ends the listing
    // after the page under way (result 0, the pages so far).
    virtual int GetRecordFileList(NVX_DeviceHandle handle, std::uint64_t start, std::uint64_t stop,
                                  std::vector<NVX_RecFileEntry>& out, const std::atomic<bool>* cancel = nullptr) = 0;
};

// The account used until the real one is installed: the cloud library is missing.
class CNoCloudAccount final : public ICloudAccount {
public:
    // What a missing library answers to a request.
    static constexpr int kUnavailable = 3;

    CCallLane& Lane() override { return m_lane; }
    void SetServerInfo(const std::wstring&, std::uint16_t, const std::wstring&, std::uint16_t) override {}
    int ConnectServer(const std::wstring&, const std::wstring&, LoginFailure* why) override {
        if (why) *why = {kUnavailable, NVX_REQ_OK, 0};
        return 0;
    }
    int DisconnectServer() override { return 0; }
    bool IsServerConnected() override { return false; }
    void CancelAccountRequest() override {}
    int AddDevice(const std::wstring&, const std::wstring&) override { return kUnavailable; }
    bool FetchAccount(NVX_UserData*, int* error, std::uint32_t* httpStatus) override {
        if (error) *error = NVX_REQ_OK;
        if (httpStatus) *httpStatus = 0;
        return false;
    }
    std::uint32_t ListedDeviceCount() override { return 0; }
    int OpenCurrentDevice(int, int) override { return 0; }
    int OpenBatchDevice(int) override { return 0; }
    NVX_DeviceHandle GetHandle() const override { return 0; }
    NVX_DeviceHandle GetBatchHandle(int) override { return 0; }
    int ExecCmd(NVX_DeviceHandle, int, void*, void*) override { return kUnavailable; }
    int GetRecordFileList(NVX_DeviceHandle, std::uint64_t, std::uint64_t, std::vector<NVX_RecFileEntry>& out,
                          const std::atomic<bool>*) override {
        out.clear();
        return 1;
    }

private:
    CCallLane m_lane;
};

// The process-wide cloud account: the installed one, else the one without a
// library. Never null.
inline ICloudAccount* GetCloudAccount() { return CInstalledSeam<ICloudAccount, CNoCloudAccount>::Get(); }

// Installs an account (null: back to the one without a library) and returns
// the one installed before. The installed object must outlive its installation.
inline ICloudAccount* InstallCloudAccount(ICloudAccount* account) {
    return CInstalledSeam<ICloudAccount, CNoCloudAccount>::Install(account);
}
