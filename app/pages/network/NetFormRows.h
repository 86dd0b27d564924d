#pragma once
// Row builders the CAN FD network pages and dialogs share: a label with its
// text bound to a string id (or to the template's text), and a field with a
// unit, hint or button after it.
#include "platform/WinTypes.h"

class CCtrlHost;
class QHBoxLayout;
class QLabel;
class QWidget;

// stringId 0: the template's text of the label.
QLabel* AddRowLabel(CCtrlHost& host, int labelId, UINT stringId = 0, QWidget* parent = nullptr);
// The field takes the room, the tail keeps its own width.
QHBoxLayout* FieldWithTail(QWidget* field, QWidget* tail);
