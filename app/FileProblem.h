#pragma once
// Why a file could not be read or written, in the user-interface language.
// The system's error number alone misleads (a folder that takes no new files
// reports "no such file"), so the folder is looked at as well.
#include <string>

enum class FileAccess { Read, Write };

// The reason for a failed read or write of path with the error number the
// system gave; empty when there is no error number to explain.
std::wstring FileProblemText(const std::wstring& path, int error, FileAccess access);
