#pragma once
// Row builders the CAN FD network pages and dialogs share: a label with its
// text bound to a string id (or to the template's text), and a field with a
// unit, hint or button after it.
#include "platform/WinTypes.h"

#include <initializer_list>

class CCtrlHost;
class QHBoxLayout;
class QLabel;
class QObject;
class QVBoxLayout;
class QWidget;

// stringId 0: the template's text of the label.
QLabel* AddRowLabel(CCtrlHost& host, int labelId, UINT stringId = 0, QWidget* parent = nullptr);
// The field takes the room, the tail keeps its own width.
QHBoxLayout* FieldWithTail(QWidget* field, QWidget* tail);
// Radio buttons side by side, one of them checked at a time (their group
// belongs to groupOwner), the rest of the row left empty. Texts are the
// caller's.
QHBoxLayout* AddRadioRow(CCtrlHost& host, QObject* groupOwner, std::initializer_list<int> ids,
                         QWidget* parent = nullptr);
// The list editor's buttons (add, delete, modify, up, down, clear) in a
// column, the rest of the column left empty.
QVBoxLayout* AddListButtonColumn(CCtrlHost& host, QWidget* parent = nullptr);
