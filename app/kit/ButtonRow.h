#pragma once
// A dialog's row of push buttons, each with its template text: the `left`
// ones at the start, then a stretch, then the `right` ones (OK, cancel).
#include <initializer_list>

class CCtrlHost;
class QBoxLayout;
class QHBoxLayout;
class QWidget;

QHBoxLayout* AddButtonRow(CCtrlHost& host, std::initializer_list<int> left, std::initializer_list<int> right);

// The six buttons of a list editor in `box`, in their usual order: "添加", "删除",
// "修改", "↑", "↓", "清空" (ids IDC_LIST_*, created in parent, else in the host).
void AddListButtons(CCtrlHost& host, QBoxLayout* box, QWidget* parent = nullptr);
