/*
 * Brings the application up, switches its language and takes it down in a fixed order.
 * InitInstance first settles whether another copy runs, then shows the splash, prepares device
 * families and the frame, applies the saved language and finally marks the window as the one to
 * raise. The saved choice and the menu commands both end in ApplyLanguage, which changes the
 * current resource and then tells dialogs and frame. The frame holds a callback into the instance
 * object, so it must be destroyed first.
 */
#include "app/shell/start/ConfigToolApp.h"

#include "app/kit/BaseDlg.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "app/shell/frame/MainFrame.h"
#include "app/shell/ids/ShellIds.h"
#include "app/shell/start/SingleInstance.h"
#include "app/shell/start/SplashDlg.h"
#include "foundation/Utility.h"
#include "foundation/Version.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceCfgFamilies.h"
#include "platform/CodePage.h"
#include "platform/CrashHandler.h"
#include "platform/NumText.h"
#include "platform/ProgramDir.h"
#include "platform/QtFileNames.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

// Counts the splash's steps every 150 ms until start-up is done; the UI
// thread draws the splash with the count at each stage of the start-up.
struct CConfigToolApp::SplashTicker {
    // Atomic because the ticker thread counts while the UI thread reads it without taking the
    // mutex.
    std::atomic<int> step{0};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
    QString text;

    void Start() {
        thread = std::thread([this] {
            // wait_for gives false on a timeout, which counts one step, and true once finished is
            // set, which ends the loop. A start-up of 1.5 s reaches about step 10.
            std::unique_lock lock(mutex);
            while (!done.wait_for(lock, std::chrono::milliseconds(150), [this] { return finished; })) ++step;
        });
    }
    void Finish() {
        {
            // Set under the mutex, so the change cannot fall between the thread's check of
            // finished and its wait, where the notification would be lost.
            std::lock_guard lock(mutex);
            finished = true;
        }
        done.notify_all();
        // Finish runs twice, from EndSplash and from the destructor; after the first join the
        // thread is no longer joinable.
        if (thread.joinable()) thread.join();
    }
    // Destroying a std::thread that is still joinable would terminate the program.
    ~SplashTicker() { Finish(); }
};

CConfigToolApp::CConfigToolApp() = default;

CConfigToolApp::~CConfigToolApp() {
    EndSplash();
    // Done by hand because m_qtTranslator is declared after the frame and would otherwise be
    // destroyed before it.
    m_frame.reset();
}

std::string CConfigToolApp::CrashDumpFolder() { return plat::GetDataDir() + "crash"; }

std::string CConfigToolApp::CrashDumpPrefix() {
    return plat::Format("logstudio_V%d.%02d.%02d_", kVersionMajor, kVersionMinor, kVersionPatch);
}

bool CConfigToolApp::InstallCrashDumpWriter() {
    std::error_code ec;
    // A failure here is not reported by itself; the result of InstallCrashHandler decides.
    std::filesystem::create_directories(CrashDumpFolder(), ec);
    return plat::InstallCrashHandler(CrashDumpFolder(), CrashDumpPrefix());
}

void CConfigToolApp::RunSplash() {
    const QString image = plat::QtFromNative(plat::GetProgramDir() + "splash.jpg");
    // Without an image m_splash stays null, and the ticks and EndSplash then do nothing.
    if (!QFileInfo(image).isFile()) return;
    if (!CSplashDlg::ShowSplash(image)) return;
    m_splash = std::make_unique<SplashTicker>();
    m_splash->text = QString::fromStdWString(plat::WFormat(L"%ls V%d.%02d.%02d", LoadLangString(IDS_APP_TITLE).c_str(),
                                                           kVersionMajor, kVersionMinor, kVersionPatch));
    m_splash->Start();
    QCoreApplication::processEvents();
}

void CConfigToolApp::EndSplash() {
    if (!m_splash) return;
    m_splash->Finish();
    m_splash.reset();
    CSplashDlg::DestroySplash();
}

bool CConfigToolApp::InitInstance(const QString& lockDir) {
    m_instance = std::make_unique<CSingleInstance>(QString::fromLatin1(kInstanceName), lockDir);
    // Asked before anything is shown, so a second start that raised the running copy ends without
    // a splash or a frame.
    if (m_instance->Acquire() == CSingleInstance::Result::RaisedOther) return false;

    RunSplash();
    auto tick = [this] {
        if (m_splash) {
            CSplashDlg::SetText(m_splash->text, m_splash->step.load());
            QCoreApplication::processEvents();
        }
    };

    RegisterDeviceCfgFamilies();
    CDeviceCfgMgr::GetInstance()->Init();
    tick();
    m_frame = std::make_unique<CMainFrame>();
    if (!m_frame->Create()) {
        m_frame.reset();
        EndSplash();
        return false;
    }
    tick();
    connect(m_frame.get(), &CMainFrame::languageCommand, this, [this](int id) { OnLanguageCommand(static_cast<UINT>(id)); });
    // Needs the frame in place: ApplyLanguage posts OnLanguageChanged only to a frame that exists.
    LoadSavedLanguage();
    m_frame->OpenStartPage();
    tick();
    EndSplash();

    // Until this mark is set, a second copy gets no "raised" answer and starts by itself.
    m_instance->SetMainWindow(m_frame.get());
    CSingleInstance* instance = m_instance.get();
    // The raw pointer stays valid only while m_instance outlives the frame, an order that
    // ExitInstance and the destructor keep.
    m_frame->SetRemoveInstanceMark([instance] { instance->SetMainWindow(nullptr); });
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = m_frame->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_frame->move(frame.topLeft());
    }
    m_frame->show();
    return true;
}

int CConfigToolApp::ExitInstance(int exitCode) {
    // The frame goes first because its callback points into the instance object.
    m_frame.reset();
    m_instance.reset();
    return exitCode;
}

BOOL CConfigToolApp::LoadSavedLanguage() {
    CGenGlobal* global = CGenGlobal::Instance();
    if (!global) return TRUE;
    if (global->GetLanguageList().empty()) global->LoadLanguageList();
    LangEntry entry;
    // An index without an entry leaves the language as it is; start-up goes on either way.
    if (global->GetLanguageEntry(global->GetCurLangIndex(), &entry))
        ApplyLanguage(global->GetCurLangIndex(), entry.GetLangId(), entry.locale, entry.file);
    return TRUE;
}

BOOL CConfigToolApp::ApplyLanguage(int index, LANGID langId, const std::wstring& locale, const std::wstring& file) {
    // The entry names a file inside language/; nothing outside it is read.
    const std::wstring base = SafeBaseName(file);
    if (base.empty()) return FALSE;
    auto resource = std::make_shared<CLangResource>();
    // Loaded into a new object that becomes current only on success, so a failure leaves resource,
    // index and saved choice untouched.
    if (!resource->Load(plat::LocateProgramFile("language/" + plat::PathToNative(base)))) return FALSE;
    CLangResource::SetCurrent(resource);

    CGenGlobal* global = CGenGlobal::Instance();
    if (global) {
        global->SetCurLangIndex(index);
        global->SaveLanguageChoice();
    }

    // Qt's own dialogs and buttons follow in the same language when Qt ships it.
    const bool chinese = (langId & 0x3FF) == 0x04;
    QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China) : QLocale(QLocale::English, QLocale::UnitedStates));
    // Taken out before the next line destroys it. For English none is installed, as Qt's built-in
    // texts are English.
    if (m_qtTranslator) QCoreApplication::removeTranslator(m_qtTranslator.get());
    m_qtTranslator = std::make_unique<QTranslator>();
    if (chinese && m_qtTranslator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(m_qtTranslator.get());

    CBaseDlg::UpdateAllLanguages();
    if (m_frame) {
        // The call is queued, so the frame may be gone when its turn comes; the QPointer is then
        // null and nothing is called.
        QPointer<CMainFrame> frame(m_frame.get());
        QMetaObject::invokeMethod(
            m_frame.get(), [frame, langId] { if (frame) frame->OnLanguageChanged(langId); }, Qt::QueuedConnection);
    }
    return TRUE;
}

void CConfigToolApp::OnLanguageCommand(UINT id) {
    // Checked before the subtraction, which is unsigned and would wrap for a smaller id. Command
    // 40001 gives index 1.
    if (id < kLanguageCommandFirst || id > kLanguageCommandLast) return;
    CGenGlobal* global = CGenGlobal::Instance();
    LangEntry entry;
    const int index = static_cast<int>(id - kLanguageCommandFirst);
    if (!global || !global->GetLanguageEntry(index, &entry)) return;
    ApplyLanguage(index, entry.GetLangId(), entry.locale, entry.file);
}
