#pragma once
// The outside library qvxcan, which serves the CAN FD USB loggers (device-type
// code 77). It is a plug-in: loaded by name at run time and optional. Without
// it those devices are "not available" and every call fails with 0.
#include "platform/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

// The library's device handle; 0 means no device.
using QvxcanHandle = std::uintptr_t;

// Reference codes passed to the library, and the device-control values of 207.
enum QvxcanRef : DWORD {
    QVXREF_FIRMWARE = 5,      // set: 520 bytes, the firmware file path as UTF-16, zero-filled
    QVXREF_FW_STATE = 6,      // get: i32 state, i32 percent
    QVXREF_LOG_SIZE = 15,     // get: u32, fetches the log
    QVXREF_LOG = 16,          // get: the fetched log
    QVXREF_SET_CONFIG = 203,  // set: {length, pointer}
    QVXREF_GET_CONFIG = 204,  // get: {length, pointer}; length becomes the bytes delivered
    QVXREF_DEV_INFO = 205,    // get: {10240, pointer}: device-information JSON
    QVXREF_STATUS = 206,      // get: {10240, pointer}: status JSON
    QVXREF_DEV_CTRL = 207,    // set: u32 DevCtrlCode
    QVXREF_SET_TIME = 208,    // set: u64 microseconds since 1970 of the local time
    QVXREF_GET_TIME = 209,    // get: u64, same epoch
    QVXREF_CLEAR_LOG = 210,   // set: u32 1
};

enum DevCtrlCode : DWORD {
    DEVCTRL_STOP_RECORDING = 0,
    DEVCTRL_START_RECORDING = 1,
    DEVCTRL_CLEAR_STORAGE = 2,
    DEVCTRL_RESTORE_FACTORY = 3,
    DEVCTRL_RESTART = 4,
};

// The {length, pointer} record of codes 203 to 206.
struct QvxcanBlock {
    std::uint32_t Length = 0;
    void* Bytes = nullptr;
};

class IQvxcanApi {
public:
    virtual ~IQvxcanApi() = default;
    virtual QvxcanHandle OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) = 0;
    virtual DWORD CloseDevice(QvxcanHandle handle) = 0;
    virtual DWORD GetReference(QvxcanHandle handle, DWORD ref, void* data) = 0;
    virtual DWORD SetReference(QvxcanHandle handle, DWORD ref, void* data) = 0;
};

class CQvxcanModule final : public IQvxcanApi {
public:
    // The plug-in by its name ("libqvxcan.so" on the library path, then in the
    // program folder); null when it is not installed.
    static std::shared_ptr<CQvxcanModule> Load();
    // The plug-in at that path; null when it does not load.
    static std::shared_ptr<CQvxcanModule> LoadFrom(const std::string& path);

    QvxcanHandle OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) override;
    DWORD CloseDevice(QvxcanHandle handle) override;
    DWORD GetReference(QvxcanHandle handle, DWORD ref, void* data) override;
    DWORD SetReference(QvxcanHandle handle, DWORD ref, void* data) override;

private:
    CQvxcanModule() = default;

    using OpenFn = QvxcanHandle (*)(std::uint32_t, std::uint32_t, std::uint32_t);
    using CloseFn = std::uint32_t (*)(QvxcanHandle);
    using RefFn = std::uint32_t (*)(QvxcanHandle, std::uint32_t, void*);

    // Looked up once; a missing function makes its calls fail.
    OpenFn m_open = nullptr;
    CloseFn m_close = nullptr;
    RefFn m_get = nullptr;
    RefFn m_set = nullptr;
};
