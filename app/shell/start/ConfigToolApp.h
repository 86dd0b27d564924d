#pragma once
// The application object of logstudio: one running copy, the main frame, the
// crash-dump writer, the splash while the frame is prepared, the saved
// user-interface language and the language commands.
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class CMainFrame;
class CSingleInstance;
class QTranslator;

// The marker of the running copy.
inline constexpr const char* kInstanceName = "RORADEVUDAVEVIDERERUVAVA";

class CConfigToolApp : public QObject {
    Q_OBJECT
public:
    CConfigToolApp();
    ~CConfigToolApp() override;

    // The start-up sequence; false ends the program at once (also when another
    // copy runs and was raised). lockDir: where the instance lock lives (the
    // runtime folder when empty).
    bool InitInstance(const QString& lockDir = QString());
    int ExitInstance(int exitCode);

    BOOL LoadSavedLanguage();
    // Switches the user-interface language to the resource file of an entry;
    // FALSE (nothing changed) when the file cannot be loaded.
    BOOL ApplyLanguage(int index, LANGID langId, const std::wstring& locale, const std::wstring& file);
    // 40000 + n: language entry n; an id without an entry changes nothing.
    void OnLanguageCommand(UINT id);

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CSingleInstance* Instance() const { return m_instance.get(); }

    // Crash dumps go to crash/ beside the program as
    // logstudio_V2.66.11_<YYYYMMDDhhmmss>.dmp. The program installs the writer
    // first thing in main, before anything else can fail.
    static std::string CrashDumpFolder();
    static std::string CrashDumpPrefix();
    static bool InstallCrashDumpWriter();

private:
    void RunSplash();
    void EndSplash();

    std::unique_ptr<CSingleInstance> m_instance;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<QTranslator> m_qtTranslator;
    struct SplashTicker;
    std::unique_ptr<SplashTicker> m_splash;
};
