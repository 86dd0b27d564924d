#pragma once
// What logstudio keeps between runs and what every window needs for its texts:
// the program settings ("logstudio.ini" in the program folder, sections [Main]
// and [Nimbra]), the installed user-interface languages ("language/config.ini")
// with the one in use, text lookup by string id and the message boxes built
// from such texts.
//
// One CGenGlobal is the process-wide object. The program constructs it once the
// Qt application object exists and destroys it before that object goes; the
// constructor reads the settings, the destructor writes them.
#include "app/config/CloudSettings.h"
#include "foundation/LangResource.h"
#include "platform/WinTypes.h"

#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

class IniDocument;
class ISecretStore;
class QMenu;
class QMenuBar;
class QWidget;

// Language commands: 40000 + index of the entry; the application handles 40000 to 40100.
constexpr UINT kLanguageCommandFirst = 40000;
constexpr UINT kLanguageCommandLast = 40100;

// Message box kinds of ShowMessageBox.
constexpr int MSG_KIND_INFORMATION = 0;
constexpr int MSG_KIND_WARNING = 1;
constexpr int MSG_KIND_ERROR = 2;

// One installed language.
struct LangEntry {
    int primaryLangId = 0;
    int subLangId = 0;
    std::wstring locale;       // locale text handed to the locale switch
    std::wstring file;         // resource file inside the language/ folder (a base name)
    std::wstring displayName;  // shown in the "Language" menu

    // primaryLangId OR (subLangId << 10).
    LANGID GetLangId() const;
};

// The language list file: read where the program finds it (the data folder's
// copy, else the shipped one) and written to the data folder. The first write
// copies the shipped file there, so that the list is not lost with it.
class CControlIni {
public:
    CControlIni(std::string readPath, std::string writePath);
    virtual ~CControlIni();

    const std::string& GetReadPath() const { return m_readPath; }
    const std::string& GetWritePath() const { return m_writePath; }

    // nullopt when the file, the section or the key is missing; cut to maxChars - 1.
    std::optional<std::wstring> ReadString(const std::wstring& section, const std::wstring& key,
                                           size_t maxChars) const;
    bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value) const;

private:
    std::string m_readPath;
    std::string m_writePath;
};

// While it exists, its Server and Port are the configuration's cloud settings
// (kCloudHost, the default of Server, HTTPServer and AUTHServer, comes from there).
class CGenGlobal {
public:
    // Registers itself as the process-wide object and reads the settings. The
    // secret store (may be null: none) keeps the cloud password between runs and
    // must outlive this object.
    explicit CGenGlobal(ISecretStore* secrets = nullptr);
    // Writes the settings changed since the last save (all of them when none
    // was tried) and unregisters. The program saves them at its window's
    // close, where a failure can be said; what changes after is written here.
    virtual ~CGenGlobal();
    CGenGlobal(const CGenGlobal&) = delete;
    CGenGlobal& operator=(const CGenGlobal&) = delete;

    // The registered object, or null when none exists.
    static CGenGlobal* Instance();

    // Settings ---------------------------------------------------------------
    // False (no field touched) when the file cannot be read. Lines may end with
    // CR LF or LF alone.
    bool LoadSettings();
    void ReadSettings(const IniDocument& doc);
    // Writes the settings keys into the file as one whole replacement; every
    // other section and key in it is kept, and so is a key of ours that the
    // user changed in the file since it was read when the program did not
    // change it. A file that could not be read is first renamed to
    // "logstudio.ini.bak". False when the file could not be written completely
    // (the old file then stays as it was) or the secret store refused the
    // password.
    bool SaveSettings();
    // What the last save could not keep: the file, with the system's error
    // (errno), and the password in the secret store.
    struct SaveProblem {
        bool file = false;
        int error = 0;
        bool password = false;
    };
    const SaveProblem& LastSaveProblem() const { return m_saveProblem; }
    void WriteSettings(IniDocument& doc) const;
    static std::string SettingsPath();

    std::wstring GetServer() const { return Server; }
    std::wstring GetPort() const { return Port; }
    std::wstring GetFirmware() const { return Firmware; }
    std::wstring GetUsbDataFolder() const { return UsbDataFolder; }
    std::wstring GetDstFolder() const { return DstFolder; }

    // Language list ------------------------------------------------------------
    // Appends the entries of language/config.ini and takes [LAST] Sel as the
    // current index when it is a valid index.
    void LoadLanguageList();
    BOOL GetLanguageEntry(int index, LangEntry* out) const;
    const std::vector<LangEntry>& GetLanguageList() const { return m_languages; }
    int GetCurLangIndex() const { return m_curLangIndex; }
    // Takes index as the current one when it is a valid index.
    BOOL SetCurLangIndex(int index);
    // Stores [LAST] Sel and points the calculator's language file and, where
    // the track viewer is installed, its language file at the current
    // language; false when Sel could not be stored.
    bool SaveLanguageChoice();
    // Appends a fresh "Language" popup (one action per entry, data = command id)
    // to the menu bar; the popup of the previous build is destroyed first.
    QMenu* BuildLanguageMenu(QMenuBar* menuBar);

    // Settings fields; the dialogs that own them change them directly.
    std::wstring Server;           // [Main] Server
    std::wstring Port;             // [Main] Port
    std::wstring Firmware;         // [Main] Firmware
    std::wstring UsbDataFolder;    // [Main] UsbDataFolder
    int UpdateAutoCheck = 0;       // [Main] UpdateAutoCheck
    // [Main] UpdateServer: host (and ":port") that serves the version text and the
    // installer over HTTPS; empty: there is none and the program checks nothing.
    std::wstring UpdateServer;
    std::wstring User;             // [Nimbra] User
    std::wstring Pass;             // cloud password; kept in the secret store, never in the file
    std::wstring HTTPServer;       // [Nimbra] HTTPServer
    int HTTPPort = 443;            // [Nimbra] HTTPPort
    std::wstring AUTHServer;       // [Nimbra] AUTHServer
    int AUTHPort = 8143;           // [Nimbra] AUTHPort
    std::wstring DstFolder;        // [Nimbra] DstFolder
    int SearchType = 3;            // [Main] SearchType
    int BindAdapter = 0;           // [Main] BindAdapter, 0 or 1
    std::wstring BindAdapterDesc;  // [Main] BindAdapterDesc
    std::wstring Calculator;       // [Main] Calculator: absolute path of the desktop calculator, empty = the usual ones

private:
    bool SecretsUsable() const;
    // Takes the file as read and the fields as they now stand as the ground a
    // save compares with.
    void NoteSettingsAsRead(const IniDocument& file);
    void RecallPass();
    // The settings as a save would keep them, the password included.
    std::map<std::pair<std::wstring, std::wstring>, std::wstring> SavedForm() const;

    std::vector<LangEntry> m_languages;
    int m_curLangIndex = 0;
    bool m_settingsUnread = false;  // the settings file was there but could not be read
    // The program's own keys as the file held them when it was last read or
    // written, and as this program would have written them then: a save
    // writes back only the keys the program changed since.
    using SettingValues = std::map<std::pair<std::wstring, std::wstring>, std::wstring>;
    SettingValues m_fileAtLoad;
    SettingValues m_oursAtLoad;
    ISecretStore* m_secrets = nullptr;
    // The settings the last save was given (whatever became of it).
    std::optional<SettingValues> m_lastSaveTried;
    SaveProblem m_saveProblem;
};

// The registered CGenGlobal; throws std::logic_error when none exists.
CGenGlobal& GetGenGlobal();

// The update server of the settings as the downloader takes it; empty when
// none is set or no settings object exists.
std::string UpdateServerSetting();

// LANGID of the current language; 0 without a valid current entry.
LANGID GetCurLangId();

// The captions of the three kinds of message box: "提示", "警告", "错误".
constexpr UINT IDS_BOX_INFORMATION = 1285;
constexpr UINT IDS_BOX_WARNING = 3902;
constexpr UINT IDS_BOX_ERROR = 4890;

// The caption of a message box of kind in the current language; empty for a
// kind that is none of the three.
std::wstring MessageBoxCaption(int kind);
// Modal box with the caption of kind and style (0: the kind's own icon,
// information, warning or error, with an OK button). Any other kind shows
// nothing and returns 0; otherwise the button pressed (IDOK, IDYES, ...).
int ShowMessageBox(QWidget* parent, const std::wstring& text, int kind, UINT style);
// An error box with the text of string id.
int ShowErrorMessageById(QWidget* parent, UINT id);


