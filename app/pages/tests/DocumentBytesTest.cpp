// Every document of every model reads and writes the same bytes as the code
// that made the record in document_bytes/record.txt: a change of how the
// configuration reads, writes or shows its records that is meant to keep the
// formats must keep this test green without a new record.
//
// Documents of a model: its shipped default file, the golden documents of the
// configuration tests, and two varied documents (document_bytes/model<N>_*)
// in which every key a page row names holds another valid value. The varied
// documents were made once from the page rows (VaryDocument over the rows of
// every page of the model, as the generic page tests make them) and are kept
// as they are, so that a change of the rows does not change the test's input.
//
// Roads of each document, each giving one SHA-256 in the record:
//   file      loaded as a file, saved as a file
//   export    the device form written to a file
//   download  the device form sent to the device
//   upload    the device form read back from the device, saved as a file
//   pages     loaded as a file, every page of the model loaded and saved as
//             the program does, saved as a file
// A device-form golden document takes the upload road only.
//
// LS_UPDATE_GOLDEN=1 rewrites the record (only when the formats are meant to
// change); LS_DOCUMENT_BYTES_DIR=<folder> writes every result there, so that
// two builds can be compared file by file.
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/kit/CtrlUtility.h"
#include "foundation/Utility.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/VariedDocument.h"
#include "testkit/TestUtil.h"

#include <QWidget>

#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kDir = testkit::SourceDir() + "/app/pages/tests/document_bytes/";
const std::string kRecord = kDir + "record.txt";
const std::string kGoldenDir = testkit::SourceDir() + "/app/config/tests/golden/";

bool Updating() {
    const char* v = std::getenv("LS_UPDATE_GOLDEN");
    return v && *v && std::string(v) != "0";
}

std::string Sha256(const std::string& bytes) {
    unsigned char digest[32];
    mbedtls_sha256_ret(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest, 0);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

// "model15/shipped/file" -> digest.
std::map<std::string, std::string> ReadRecord() {
    std::map<std::string, std::string> out;
    std::ifstream in(kRecord);
    std::string name, digest;
    while (in >> name >> digest) out[name] = digest;
    return out;
}

void WriteRecord(const std::map<std::string, std::string>& record) {
    std::ofstream out(kRecord, std::ios::binary | std::ios::trunc);
    for (const auto& [name, digest] : record) out << name << ' ' << digest << '\n';
}

bool IsJsonModel(int model) {
    const int f = GetModelFamily(model);
    return f == FamilyFdNetJson || f == FamilyFdUsbJson;
}

std::string Ext(int model) { return IsJsonModel(model) ? ".json" : ".dtu"; }

// The golden documents of the configuration tests, by model.
struct Golden {
    int model;
    const char* name;
};
constexpr Golden kGoldens[] = {{7, "dtu_kd3"}, {1, "mini_kb2"}, {11, "net_ke3"}, {16, "fd16"},
                               {19, "fd19"},   {23, "fd23"},    {24, "fd24"}};

std::vector<int> ModelsWithConfiguration() {
    std::vector<int> models;
    // The indexes without a configuration (13, 14) have no default file.
    for (int m = 0; m < kDeviceModelCount; ++m)
        if (!GetModelDefaultConfigFile(m).empty()) models.push_back(m);
    return models;
}

std::vector<int> PagesOf(int model) {
    std::set<int> registered;
    for (const auto& [pageId, m] : testkit::RegisteredPagesAndModels())
        if (m == model) registered.insert(pageId);
    std::vector<int> pages;
    for (int pageId : FindDeviceModel(model)->PageIds())
        if (registered.count(pageId)) pages.push_back(pageId);
    return pages;
}

// The varied documents: made from the rows of every page of the model when
// missing, then kept.
std::vector<std::pair<std::string, std::string>> VariedDocuments(int model) {
    const std::string base = kDir + "model" + std::to_string(model);
    std::vector<std::pair<std::string, std::string>> docs;
    const std::pair<const char*, bool> kinds[] = {{"varied", false}, {"inverted", true}};
    for (const auto& [kind, invert] : kinds) {
        const std::string path = base + "_" + kind + Ext(model);
        if (!std::filesystem::exists(path)) {
            testkit::PageHarness h(model);
            std::vector<FieldInfo> rows;
            for (int pageId : PagesOf(model)) {
                CFormPage& page = h.Open(pageId);
                for (const FieldInfo& f : page.BoundFields()) {
                    if (f.key.empty()) continue;
                    const QWidget* w = FindCtrlById(f.within ? f.within : &page, f.ctrlId);
                    if (!w || w->isHidden()) continue;
                    FieldInfo copy = f;
                    copy.within = nullptr;
                    rows.push_back(copy);
                }
            }
            testkit::WriteFile(path, testkit::VaryDocument(h.LoadedDocument(), rows, 0, invert).bytes);
        }
        docs.emplace_back(kind, testkit::ReadFile(path));
    }
    return docs;
}

std::string SavedFile(testkit::PageHarness& h) { return h.WrittenDocument(); }

std::string Exported(testkit::PageHarness& h) {
    const std::string path = h.Folder() + "/export" + Ext(h.Model());
    EXPECT_TRUE(h.Cfg().ExportDeviceFile(QString::fromStdString(path).toStdWString()));
    return testkit::ReadFile(path);
}

std::string Downloaded(testkit::PageHarness& h) {
    h.Devices().writtenImages.clear();
    h.Cfg().DownloadToDevice(0);
    EXPECT_EQ(h.Devices().writtenImages.size(), 1u);
    return h.Devices().writtenImages.empty() ? std::string() : h.Devices().writtenImages.back();
}

std::string Uploaded(testkit::PageHarness& h, const std::string& image) {
    h.Devices().deviceImage = image;
    EXPECT_EQ(h.Cfg().UploadFromDevice(0), 1);
    return SavedFile(h);
}

class DocumentBytes : public ::testing::TestWithParam<int> {
protected:
    // Compares (or records) one result.
    void Check(const std::string& doc, const std::string& road, const std::string& bytes) {
        const std::string name = "model" + std::to_string(GetParam()) + "/" + doc + "/" + road;
        const std::string digest = Sha256(bytes);
        if (const char* dir = std::getenv("LS_DOCUMENT_BYTES_DIR"); dir && *dir) {
            std::filesystem::create_directories(dir);
            std::string file = name;
            std::replace(file.begin(), file.end(), '/', '_');
            testkit::WriteFile(std::string(dir) + "/" + file, bytes);
        }
        m_now[name] = digest;
        if (Updating()) return;
        auto it = m_record.find(name);
        if (it == m_record.end()) {
            ADD_FAILURE() << name << ": no record (LS_UPDATE_GOLDEN=1 makes one)";
        } else if (it->second != digest) {
            ADD_FAILURE() << "model " << GetParam() << ", document " << doc << ", road " << road
                          << ": the bytes differ from the record";
        }
    }

    // The roads of a file-form document.
    void RunFileDocument(const std::string& doc, const std::string& bytes) {
        SCOPED_TRACE("document " + doc);
        {
            testkit::PageHarness h(GetParam());
            h.LoadDocument(bytes);
            Check(doc, "file", SavedFile(h));
            Check(doc, "export", Exported(h));
            const std::string image = Downloaded(h);
            Check(doc, "download", image);
            Check(doc, "upload", Uploaded(h, image));
        }
        testkit::PageHarness h(GetParam());
        h.LoadDocument(bytes);
        h.SaveThroughAllPages();
        Check(doc, "pages", SavedFile(h));
    }

    void SetUp() override { m_record = ReadRecord(); }

    void TearDown() override {
        if (!Updating()) return;
        std::map<std::string, std::string> record = ReadRecord();
        const std::string prefix = "model" + std::to_string(GetParam()) + "/";
        std::erase_if(record, [&](const auto& e) { return e.first.starts_with(prefix); });
        record.insert(m_now.begin(), m_now.end());
        WriteRecord(record);
    }

    std::map<std::string, std::string> m_record, m_now;
};

TEST_P(DocumentBytes, EveryDocumentReadsAndWritesAsRecorded) {
    const int model = GetParam();
    const std::string shipped = testkit::ReadFile(testkit::SourceDir() + "/app/files/config/" +
                                                  PathToNative(GetModelDefaultConfigFile(model)));
    ASSERT_FALSE(shipped.empty());
    RunFileDocument("shipped", shipped);
    for (const auto& [kind, bytes] : VariedDocuments(model)) RunFileDocument(kind, bytes);
    for (const Golden& g : kGoldens) {
        if (g.model != model) continue;
        RunFileDocument(std::string(g.name) + "_file", testkit::ReadFile(kGoldenDir + g.name + "_file" + Ext(model)));
        const std::string device = testkit::ReadFile(kGoldenDir + g.name + "_device" + Ext(model));
        if (device.empty()) continue;
        testkit::PageHarness h(model);
        Check(std::string(g.name) + "_device", "upload", Uploaded(h, device));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, DocumentBytes, ::testing::ValuesIn(ModelsWithConfiguration()),
                         [](const auto& info) { return "model" + std::to_string(info.param); });

}  // namespace
