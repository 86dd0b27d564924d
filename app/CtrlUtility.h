#pragma once
// Small operations on dialog controls. Controls are found in their parent by
// their control id, which every control carries as its object name.
#include "platform/WinTypes.h"

#include <QString>
#include <cstdint>

class QWidget;
class QLineEdit;
class QComboBox;

// Result of the combo helpers when nothing can be selected.
constexpr int CB_ERR = -1;

POINT GetCtrlTopLeft(QWidget* parent, const QString& controlId);
void MoveCtrlY(QWidget* parent, const QString& controlId, const POINT* base, int dy);
void ClampEditInt64(QLineEdit* edit, std::int64_t min, std::int64_t max);
void ClampEditInt64KeepZero(QLineEdit* edit, BOOL keepZero, std::int64_t min, std::int64_t max);
void TruncateEditText(QLineEdit* edit, int maxChars);
// Combo item data is an unsigned 32-bit value in Qt::UserRole.
int SelectComboByData(QComboBox* combo, DWORD data);
DWORD GetComboSelData(QComboBox* combo);  // DWORD(CB_ERR) when nothing is selected
// Appends, or inserts in text order when the combo's "sorted" property is true.
void AddComboItem(QComboBox* combo, DWORD data, const QString& text);
