#pragma once
// Recording fakes of the window seams (app/kit/UiSeams.h, MessageBoxHost.h).
// Each installs itself for its lifetime and puts the previous one back:
//   testkit::ScriptedMessages boxes;      // records boxes, answers from a queue
//   boxes.answers = {IDNO};
//   ... page code ...
//   EXPECT_EQ(boxes.Texts(), (std::vector<std::wstring>{L"..."}));
// A modal run calls `hook` with the dialog (fill it, press its buttons) and
// returns what the hook returns (IDOK when there is no hook); the dialog is
// never shown.
#include "app/kit/MessageBoxHost.h"
#include "app/kit/UiSeams.h"

#include <QDialog>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class ScriptedMessages : public IMessageBoxHost {
public:
    ScriptedMessages() : m_previous(SetMessageBoxHost(this)) {}
    ~ScriptedMessages() override { SetMessageBoxHost(m_previous); }
    struct Box {
        std::wstring caption, text;
        UINT style;
    };
    std::vector<Box> shown;
    std::deque<int> answers;            // taken in order; then the box's first button
    std::function<void(const Box&)> onShow;
    int Show(QWidget*, const std::wstring& caption, const std::wstring& text, UINT style) override {
        shown.push_back({caption, text, style});
        if (onShow) onShow(shown.back());
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return (style & 0x0F) == MB_YESNO || (style & 0x0F) == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    std::vector<std::wstring> Texts() const {
        std::vector<std::wstring> t;
        for (const Box& b : shown) t.push_back(b.text);
        return t;
    }

private:
    IMessageBoxHost* m_previous;
};

class ScriptedModalRuns : public IModalRunner {
public:
    ScriptedModalRuns() : m_previous(SetModalRunner(this)) {}
    ~ScriptedModalRuns() override { SetModalRunner(m_previous); }
    std::function<int(QDialog&)> hook;
    std::vector<QString> runs;  // object names (template ids) of the dialogs run
    int Run(QDialog& d) override {
        runs.push_back(d.objectName());
        return hook ? hook(d) : IDOK;
    }

private:
    IModalRunner* m_previous;
};

class ScriptedFiles : public IFilePicker {
public:
    ScriptedFiles() : m_previous(SetFilePicker(this)) {}
    ~ScriptedFiles() override { SetFilePicker(m_previous); }
    std::wstring next;                    // open, save: empty cancels
    std::vector<std::wstring> nextMany;   // open several: empty cancels
    std::wstring nextFolder;              // folder: empty cancels
    std::vector<std::wstring> filters;    // filters asked for
    std::vector<std::wstring> folderTitles;
    std::vector<std::wstring> folderStarts;  // where each folder picker opened
    std::vector<std::wstring> starts;     // where each open or save picker opened
    std::vector<std::wstring> exts;       // the default extension each was given
    bool OpenFile(QWidget*, const std::wstring& ext, const std::wstring& filter, std::wstring& path) override {
        filters.push_back(filter);
        starts.push_back(path);
        exts.push_back(ext);
        if (next.empty()) return false;
        path = next;
        return true;
    }
    bool SaveFile(QWidget*, const std::wstring& ext, const std::wstring& filter, std::wstring& path) override {
        filters.push_back(filter);
        starts.push_back(path);
        exts.push_back(ext);
        if (next.empty()) return false;
        path = WithDefaultExt(next, ext);
        return true;
    }
    bool OpenFiles(QWidget*, const std::wstring& filter, const std::wstring&,
                   std::vector<std::wstring>& paths) override {
        filters.push_back(filter);
        if (nextMany.empty()) return false;
        paths = nextMany;
        return true;
    }
    std::wstring BrowseForFolder(const std::wstring& title, const std::wstring& initial, QWidget*,
                                 const std::wstring&) override {
        folderTitles.push_back(title);
        folderStarts.push_back(initial);
        return nextFolder;
    }

private:
    IFilePicker* m_previous;
};

// Timers that never run by themselves: Fire(owner, id) runs one tick.
class ManualTimers : public ITimerHost {
public:
    ManualTimers() : m_previous(SetTimerHost(this)) {}
    ~ManualTimers() override { SetTimerHost(m_previous); }
    struct Timer {
        int milliseconds;
        std::function<void()> tick;
    };
    std::map<std::pair<QObject*, int>, Timer> running;
    void SetTimer(QObject* owner, int id, int milliseconds, std::function<void()> tick) override {
        running[{owner, id}] = {milliseconds, std::move(tick)};
    }
    void KillTimer(QObject* owner, int id) override { running.erase({owner, id}); }
    bool IsRunning(QObject* owner, int id) const { return running.count({owner, id}) != 0; }
    // One tick; false when the timer does not run. The tick may kill it.
    bool Fire(QObject* owner, int id) {
        auto it = running.find({owner, id});
        if (it == running.end()) return false;
        std::function<void()> tick = it->second.tick;
        tick();
        return true;
    }

private:
    ITimerHost* m_previous;
};

class RecordingDesktop : public IDesktopOpener {
public:
    RecordingDesktop() : m_previous(SetDesktopOpener(this)) {}
    ~RecordingDesktop() override { SetDesktopOpener(m_previous); }
    std::vector<std::wstring> folders, urls;
    bool result = true;
    bool opensFolders = true;
    bool OpenFolder(const std::wstring& path) override { return folders.push_back(path), result; }
    bool CanOpenFolders() override { return opensFolders; }
    bool OpenUrl(const std::wstring& url) override { return urls.push_back(url), result; }

private:
    IDesktopOpener* m_previous;
};

class FakeClipboard : public IClipboard {
public:
    FakeClipboard() : m_previous(SetClipboard(this)) {}
    ~FakeClipboard() override { SetClipboard(m_previous); }
    std::wstring text;
    void SetText(const std::wstring& t) override { text = t; }
    std::wstring Text() override { return text; }

private:
    IClipboard* m_previous;
};

class RecordingStarter : public IProgramStarter {
public:
    RecordingStarter() : m_previous(SetProgramStarter(this)) {}
    ~RecordingStarter() override { SetProgramStarter(m_previous); }
    struct Start {
        std::wstring program;
        std::vector<std::wstring> args;
        std::wstring workingDir;
    };
    std::vector<Start> started;
    bool result = true;
    bool StartDetached(const std::wstring& program, const std::vector<std::wstring>& args,
                       const std::wstring& workingDir) override {
        started.push_back({program, args, workingDir});
        return result;
    }

private:
    IProgramStarter* m_previous;
};

}  // namespace testkit
