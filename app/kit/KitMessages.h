#pragma once
// The message boxes of the pages and dialogs, by string id, through the
// message box host (MessageBoxHost.h), so tests script them:
//   ShowPlainMessage   OK box with the application's caption
//   ShowNoticeMessage  OK box with the caption "提示" (string 1285) in the
//                      current language
//   ShowErrorMessageById (GenGlobal.h) error box
// Each page's or dialog's Part names which kind a message is.
#include "platform/WinTypes.h"

#include <string>

class QWidget;

constexpr UINT IDS_APP_CAPTION = 301;
constexpr UINT IDS_NOTICE_CAPTION = 1285;

int ShowPlainMessage(QWidget* parent, const std::wstring& text, UINT style = 0);
int ShowPlainMessageById(QWidget* parent, UINT stringId, UINT style = 0);
int ShowNoticeMessage(QWidget* parent, const std::wstring& text);
int ShowNoticeMessageById(QWidget* parent, UINT stringId);
