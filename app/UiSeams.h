#pragma once
// Seams between the windows and what would block a test: modal runs of
// dialogs, file pickers and timers. The program uses the Qt hosts; a test
// installs its own and drives the dialog or fires the timer itself.
// (Message boxes have their own host, MessageBoxHost.h.)
#include "platform/WinTypes.h"

#include <functional>
#include <string>

class QDialog;
class QObject;
class QWidget;

// Modal runs ---------------------------------------------------------------------
class IModalRunner {
public:
    virtual ~IModalRunner() = default;
    // Runs the dialog modally and returns its result (IDOK, IDCANCEL, ...).
    virtual int Run(QDialog& dialog) = 0;
};
IModalRunner& GetModalRunner();
// Replaces the runner (null: back to QDialog::exec); returns the previous replacement.
IModalRunner* SetModalRunner(IModalRunner* runner);
// The dialog through the current runner.
int RunModal(QDialog& dialog);

// File pickers --------------------------------------------------------------------
// Filters are written as "Text(*.a)|*.a|All Files(*.*)|*.*||".
class IFilePicker {
public:
    virtual ~IFilePicker() = default;
    // False when the user cancelled; path then stays as it was.
    virtual bool OpenFile(QWidget* parent, const std::wstring& defaultExt, const std::wstring& filter,
                          std::wstring& path) = 0;
    virtual bool SaveFile(QWidget* parent, const std::wstring& defaultExt, const std::wstring& filter,
                          std::wstring& path) = 0;
};
IFilePicker& GetFilePicker();
IFilePicker* SetFilePicker(IFilePicker* picker);
// "A(*.a)|*.a|B|*.*||" -> "A (*.a);;B (*)": each pattern list shown once.
std::wstring FileFilterToQt(const std::wstring& filter);
// Appends ".ext" when the name has no extension.
std::wstring WithDefaultExt(const std::wstring& path, const std::wstring& defaultExt);

// Timers ---------------------------------------------------------------------------------
// Periodic timers keyed by (owner, id), as windows keep them.
class ITimerHost {
public:
    virtual ~ITimerHost() = default;
    // Starts or restarts the timer; tick runs on the owner's thread until KillTimer.
    virtual void SetTimer(QObject* owner, int id, int milliseconds, std::function<void()> tick) = 0;
    virtual void KillTimer(QObject* owner, int id) = 0;
};
ITimerHost& GetTimerHost();
ITimerHost* SetTimerHost(ITimerHost* host);
