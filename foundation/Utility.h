#pragma once
// General helpers of logstudio: the program folder, number and text forms,
// 8-bit/wide conversions, texts of times and sizes, splitting, versions,
// addresses, JSON value readers, times and folder walks.
// Wide text is std::wstring; 8-bit text is std::string in the legacy code page.
#include "platform/FileUtil.h"
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct cJSON;

// Program folder ------------------------------------------------------------
// The folder that files beside the program live in (see plat::GetDataDir), with
// a trailing '/'.
std::wstring GetExeDirectory();
std::wstring GetExeDir();
bool GetExeDirW(std::wstring& out);
// The same folder as a file-system path (UTF-8 bytes), without the trailing '/'.
std::string GetExeDirA();

// Numbers and their texts ----------------------------------------------------
std::wstring IntToWStr(int value, bool hex);
std::wstring UIntToWStr(unsigned value, bool hex);
std::wstring UInt64ToWStr(std::uint64_t value);
std::wstring UShortToHexWStr(std::uint16_t value);
int WStrToInt(const std::wstring& text);
int CStrToInt(const std::wstring& text);
std::string StrAppendInt(const char* prefix, int value);

// Text conversions ------------------------------------------------------------
// Legacy code page <-> wide. An undecodable byte or an unrepresentable character
// is replaced on its own (U+FFFD, '?'); the rest of the text is kept. `lossless`
// tells the caller whether anything was replaced.
std::wstring AnsiToWide(const std::string& text, bool* lossless = nullptr);
std::string WideToAnsi(const std::wstring& text, bool* lossless = nullptr);
std::wstring AcpToWideString(const std::string& text);
std::string WideToAcpString(const std::wstring& text);
std::string Utf8ToAnsi(const std::string& text);
void NormalizeNewlines(std::string& text);
// Only 'A'-'Z' change: names and digests, not language text.
std::string AsciiLower(std::string text);
std::wstring AsciiLower(std::wstring text);

// JSON values ---------------------------------------------------------------
std::string JsonGetString(const cJSON* item);
double JsonGetNumber(const cJSON* item);
std::wstring JsonGetWString(const cJSON* item);

// Texts of values -------------------------------------------------------------
std::wstring SystemTimeToText(const SYSTEMTIME& st);
std::wstring Time64ToText(std::int64_t value);
std::wstring SecondsToHms(int seconds);
std::wstring FormatByteSize(int bytes);
// The same for sizes of 2 GiB and more.
std::wstring FormatByteSize(std::int64_t bytes);
std::wstring BytesToHexText(const BYTE* data, int length);
std::wstring ChannelMaskToText(int count, UINT mask);
std::wstring SanitizeHostName(const std::wstring& text);

// Splitting, versions and addresses -------------------------------------------
std::vector<std::wstring> SplitByDelims(const std::wstring& text, const std::wstring& delims);
void SplitByChar(const std::wstring& text, char separator, std::vector<std::wstring>& out);
std::vector<int> ParseVersionNumbers(const char* text);
int CompareVersionNumbers(const std::vector<int>& a, const std::vector<int>& b);
int CompareVersion(const char* a, const char* b);
bool IsValidHostIp(std::uint32_t address);

// Time values -----------------------------------------------------------------
std::int64_t SystemTimeToTime64(const SYSTEMTIME* st, BOOL utc);
BOOL Time64ToSystemTime(std::int64_t value, SYSTEMTIME* out);

// Files and folders -------------------------------------------------------------
BOOL ListFilesByExt(std::vector<std::wstring>& out, const std::wstring& folder, const std::wstring& ext);
void FindFilesByExtRecursive(const std::wstring& ext, const std::wstring& folder, std::set<std::wstring>& out);
BOOL CreateDirTree(const std::wstring& path);

// The last element of a file name that came from outside (a file, a server):
// everything up to the last '/' or '\' is dropped, and "." or ".." give the
// empty text, so the name can never leave the folder it is put in.
std::wstring SafeBaseName(const std::wstring& name);

// Wide path <-> the file system's path (UTF-8).
using plat::PathFromNative;
using plat::PathToNative;
