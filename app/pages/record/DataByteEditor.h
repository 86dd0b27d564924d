#pragma once
// The byte mask editor run over a data code and mask of n bytes (first data
// byte most significant in the low n bytes of each word): one row per byte.
#include <cstdint>

class QLineEdit;
class QWidget;

// n is limited to 0..8. True after OK, with both words rebuilt from the rows;
// false (words untouched) when cancelled.
bool EditDataBytes(QWidget* parent, int n, std::uint64_t& code, std::uint64_t& mask);
// The same over the byte texts of two data edits, rewritten after OK.
void EditDataByteTexts(QWidget* parent, int n, QLineEdit* code, QLineEdit* mask);
