/*
 * Formats the application's plain and notice boxes and hands them to the host in use at the time
 * of the call, so a replaced host gets them too. The result is that host's button id, such as
 * IDOK.
 */
#include "app/kit/KitMessages.h"

#include "foundation/LangResource.h"
#include "app/kit/MessageBoxHost.h"

int ShowPlainMessage(QWidget* parent, const std::wstring& text, UINT style) {
    return GetMessageBoxHost().Show(parent, LoadLangString(IDS_APP_CAPTION), text, style);
}

int ShowPlainMessageById(QWidget* parent, UINT stringId, UINT style) {
    return ShowPlainMessage(parent, LoadLangString(stringId), style);
}

int ShowNoticeMessage(QWidget* parent, const std::wstring& text) {
    return GetMessageBoxHost().Show(parent, LoadLangString(IDS_NOTICE_CAPTION), text, MB_OK | MB_ICONINFORMATION);
}

int ShowNoticeMessageById(QWidget* parent, UINT stringId) {
    return ShowNoticeMessage(parent, LoadLangString(stringId));
}
