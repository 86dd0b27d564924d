#pragma once
// Which USB devices are ours: a vendor/product table per family, the one place
// that says so. Further ids come from the program settings, [Usb] LoggerIds and
// MiniIds of logstudio.ini ("VVVV:PPPP" in hexadecimal, separated by ',' ';' or
// blanks), so that a new device revision needs no new build.
#include "usbvci/UsbPipes.h"

#include <string_view>
#include <vector>

struct UsbDeviceId {
    WORD vendor = 0;
    WORD product = 0;
    friend bool operator==(const UsbDeviceId&, const UsbDeviceId&) = default;
};

// The built-in ids followed by those of the settings (duplicates dropped).
std::vector<UsbDeviceId> GetUsbDeviceIds(UsbFamily family);

// "VVVV:PPPP" items of a settings value; malformed items are skipped.
std::vector<UsbDeviceId> ParseUsbDeviceIds(std::wstring_view text);
