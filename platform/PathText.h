#pragma once
// Paths as people read them: on a screen, in a name made after one, and in a
// settings file a user may edit. A name on disk is bytes (plat::PathFromNative
// keeps those that are no part of UTF-8); here such a name is read in the page
// that reads it.
#include <string>
#include <string_view>

namespace plat {

// A path as a screen shows it, and as a name made after it is written: each
// name of it that is not UTF-8 read in the page that reads it plainly (the
// legacy page, Windows-1252, a DOS page); where none does, its bytes that are
// no part of UTF-8 as "%XX". A text of UTF-8 names is itself, and so is
// everything but such names in a text that names paths among other words.
std::wstring PathShown(std::wstring_view path);

// A settings file holds a path as its text (PathShown), which a user can read
// and edit, and beside it, where a name is not UTF-8, its bytes: the path with
// every byte that is no part of UTF-8, and every '%', as "%XX". Empty for a
// path of UTF-8 names, which its text holds whole.
std::wstring PathBytesText(std::wstring_view path);
// The path a settings file holds: the bytes beside the text where they are
// given and the text shows them; else the text as it stands (typed by hand,
// or written by a version that wrote no bytes).
std::wstring PathFromSettings(const std::wstring& text, std::wstring_view bytesText);

}  // namespace plat
