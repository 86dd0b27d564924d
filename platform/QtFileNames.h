#pragma once
// Names on disk through Qt. Qt turns a name into text with the locale's
// codec and leaves out of a folder's listing every name that codec cannot
// read, so a folder or file named in GBK or Latin-1 (an archive made on
// Windows unpacks them so) would be missing from every file picker. The codec
// installed here reads UTF-8 and keeps each other byte as a kept byte
// (plat::PathFromNative), and writes such text back as the same bytes.
#include <QString>
#include <QUrl>

#include <string>

namespace plat {

// Makes Qt read and write every name on disk by its bytes; once a process,
// after the application object exists.
void InstallQtFileNames();

// Qt text as wide text, a kept byte (a lone surrogate in Qt's text) kept:
// QString::toStdWString would make it U+FFFD.
std::wstring WideFromQt(const QString& text);

// A path the file system gave (the program's folder, a listing) as Qt text,
// and Qt's text of a path as the bytes it names: with the names installed
// above, Qt opens such text by the same bytes.
QString QtFromNative(const std::string& path);
std::string NativeFromQt(const QString& path);

// The address of a local file or folder by its bytes: a name that is not
// UTF-8 is no text an address could spell.
QUrl FileUrlOf(const std::string& path);

}  // namespace plat
