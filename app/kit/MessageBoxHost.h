#pragma once
// Message boxes go through a replaceable host so that tests never block on a
// modal box. Styles and results keep the classic numeric values the callers pass
// around: the low nibble picks the buttons, the next one the icon.
#include "platform/WinTypes.h"

#include <QMessageBox>
#include <memory>
#include <string>

class QWidget;

// Buttons (style & 0x0F).
constexpr UINT MB_OK = 0x00;
constexpr UINT MB_OKCANCEL = 0x01;
constexpr UINT MB_YESNOCANCEL = 0x03;
constexpr UINT MB_YESNO = 0x04;
constexpr UINT MB_RETRYCANCEL = 0x05;
// Icons (style & 0xF0).
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;

// The button that Enter presses (style & 0x300): the first unless the second is named.
constexpr UINT MB_DEFBUTTON2 = 0x100;

// The button the user pressed.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

class IMessageBoxHost {
public:
    virtual ~IMessageBoxHost() = default;
    // Shows a modal box owned by parent (the Qt host takes DialogOwner when null)
    // and returns IDOK, IDYES, ...
    virtual int Show(QWidget* parent, const std::wstring& caption, const std::wstring& text, UINT style) = 0;
};

// The real host: a QMessageBox.
class CQtMessageBoxHost : public IMessageBoxHost {
public:
    int Show(QWidget* parent, const std::wstring& caption, const std::wstring& text, UINT style) override;

    // The box as Show runs it, built but not shown.
    static std::unique_ptr<QMessageBox> CreateBox(QWidget* parent, const std::wstring& caption,
                                                  const std::wstring& text, UINT style);
    // The result for the button that closed a box of the given style.
    static int ResultFromButton(QMessageBox::StandardButton button, UINT style);
};

// The host in use (the Qt host unless replaced).
IMessageBoxHost& GetMessageBoxHost();
// Replaces the host; null goes back to the Qt host. Returns the previous
// replacement (null when the Qt host was in use). The caller keeps ownership.
IMessageBoxHost* SetMessageBoxHost(IMessageBoxHost* host);
