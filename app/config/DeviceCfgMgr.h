#pragma once
// The registry of configurations: one IDeviceCfg per device-type index 0..24,
// owned for the life of the process, and the index the pages and transfers
// act on. The family classes are not known here: each registers a factory for
// its class kind (RegisterDeviceCfgFactory) before the registry is first used;
// an index whose class has no factory yet gets a null configuration.
// Also here: the configuration folder, the default file of a model and the
// recognition of a configuration file's model.
#include "app/config/DeviceModelInfo.h"
#include "app/config/IDeviceCfg.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Which class configures a device-type index.
enum class DeviceCfgClass {
    Null,     // 13, 14 and every index outside 0..24
    DTU,      // USB loggers: 0, 2, 3, 4, 6, 7, 9
    DTUMini,  // mini USB loggers: 1, 5
    DTUNet,   // network loggers: 8, 10, 11, 12
    FDJson,   // CAN FD loggers: 15..24
};
DeviceCfgClass GetDeviceCfgClass(int index);

// Builds the configuration of one index (with its factory values); null when
// it cannot be built.
using DeviceCfgFactory = std::unique_ptr<IDeviceCfg> (*)(int index);
// Installs (or, with null, removes) the factory of a class kind; the Null kind
// cannot be replaced. Registries built afterwards use it; one that exists
// already keeps its objects. False when cls is Null.
bool RegisterDeviceCfgFactory(DeviceCfgClass cls, DeviceCfgFactory factory);

// A new configuration of the index's class: the registered factory's object,
// a CDeviceCfgNull for the Null kind or a class without a factory; null only
// when memory runs out.
std::unique_ptr<IDeviceCfg> CreateDeviceCfg(int index);

// Configuration folder and default files ---------------------------------------------
// The program folder's "config/" (the writable copy, see GetExeDirectory);
// false, out untouched, when the program folder is unknown.
bool GetConfigDirectory(std::wstring& out);
// Creates the configuration folder when it is missing; a failure shows later
// as a failed save.
void CreateConfigDirectory();
// Where a model's default file is written: the configuration folder plus the
// model's default file name (the bare name when the folder is unknown).
std::wstring GetDefaultConfigPath(int index);
// Where the save of the defaults keeps a written default file whose lines the
// load could not read, before it writes over it.
std::wstring DefaultKeptAsidePath(int index);
// Where it is read: the written copy when there is one, else the copy shipped
// beside the program.
std::wstring GetDefaultConfigReadPath(int index);
// Stores a model's default file unless the file it would be read from already
// holds exactly these bytes: closing the program then rewrites nothing it did
// not change. True when the file holds the bytes afterwards. A written default
// the load could not read whole (`unreadDefault`, its path) is kept beside
// first (DefaultKeptAsidePath), once: false, nothing written, when that fails.
bool SaveDefaultConfigBytes(int index, const std::string& bytes, std::wstring& unreadDefault);
// The path a default's load leaves for the save to keep beside: the written
// default file when the load refused it or left lines unread; empty otherwise.
std::wstring UnreadDefaultToKeep(int index, const std::wstring& readPath, bool loaded, bool linesUnread);

// Model of a configuration file ----------------------------------------------------------
// A file with a [GEN] DevType value (profile-INI rules) gives that index when
// it is a number 0..24 and -1 otherwise; without such a value the file is
// tried as a JSON document. -1: not a configuration of any model. Only a
// DevType line read whole counts: one without its line end tells no model.
int DetectConfigFileType(const std::wstring& path);
// The JSON part: a numeric top-level "DevType" is a device-type code and
// gives its model; "DevName" alone gives 15; anything else -1.
int DetectJsonConfigFileType(const std::wstring& path);
// True for a file that tells no model because it ends too early: an INI text
// with sections that configurations write but no whole [GEN] DevType line, or
// a JSON object whose text ends before the object is closed.
bool ConfigFileEndsEarly(const std::wstring& path);

class CDeviceCfgMgr {
public:
    // A registry of its own (tests); the program uses GetInstance.
    CDeviceCfgMgr();
    ~CDeviceCfgMgr();
    CDeviceCfgMgr(const CDeviceCfgMgr&) = delete;
    CDeviceCfgMgr& operator=(const CDeviceCfgMgr&) = delete;

    // The process-wide registry, built on the first call.
    static CDeviceCfgMgr* GetInstance();

    // Family and current index 0; configuration folder created; one object
    // per index, each with its factory values. Replaces every object, so it
    // belongs to start-up only.
    void Init();

    int GetFamily() const { return m_family.load(); }
    void SetFamily(int family) { m_family.store(family); }
    int GetCurrent() const { return m_current.load(); }
    void SetCurrent(int index) { m_current.store(index); }

    // The object of an index; null outside 0..24 (or when it could not be built).
    IDeviceCfg* GetCfg(int index) const;
    // The object of the current index; a shared null configuration when the
    // current index has none, so callers always get an answer.
    IDeviceCfg* GetCurCfg() const;

    // Answers of the current object.
    std::wstring GetCurDevName() const;
    std::wstring GetCurTmNDAUD() const;
    std::wstring GetCurNetRAddr(unsigned n) const;
    std::wstring GetCurSmsNum(unsigned n) const;
    std::vector<int> GetCurSmsFun(unsigned n) const;

private:
    std::atomic<int> m_family{0};
    std::atomic<int> m_current{0};
    std::array<std::unique_ptr<IDeviceCfg>, kDeviceModelCount> m_cfgs;
};
