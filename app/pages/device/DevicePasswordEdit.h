#pragma once
// The password edits of the device password dialogs: ASCII characters only,
// shown as password characters, at most 16 characters. The length rule runs
// on every change, also on pasted text and text set by code, and drops what
// is above 127 (a paste passes the key filter).
class CASCIIEdit;
class CCtrlHost;
class QWidget;

CASCIIEdit* AddDevicePasswordEdit(CCtrlHost& host, int ctrlId, QWidget* parent = nullptr);
