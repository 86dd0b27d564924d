#pragma once
// The operations that hold the program's device: a firmware update, a copy of
// record files, a window that works on the device. Each takes a hold of its
// own for as long as it runs and lets it go at its end; the device is free
// once the last hold has gone, whatever order the operations end in. One
// operation's end never frees the device another still holds.
//
// Every change goes out on the event bus as EVT_DEVICE_BUSY: a = 1 while a
// hold is taken, 0 once none is; b = the text id of the operation the device
// drop-down names (the first taken of those still holding that name
// themselves; 0 when none does). The window's thread only.
#include "platform/WinTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class CDeviceHold {
public:
    // Holds nothing.
    CDeviceHold() = default;
    // A hold of the operation named by the text id `job` (0: not named).
    static CDeviceHold Take(UINT job);
    ~CDeviceHold() { Release(); }
    CDeviceHold(CDeviceHold&& other) noexcept : m_id(other.m_id) { other.m_id = 0; }
    CDeviceHold& operator=(CDeviceHold&& other) noexcept;
    CDeviceHold(const CDeviceHold&) = delete;
    CDeviceHold& operator=(const CDeviceHold&) = delete;

    // Lets go; a hold let go already, or never taken, does nothing.
    void Release();
    bool Holds() const { return m_id != 0; }

    // Whether an operation holds the device, and the text id the drop-down names.
    static bool Held();
    static UINT HeldBy();
    // The holds taken and not let go.
    static int Count();
    // What holds the device, said in the words of `namedId` ("%s": the
    // operation named) or, when no holder names itself, of `unnamedId`.
    // `before` fills the placeholders ahead of the operation's.
    static std::wstring HeldText(UINT namedId, UINT unnamedId, std::initializer_list<std::wstring> before = {});

private:
    explicit CDeviceHold(std::uint64_t id) : m_id(id) {}
    std::uint64_t m_id = 0;
};
