#pragma once
// A line edit that names a folder or file on disk. A name that is not UTF-8
// (an archive made on Windows unpacks its names in the page it was made in)
// is shown readably (plat::PathShown), and the edit keeps the path's bytes
// for as long as its text is the one shown: what was picked is what is
// opened, copied into, and where the next picker opens.
#include <QString>

#include <string>

class QLineEdit;

// The text a path is shown as.
QString PathText(const std::wstring& path);
// The path a text stands for: `held` while the text is the one it is shown
// as; else the text as the user typed it.
std::wstring PathFromText(const QString& text, const std::wstring& held);

// Shows the path in the edit and keeps its bytes there.
void ShowPath(QLineEdit* edit, const std::wstring& path);
// The path the edit stands for (PathFromText of its text and the path kept).
std::wstring PathIn(const QLineEdit* edit);
