#pragma once
// Texts of values and device models, the DI count of the current model, and
// the password gate of the devices that check every guarded command. They keep no state
// between calls; all but VerifyDevicePassword may run on any thread.
#include "app/config/IDeviceMgr.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <string>

// Text of a circular GPS area: "<inside|outside>, <centre>(<lat>°,<long>°),<radius>(<r>m)".
std::wstring FormatGpsAreaText(int innerOutter, const std::wstring& circleCLat,
                               const std::wstring& circleCLong, const std::wstring& circleRadius);
// The same for an area record (InnerOutter, CircleCLat, CircleCLong, CircleRadius).
template <class Area>
std::wstring FormatGpsAreaText(const Area& area) {
    return FormatGpsAreaText(area.InnerOutter, area.CircleCLat, area.CircleCLong, area.CircleRadius);
}

std::wstring GetFrameFormatText(BOOL extended);  // extended or standard frame
std::wstring GetFrameTypeText(BOOL remote);      // remote or data frame
// The name text of a device-type index 0..24; empty for any other index.
std::wstring GetDeviceTypeName(int type);
// A device as the main window's title names it: its model's name, then
// "(IP: ...)" for a device reached at its address and "(ID: ...)" for a
// device of the cloud account (when it has one).
std::wstring DeviceTitleText(const DevConnectInfo& device);
// A window's caption naming the device it works on.
std::wstring CaptionNamingDevice(const std::wstring& caption, const std::wstring& device);
// DI count of the registry's current model; 0 when the index has no row.
int GetCurDeviceDiCount();

// Version texts of the board information: d3 d2 d1 d0 of BCD as "d3d2.d1d0"
// ("d2.d1d0" when d3 is 0), a BCD byte as two digits, a version word as
// "high.low" ("a.b.c" of bits 12-14, 8-11 and the low byte when bit 15 is set).
std::wstring FormatBcdVersion(std::uint16_t value);
std::wstring FormatBcdByte(std::uint8_t value);
std::wstring FormatVersionWord(std::uint16_t value);
// The firmware and hardware texts of a board record in the form its connection shows.
struct DeviceVersionTexts {
    std::wstring firmware;
    std::wstring hardware;
};
DeviceVersionTexts BoardVersionTexts(const BoardInfoRecord& board, BoardVersionForm form);

// Asks the user for the device password. The password dialog installs one;
// tests install their own.
class IDevicePasswordPrompt {
public:
    virtual ~IDevicePasswordPrompt() = default;
    // True when the user confirmed; password then holds what was typed.
    virtual bool AskPassword(std::wstring& password) = 0;
};
// Installs the prompt (null: none) and returns the previous one. Without a
// prompt the question counts as cancelled.
IDevicePasswordPrompt* SetDevicePasswordPrompt(IDevicePasswordPrompt* prompt);
// Asks through the installed prompt; false when there is none or the user cancels.
bool AskDevicePassword(std::wstring& password);

// A network device's IP text (its MAC text when it has none).
std::wstring DeviceAddressText(const DevConnectInfo& device);
// Milliseconds as seconds with one decimal, whatever the locale.
std::wstring SecondsText(std::uint32_t ms);
// The text of string textId with its "%s" replaced by the device's IP text
// (its MAC text when it has none).
std::wstring TextWithDeviceAddress(UINT textId, const DevConnectInfo& device);
// What a failed request's reply tells about the device, naming a network
// device by its IP text (its MAC text when it has none): that it did not
// answer, that its answer could not be read, that what it sent was no answer
// (and what came), that it answers later than the program waits (and how
// late), that another program holds the devices' port (and which), or why
// the cloud library's command failed (its cause and code). Empty when the
// reply tells none of these.
std::wstring DeviceReplyText(DeviceReply reply, const DevConnectInfo& device, const DeviceReplyDetail& detail = {});
// A cloud library result code as a cause: 0..23 strings 1169..1192, 25 (the
// connection to the message server broke off) 4791; empty for other codes.
std::wstring CloudResultText(int code);

// The same texts' parts for the network search: another program holds the
// port (empty when not), and what came that could not be read (empty when nothing).
std::wstring PortInUseText(const DeviceReplyDetail& port);
std::wstring UnreadableSearchText(const NetListenReport& report);

// Lets a command go ahead on a device that may be password protected. Only a
// device whose connection checks every guarded command
// (DevicePasswordGate::EachCommand: the TERVIXFD network) is asked: first with the empty
// password, then with what the user types. A refused password sets *failed
// and message to the failure text; a device that does not answer sets *failed
// and message to a text naming its address, without asking for a password; a
// cancel sets message to the request text and leaves *failed FALSE. The
// device is asked off the window's thread while the window's events go on; a
// user who stops waiting for it has cancelled. reply, when given, tells how
// the device answered the last question (Unknown when none was asked).
// A held device is asked in place of the current one. User-interface thread only.
BOOL VerifyDevicePassword(std::wstring& message, BOOL* failed, DeviceReply* reply = nullptr, HeldDevice held = nullptr);
