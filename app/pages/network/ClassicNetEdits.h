#pragma once
// Edit rules shared by the network pages of the classic loggers: host-name
// edits and number edits that rewrite their text on every change.
#include "app/kit/FieldTable.h"
#include "app/kit/NumberRule.h"

#include <QString>

#include <cstdint>

class CCtrlHost;
class CCustomEdit;
class QHBoxLayout;
class QWidget;
class CRangeNumber;
class QLineEdit;

// What a host name may hold: letters, digits, '-' and '.'.
inline constexpr wchar_t kHostNameChars[] =
    L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.";
constexpr int kHostNameMaxChars = 63;

// Rows of a page's hand-made controls for the generic page tests.
FieldInfo CheckFieldInfo(int ctrlId);

// An edit with its unit text right beside it.
QHBoxLayout* EditWithUnit(QWidget* edit, QWidget* unit);

// The edit accepts host-name characters only.
void AllowHostNameChars(CCustomEdit* edit);

// A number edit made on the host with the rule, no wider than the given
// number of digits.
CRangeNumber* AddDecimalEdit(CCtrlHost& host, int ctrlId, const NumberRule& rule, int digits, QWidget* parent = nullptr);

// A remote address as typed: '=', ';' and '\' trimmed at both ends, at most
// 63 characters.
QString TrimRemoteAddress(const QString& text);
// When the edit is left after the user typed in it, its text becomes a host
// name (SanitizeHostName); a text the user only passed through stays.
void SanitizeHostNameOnLeave(QLineEdit* edit);
// While typing the address is trimmed (the caret stays); when it is left it
// becomes a host name.
void AttachRemoteAddressRules(QLineEdit* edit);
