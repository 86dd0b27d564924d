#pragma once
// Small operations on dialog controls. Controls are found in their parent by
// their control id, which every control carries as its object name.
#include "platform/WinTypes.h"

#include <QString>
#include <cstdint>

class QWidget;
class QLineEdit;
class QComboBox;
class QRect;

// Result of the combo helpers when nothing can be selected.
constexpr int CB_ERR = -1;

// Dialog templates give positions in dialog units: a quarter of the average
// character width and an eighth of the line height of the dialog's font.
QRect DialogUnitsToPixels(const QWidget* dialog, int x, int y, int width, int height);
// Places a control at a template position (dialog units) inside its parent.
void PlaceCtrl(QWidget* ctrl, int x, int y, int width, int height);

POINT GetCtrlTopLeft(QWidget* parent, int ctrlId);
void MoveCtrlY(QWidget* parent, int ctrlId, const POINT* base, int dy);
void ClampEditInt64(QLineEdit* edit, std::int64_t min, std::int64_t max);
void ClampEditInt64KeepZero(QLineEdit* edit, BOOL keepZero, std::int64_t min, std::int64_t max);
void TruncateEditText(QLineEdit* edit, int maxChars);
// Combo item data is an unsigned 32-bit value in Qt::UserRole.
int SelectComboByData(QComboBox* combo, DWORD data);
DWORD GetComboSelData(QComboBox* combo);  // DWORD(CB_ERR) when nothing is selected
// Appends, or inserts in text order when the combo's "sorted" property is true.
void AddComboItem(QComboBox* combo, DWORD data, const QString& text);
