#include "app/kit/UiSeams.h"

#include "platform/FileUtil.h"
#include "platform/QtFileNames.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <map>
#include <utility>

namespace {

class CQtModalRunner : public IModalRunner {
public:
    int Run(QDialog& dialog) override {
        if (dialog.parentWidget()) return dialog.exec();
        // Owned for the run only: the caller keeps the dialog's life.
        QWidget* owner = DialogOwner(nullptr);
        if (owner == &dialog) owner = nullptr;
        const Qt::WindowFlags flags = dialog.windowFlags();
        // Qt takes the focus from a widget whose window gets another parent:
        // the field the dialog gave it (a password prompt's entry) would lose
        // it, and the dialog would open with the keyboard on nothing or on
        // its OK button. A prompt asked for while a window is active has that
        // window for its parent already: the first one after start has not.
        const QPointer<QWidget> focus = dialog.focusWidget();
        if (owner) dialog.setParent(owner, flags);
        if (focus && dialog.focusWidget() != focus) focus->setFocus();
        const int result = dialog.exec();
        if (owner) dialog.setParent(nullptr, flags);
        return result;
    }
};

std::atomic<IModalRunner*> g_modal{nullptr};

class CQtFilePicker : public IFilePicker {
public:
    bool OpenFile(QWidget* parent, const std::wstring& defaultExt, const std::wstring& filter,
                  std::wstring& path) override {
        plat::InstallQtFileNames();
        const QString name = QFileDialog::getOpenFileName(DialogOwner(parent), QString(), QString::fromStdWString(path),
                                                          QString::fromStdWString(FileFilterToQt(filter)));
        if (name.isEmpty()) return false;
        path = plat::WideFromQt(name);
        return true;
    }
    bool SaveFile(QWidget* parent, const std::wstring& defaultExt, const std::wstring& filter,
                  std::wstring& path) override {
        plat::InstallQtFileNames();
        QFileDialog dialog(DialogOwner(parent), QString(), QString::fromStdWString(path),
                           QString::fromStdWString(FileFilterToQt(filter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QString::fromStdWString(defaultExt));
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        path = WithDefaultExt(plat::WideFromQt(dialog.selectedFiles().front()), defaultExt);
        return true;
    }
    bool OpenFiles(QWidget* parent, const std::wstring& filter, const std::wstring& folder,
                   std::vector<std::wstring>& paths) override {
        plat::InstallQtFileNames();
        const QStringList names = QFileDialog::getOpenFileNames(DialogOwner(parent), QString(), QString::fromStdWString(folder),
                                                                QString::fromStdWString(FileFilterToQt(filter)));
        if (names.isEmpty()) return false;
        paths.clear();
        for (const QString& n : names) paths.push_back(plat::WideFromQt(n));
        return true;
    }
    std::wstring BrowseForFolder(const std::wstring& title, const std::wstring& initialFolder, QWidget* owner,
                                 const std::wstring& root) override {
        // Folders named in another page are listed and chosen by their bytes.
        plat::InstallQtFileNames();
        QFileDialog dialog(DialogOwner(owner), QString::fromStdWString(title), QString::fromStdWString(initialFolder));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        // A folder that is there is chosen, by clicking through the folders:
        // the picker makes none (no button for a new folder), changes none,
        // and its name field only shows the choice. Our own dialog, so that a
        // desktop's picker does not bring the button back.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::ReadOnly, true);
        if (auto* newFolder = dialog.findChild<QWidget*>(QStringLiteral("newFolderButton"))) newFolder->hide();
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setReadOnly(true);
        if (!root.empty()) {
            // Nothing above the root is offered.
            const QString top = QDir::cleanPath(QString::fromStdWString(root));
            dialog.setDirectory(initialFolder.empty() ? top : QString::fromStdWString(initialFolder));
            QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, top](const QString& dir) {
                if (!QDir::cleanPath(dir).startsWith(top)) dialog.setDirectory(top);
            });
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return plat::WideFromQt(dialog.selectedFiles().front());
    }
};

std::atomic<IFilePicker*> g_picker{nullptr};

class CQtTimerHost : public ITimerHost {
public:
    void SetTimer(QObject* owner, int id, int milliseconds, std::function<void()> tick) override {
        KillTimer(owner, id);
        auto* timer = new QTimer(owner);
        timer->setInterval(milliseconds);
        QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
        timers_[{owner, id}] = timer;
        timer->start();
    }
    void KillTimer(QObject* owner, int id) override {
        auto it = timers_.find({owner, id});
        if (it == timers_.end()) return;
        delete it->second.data();  // gone already when its owner was destroyed
        timers_.erase(it);
    }

private:
    std::map<std::pair<QObject*, int>, QPointer<QTimer>> timers_;
};

std::atomic<ITimerHost*> g_timers{nullptr};

class CQtDesktopOpener : public IDesktopOpener {
public:
    bool OpenFolder(const std::wstring& path) override {
        // The folder's bytes as the address names them: a name that is not
        // UTF-8 is no text a file address could spell.
        return QDesktopServices::openUrl(plat::FileUrlOf(plat::PathToNative(path)));
    }
    bool CanOpenFolders() override {
        // Qt hands a folder to the desktop's opener (xdg-open), which finds
        // the program set for folders; with neither, nothing opens.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
        const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
        if (query.isEmpty()) return true;  // the opener finds one its own way
        QProcess mime;
        mime.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
        // A query that does not answer in time leaves the offer as it was.
        if (!mime.waitForFinished(3000)) return true;
        return !mime.readAllStandardOutput().trimmed().isEmpty();
    }
    bool OpenUrl(const std::wstring& url) override {
        const QUrl u(QString::fromStdWString(url), QUrl::StrictMode);
        return u.isValid() && QDesktopServices::openUrl(u);
    }
};

class CQtClipboard : public IClipboard {
public:
    void SetText(const std::wstring& text) override {
        QGuiApplication::clipboard()->setText(QString::fromStdWString(text));
    }
    std::wstring Text() override { return QGuiApplication::clipboard()->text().toStdWString(); }
};

class CQtProgramStarter : public IProgramStarter {
public:
    bool StartDetached(const std::wstring& program, const std::vector<std::wstring>& args,
                       const std::wstring& workingDir) override {
        const QString exe = QString::fromStdWString(program);
        if (!QDir::isAbsolutePath(exe)) return false;
        QStringList list;
        for (const std::wstring& a : args) list << QString::fromStdWString(a);
        return QProcess::startDetached(exe, list, QString::fromStdWString(workingDir));
    }
};

// One replaceable slot per seam.
template <class I>
class SeamSlot {
public:
    I& Get(I& fallback) {
        I* p = m_p.load();
        return p ? *p : fallback;
    }
    I* Set(I* p) { return m_p.exchange(p); }

private:
    std::atomic<I*> m_p{nullptr};
};

SeamSlot<IDesktopOpener> g_opener;
SeamSlot<IClipboard> g_clipboard;
SeamSlot<IProgramStarter> g_starter;

}  // namespace

QWidget* DialogOwner(QWidget* wanted) {
    if (wanted) return wanted->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

IModalRunner& GetModalRunner() {
    static CQtModalRunner qt;
    IModalRunner* r = g_modal.load();
    return r ? *r : qt;
}
IModalRunner* SetModalRunner(IModalRunner* runner) { return g_modal.exchange(runner); }
int RunModal(QDialog& dialog) { return GetModalRunner().Run(dialog); }

IFilePicker& GetFilePicker() {
    static CQtFilePicker qt;
    IFilePicker* p = g_picker.load();
    return p ? *p : qt;
}
IFilePicker* SetFilePicker(IFilePicker* picker) { return g_picker.exchange(picker); }

std::wstring FileFilterToQt(const std::wstring& filter) {
    std::vector<std::wstring> parts;
    std::wstring cur;
    for (wchar_t c : filter) {
        if (c == L'|') {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::wstring out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;
        std::wstring name = parts[i];
        // Qt shows the patterns after the name itself: a name that already ends
        // in them would show them twice.
        const std::wstring shown = L"(" + parts[i + 1] + L")";
        if (name.size() > shown.size() && name.compare(name.size() - shown.size(), shown.size(), shown) == 0) {
            name.erase(name.size() - shown.size());
            while (!name.empty() && name.back() == L' ') name.pop_back();
        }
        std::wstring patterns = parts[i + 1];
        for (size_t p = 0; (p = patterns.find(L';', p)) != std::wstring::npos;) patterns.replace(p, 1, L" ");
        // "*.*" means every file here, with or without a dot.
        for (size_t p = 0; (p = patterns.find(L"*.*", p)) != std::wstring::npos;) patterns.replace(p, 3, L"*");
        if (!out.empty()) out += L";;";
        out += name + L" (" + patterns + L")";
    }
    return out;
}

std::wstring WithDefaultExt(const std::wstring& path, const std::wstring& defaultExt) {
    if (path.empty() || defaultExt.empty()) return path;
    const QFileInfo info(QString::fromStdWString(path));
    if (!info.suffix().isEmpty()) return path;
    return path + L"." + defaultExt;
}

ITimerHost& GetTimerHost() {
    static CQtTimerHost qt;
    ITimerHost* h = g_timers.load();
    return h ? *h : qt;
}
ITimerHost* SetTimerHost(ITimerHost* host) { return g_timers.exchange(host); }

IDesktopOpener& GetDesktopOpener() {
    static CQtDesktopOpener qt;
    return g_opener.Get(qt);
}
IDesktopOpener* SetDesktopOpener(IDesktopOpener* opener) { return g_opener.Set(opener); }

IClipboard& GetClipboard() {
    static CQtClipboard qt;
    return g_clipboard.Get(qt);
}
IClipboard* SetClipboard(IClipboard* clipboard) { return g_clipboard.Set(clipboard); }

IProgramStarter& GetProgramStarter() {
    static CQtProgramStarter qt;
    return g_starter.Get(qt);
}
IProgramStarter* SetProgramStarter(IProgramStarter* starter) { return g_starter.Set(starter); }
