#pragma once
// The page harness: everything a page test needs around one page.
//
//   testkit::PageHarness h(15);                   // model 15 current, its shipped file loaded
//   auto& page = h.Open(49);                      // the registered factory's page, loaded
//   h.Type(IDC_PORT, "70000");                    // typed, then the edit is left
//   EXPECT_EQ(h.Text(IDC_PORT), "65535");
//   h.Tick(IDC_ENABLE, true);  h.Choose(IDC_KIND, 2);  h.Click(IDC_ADD);
//   const std::string json = h.SavedDocument();   // page saved, configuration written
//   h.boxes.answers = {IDYES};  h.modal.hook = ...; h.files.next = L"/tmp/a.dbc";
//
// What it sets up: a program folder of its own with the shipped language and
// configuration files; the real configuration families with the model
// current and its shipped default file loaded; the fake device manager with
// the model as current device over the family's connection (USB, TERVIX or
// TERVIXFD network); every page registered (RegisterAllPages); recording
// fakes of every window seam (boxes, modal runs, pickers, timers, desktop,
// clipboard, programs); a control id that a page asks for and lacks is a
// test failure.
#include "app/config/IDeviceCfg.h"
#include "app/kit/FormPage.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "testkit/pages/SeamFakes.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace testkit {

enum class UiLanguage { Chinese, English };

// The configurations the registry holds: one per model, as the program builds
// them, or only the harness's model's (the registry has none for the others).
// Building every model's configuration is most of a harness's start; a test
// that reaches only the current model's configuration does without.
enum class Registry { EveryModel, ItsModelOnly };

class PageHarness {
public:
    explicit PageHarness(int model, Registry registry = Registry::EveryModel);
    ~PageHarness();
    PageHarness(const PageHarness&) = delete;
    PageHarness& operator=(const PageHarness&) = delete;

    int Model() const { return m_model; }
    IDeviceCfg& Cfg() const;
    FakeDeviceManager& Devices() { return m_devices; }
    const std::string& Folder() const { return m_folder.path(); }

    // The UI language; open pages and dialogs take its texts.
    void SetLanguage(UiLanguage language);

    // Creates the page by its registered factory, shows it (offscreen, at
    // least its size hint) and loads it. A page without a factory fails the test.
    CFormPage& Open(int pageId);
    template <class T>
    T& OpenAs(int pageId) {
        return dynamic_cast<T&>(Open(pageId));
    }
    CFormPage& Page() const { return *m_page; }
    void Load();
    void Save();
    // The program's own road: every page of the model built and loaded (pages
    // tell each other about their sources while they load), the event loop
    // run, then every page saved in page order, as when the program exits.
    void SaveThroughAllPages();

    // Controls by id, found anywhere in the page; a missing control fails the
    // test. Where tabs or child widgets repeat ids (one tab per channel), drive
    // the child itself with DialogInput.h (TypeInto(tab, id, text), ...).
    template <class T>
    T* Ctrl(int ctrlId) const {
        return m_page->Ctrl<T>(ctrlId);
    }
    // Replaces the edit's text by typing it, then leaves the edit (focus out),
    // so every correction of typing and of leaving runs.
    void Type(int ctrlId, const QString& text);
    // The user's choice of the item with this value (activated).
    void Choose(int ctrlId, DWORD value);
    // The user's click on a check box when its state differs.
    void Tick(int ctrlId, bool on);
    // The user's click on a button (fails when it is disabled).
    void Click(int ctrlId);
    // The text of an edit, label, button or combo.
    QString Text(int ctrlId) const;

    // The configuration written right after its file was loaded, before any page.
    const std::string& LoadedDocument() const { return m_loaded; }
    // Saves the page, then writes the configuration and returns its bytes.
    std::string SavedDocument();
    // SavedDocument() written to `name` in Folder(), for an outside reader; its path.
    std::string SavedDocumentFile(const std::string& name);
    // Writes the configuration as it stands (no page save).
    std::string WrittenDocument();
    // Loads a document into the model's configuration (as a file would be
    // opened) and returns it as written back: the new LoadedDocument.
    std::string LoadDocument(const std::string& bytes);
    bool IsJson() const;

    // The window seams, scripted for the harness's life.
    ScriptedMessages boxes;
    ScriptedModalRuns modal;
    ScriptedFiles files;
    ManualTimers timers;
    RecordingDesktop desktop;
    FakeClipboard clipboard;
    RecordingStarter programs;

private:
    // In memory where there is one: every save syncs its file to disk, and a
    // generic test saves thousands of times.
    TempDir m_folder;
    int m_model;
    FakeDeviceManager m_devices;
    ScopedDeviceMgr m_install{&m_devices};
    std::unique_ptr<CFormPage> m_page;
    std::string m_loaded;
};

// The models whose page list holds the page.
std::vector<int> ModelsOfPage(int pageId);
// Every registered page with each model of its page list: {page id, model}.
std::vector<std::pair<int, int>> RegisteredPagesAndModels();
// The group of a registered page (its folder name), "" when none registers it.
std::string GroupOfPage(int pageId);
// A document as "Section/Key" (INI) or "member/member/index" (JSON) -> value.
std::map<std::string, std::string> FlattenDocument(const std::string& bytes);
// The same without a copy: valid until eight other documents are flattened.
const std::map<std::string, std::string>& FlattenedDocument(const std::string& bytes);
// Keys whose values differ, or that only one document has.
std::vector<std::string> ChangedKeys(const std::string& before, const std::string& after);

}  // namespace testkit
