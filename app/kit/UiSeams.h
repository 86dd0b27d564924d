#pragma once
// Seams between the windows and what would block a test or reach outside it:
// modal runs of dialogs, file and folder pickers, timers, opening a folder or
// a web address, the clipboard and starting another program. The program
// uses the Qt hosts; a test installs its own (testkit/pages/SeamFakes.h has
// recording ones) and drives the dialog or fires the timer itself.
// Every seam: Get...() gives the one in use, Set...(p) installs p (null: back
// to the Qt host) and returns the previous replacement.
// (Message boxes have their own host, MessageBoxHost.h.)
#include "platform/WinTypes.h"

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QObject;
class QWidget;

// Owners -------------------------------------------------------------------------
// The window a dialog, box or picker belongs to, so that it opens in front of
// it: the wanted widget's window; without one, the modal dialog in front, the
// active window or the program's main window (null when there is none).
QWidget* DialogOwner(QWidget* wanted);

// Modal runs ---------------------------------------------------------------------
class IModalRunner {
public:
    virtual ~IModalRunner() = default;
    // Runs the dialog modally and returns its result (IDOK, IDCANCEL, ...).
    // The Qt runner gives a dialog without a parent its owner (DialogOwner)
    // for the run.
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
    // Several files at once; false (paths untouched) when the user cancelled.
    // folder: where the picker starts.
    virtual bool OpenFiles(QWidget* parent, const std::wstring& filter, const std::wstring& folder,
                           std::vector<std::wstring>& paths) {
        return false;
    }
    // A folder; the empty text when the user cancelled. root, when given,
    // is the topmost folder offered.
    virtual std::wstring BrowseForFolder(const std::wstring& title, const std::wstring& initialFolder,
                                         QWidget* owner, const std::wstring& root = {}) {
        return {};
    }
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

// Folders and web addresses ----------------------------------------------------------------
// Shown by the desktop (file manager, browser).
class IDesktopOpener {
public:
    virtual ~IDesktopOpener() = default;
    // A local folder or file, by path; false when the desktop could not open it.
    virtual bool OpenFolder(const std::wstring& path) = 0;
    // Whether the desktop has a program that opens folders: without one,
    // OpenFolder opens nothing, and the user is not offered it.
    virtual bool CanOpenFolders() { return true; }
    // A URL ("https://...", "ftp://user@host"); false when it could not be opened.
    virtual bool OpenUrl(const std::wstring& url) = 0;
};
IDesktopOpener& GetDesktopOpener();
IDesktopOpener* SetDesktopOpener(IDesktopOpener* opener);

// Clipboard ---------------------------------------------------------------------------------
class IClipboard {
public:
    virtual ~IClipboard() = default;
    virtual void SetText(const std::wstring& text) = 0;
    virtual std::wstring Text() = 0;
};
IClipboard& GetClipboard();
IClipboard* SetClipboard(IClipboard* clipboard);

// Other programs --------------------------------------------------------------------------
// Starts a program beside ours (the bit-timing calculator, the track viewer)
// without waiting for it. The program is an absolute path and the arguments
// go to it as they are: no shell, no search path.
class IProgramStarter {
public:
    virtual ~IProgramStarter() = default;
    // False when the path is not absolute or the program could not be started.
    virtual bool StartDetached(const std::wstring& program, const std::vector<std::wstring>& args,
                               const std::wstring& workingDir) = 0;
};
IProgramStarter& GetProgramStarter();
IProgramStarter* SetProgramStarter(IProgramStarter* starter);
