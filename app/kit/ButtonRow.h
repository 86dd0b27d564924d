#pragma once
// A dialog's row of push buttons, each with its template text: the `left`
// ones at the start, then a stretch, then the `right` ones (OK, cancel).
#include <initializer_list>

class CCtrlHost;
class QHBoxLayout;

QHBoxLayout* AddButtonRow(CCtrlHost& host, std::initializer_list<int> left, std::initializer_list<int> right);
