// The library as logstudio binds it: dlopen, GetTransInstance, a conversion, Release.
#include "FxTestUtil.h"

#include "recfiles/framexport/TransFactory.h"
#include "testkit/TestUtil.h"

#include <dlfcn.h>

namespace fxtest {

namespace {

// Checks the static row table and the factory against each other for twelve types, so a row
// without its exporter, or an exporter reporting another type, fails here.
TEST(Entry, EveryFormatHasItsRowAndExporter) {
    framexport::CTransFactory factory;
    const std::pair<int, const wchar_t*> formats[] = {
        {kExportScopix, L".frame"}, {kExportRecvix, L".frame"}, {kExportCsvMulti, L".csv"}, {kExportCsvSingle, L".csv"},
        {kExportTxt, L".txt"},      {kExportAsc, L".asc"},      {kExportProvix, L".can"},   {kExportCsv, L".csv"},
        {kExportCsvDbc, L".csv"},   {kExportTrc, L".trc"},      {kExportMat, L".mat"},      {kExportBlf, L".blf"}};
    for (const auto& [type, extension] : formats) {
        const framexport::ExportRow* row = framexport::CTransFactory::Row(type);
        ASSERT_NE(row, nullptr) << type;
        EXPECT_EQ(row->type, type);
        EXPECT_STREQ(row->extension, extension) << type;
        // Only MAT and BLF have handle kinds of their own; each other type listed must be plain.
        EXPECT_EQ(row->handleKind, type == kExportMat   ? framexport::kExportHandleMat
                                   : type == kExportBlf ? framexport::kExportHandleBlf
                                                        : framexport::kExportHandlePlain);
        const std::unique_ptr<framexport::CExport> exporter = factory.CreateExport(type);
        ASSERT_NE(exporter, nullptr) << type;
        EXPECT_EQ(exporter->ExportType(), type);
    }
    // A type without a row gives null from both lookups, with no fallback format.
    for (int unknown : {-1, 12, 100}) {
        EXPECT_EQ(framexport::CTransFactory::Row(unknown), nullptr);
        EXPECT_EQ(factory.CreateExport(unknown), nullptr);
    }
}

TEST(Entry, LibraryExportsOnlyItsEntry) {
    // Nothing of the engine's inside is visible, whatever its static parts carry.
    const auto result = testkit::RunCommand("nm -D --defined-only " + testkit::BinDir() + "/libframexport.so | awk '{print $3}'");
    ASSERT_EQ(result.exitCode, 0);
    // The comparison is exact: one more visible symbol adds a line and a missing entry leaves the
    // text empty, and both fail.
    EXPECT_EQ(result.out, "GetTransInstance\n");
}

TEST(Entry, LoadedAtRunTimeConvertsAndReleases) {
    const std::string library = testkit::BinDir() + "/libframexport.so";
    // RTLD_NOW resolves the functions at load, so an undefined one fails here and not in the
    // middle of a conversion.
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // dlsym gives an untyped pointer, so the compiler cannot check that this type matches the
    // library's function.
    auto entry = reinterpret_cast<GetTransInstanceFn>(dlsym(module, "GetTransInstance"));
    ASSERT_NE(entry, nullptr);

    testkit::TempDir dir;
    WriteV3(dir.file("rec.CRF"), {V3(0, 0x321, 0x10, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})});
    IFrameXport* manager = entry();
    ASSERT_NE(manager, nullptr);
    Listener listener;
    manager->SetListener(&listener);
    std::vector<SourceFileInfo>* infos = nullptr;
    manager->ScanFiles(plat::Utf8ToWide(dir.path()), &infos, 0);
    ASSERT_NE(infos, nullptr);
    ASSERT_EQ(infos->size(), 1u);
    EXPECT_EQ((*infos)[0].firstTime, "2023-01-02 03:04:05");
    FrameXportParams p = Params(dir.path(), dir.file("out"), kExportAsc);
    ASSERT_TRUE(manager->Init(&p));
    // Init only prepares the run; Start does the conversion and returns its result.
    EXPECT_FALSE(manager->IsRunning());
    EXPECT_EQ(manager->Start(), kXportOk);
    manager->Release();
    const std::vector<std::string> asc = Lines(testkit::ReadFile(dir.file("out/CAN0_CHANNEL/CH0_rec.asc")));
    // Guards the index below: with fewer than two lines, size() - 2 would wrap around.
    ASSERT_GE(asc.size(), 2u);
    // The 12 data bytes appear as length code 9 and then 12, as CAN FD codes them, and channel 0
    // is written as 1.
    EXPECT_EQ(asc[asc.size() - 2],
              "0.000000 CANFD 1 Rx 321 0 0 9 12 01 02 03 04 05 06 07 08 09 0a 0b 0c 0 0 1000 0 0 0 0 0");
    EXPECT_EQ(asc.back(), "End TriggerBlock");
    EXPECT_FALSE(listener.messages.empty());
    // Unloading comes after Release, since the manager's code lives in the library.
    dlclose(module);
}

}  // namespace

}  // namespace fxtest
