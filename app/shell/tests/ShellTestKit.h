#pragma once
// Fixtures shared by the shell's tests: a configuration that records what it
// is asked, pages that record their calls, and hosts for message boxes and
// modal runs that answer from a script instead of blocking.
#include "app/kit/FormPage.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/navigation/PageManager.h"
#include "app/kit/UiSeams.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/SeamFakes.h"

#include <QDialog>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

// One log for everything a test watches, in order.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// A configuration that writes what it is asked into the log.
class RecordingCfg : public IDeviceCfg {
public:
    explicit RecordingCfg(int index) : m_index(index) {}
    static inline bool loadResult = true;
    static inline bool saveResult = true;
    static inline int saveErrno = ENOSPC;  // what a failed save leaves in errno, as the file writer does
    static inline int downloadResult = 1;

    int SaveDefault() override { return Note("SaveDefault"), Saved() ? 1 : 0; }
    int LoadDefault() override { return Note("LoadDefault"), 1; }
    bool SaveToFile(const std::wstring& path) override { return Note("SaveToFile"), Saved(); }
    bool LoadFromFile(const std::wstring& path) override { return Note("LoadFromFile"), loadResult; }
    bool ExportDeviceFile(const std::wstring& path) override { return Note("ExportDeviceFile"), Saved(); }
    int ResetToDefaults() override { return Note("ResetToDefaults"), 1; }
    int DownloadToDevice(int) override {
        Note("DownloadToDevice");
        const std::string image = "[GEN]\nDevType=" + std::to_string(m_index) + "\n";
        return GetDeviceMgr()->SetDeviceConfig(image.data(), static_cast<int>(image.size())) ? downloadResult : 0;
    }
    int UploadFromDevice(int) override {
        Note("UploadFromDevice");
        ByteBuffer image;
        return GetDeviceMgr()->ReadDeviceConfig(image);
    }

private:
    static bool Saved() {
        if (!saveResult) errno = saveErrno;
        return saveResult;
    }
    void Note(const char* what) const {
        // Loading and saving the defaults of all 25 models would drown the rest.
        if (std::string(what).find("Default") == std::string::npos || m_index == 0 || m_index == 8)
            Log().push_back(std::string(what) + ":" + std::to_string(m_index));
    }
    int m_index;
};

inline std::unique_ptr<IDeviceCfg> MakeRecordingCfg(int index) { return std::make_unique<RecordingCfg>(index); }

inline void InstallRecordingCfgs() {
    for (DeviceCfgClass c : {DeviceCfgClass::DTU, DeviceCfgClass::DTUMini, DeviceCfgClass::DTUNet, DeviceCfgClass::FDJson})
        RegisterDeviceCfgFactory(c, &MakeRecordingCfg);
    CDeviceCfgMgr::GetInstance()->Init();
}

// A page that logs its calls; canClose decides its answer to the close question.
class RecordingPage : public CFormPage {
public:
    RecordingPage(int pageId, QWidget* parent) : CFormPage(pageId, 0, parent) {}
    static inline int refuseClose = -1;  // page id that refuses, -1 none
    void LoadConfig() override { Log().push_back("Load:" + std::to_string(PageId())); }
    void SaveConfig() override { Log().push_back("Save:" + std::to_string(PageId())); }
    void Release() override { Log().push_back("Release:" + std::to_string(PageId())); }
    void UpdateLanguage() override { Log().push_back("Language:" + std::to_string(PageId())); }
    BOOL CanClose() override {
        Log().push_back("CanClose:" + std::to_string(PageId()));
        return PageId() == refuseClose ? FALSE : TRUE;
    }
};

inline void RegisterRecordingPages(std::initializer_list<int> ids) {
    for (int id : ids) RegisterPageFactory(id, [id](QWidget* parent) { return new RecordingPage(id, parent); });
}
inline void UnregisterPages(std::initializer_list<int> ids) {
    for (int id : ids) RegisterPageFactory(id, nullptr);
}

// Message boxes (also noted in the log as "Box"), modal runs and file
// pickers: the recording fakes every page test uses.
class ScriptedBoxes : public testkit::ScriptedMessages {
public:
    ScriptedBoxes() {
        onShow = [](const Box&) { Log().push_back("Box"); };
    }
};
using ScriptedModal = testkit::ScriptedModalRuns;
using ScriptedPicker = testkit::ScriptedFiles;

// A program folder of its own with the shipped language files and icons.
class ProgramFolder {
public:
    ProgramFolder() {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir.path() + "/language");
        for (const char* f : {"config.ini", "zh_cn.xml", "en_us.xml"})
            fs::copy_file(testkit::SourceDir() + "/app/files/language/" + f, m_dir.path() + "/language/" + f);
        std::error_code ec;
        fs::copy(testkit::BinDir() + "/ico", m_dir.path() + "/ico", ec);
        plat::SetProgramDirForTesting(m_dir.path());
    }
    ~ProgramFolder() {
        plat::SetProgramDirForTesting("");
        CLangResource::SetCurrent(nullptr);
    }
    std::string path() const { return m_dir.path(); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

private:
    testkit::TempDir m_dir;
};

}  // namespace shelltest
