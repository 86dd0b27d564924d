#pragma once
// Why a file could not be read or written, in the user-interface language.
// The system's error number alone misleads (a folder that takes no new files
// reports "no such file", a read-only file in a folder that takes files
// "no permission"), so the file and its folder are looked at as well.
#include "platform/WinTypes.h"

#include <string>

// The texts of the reasons.
constexpr UINT IDS_FILE_FOLDER_MISSING = 3960;
constexpr UINT IDS_FILE_NO_WRITE_PERMISSION = 3961;
constexpr UINT IDS_FILE_FOLDER_REFUSES = 3962;
constexpr UINT IDS_FILE_READ_ONLY_DISK = 3963;
constexpr UINT IDS_FILE_DISK_FULL = 3964;
constexpr UINT IDS_FILE_NAME_TOO_LONG = 3965;
constexpr UINT IDS_FILE_IS_FOLDER = 3966;
constexpr UINT IDS_FILE_MISSING = 3967;
constexpr UINT IDS_FILE_NO_READ_PERMISSION = 3968;
constexpr UINT IDS_FILE_DISK_ERROR = 3969;
constexpr UINT IDS_FILE_SYSTEM_ERROR = 3970;
constexpr UINT IDS_FILE_NAME_INVALID = 3971;
constexpr UINT IDS_FILE_READ_ONLY = 5311;
constexpr UINT IDS_FILE_CHANGE_LOCKED = 5312;

enum class FileAccess { Read, Write };

// The reason for a failed read or write of path with the error number the
// system gave; empty when there is no error number to explain.
std::wstring FileProblemText(const std::wstring& path, int error, FileAccess access);
