// The signal-record document and its device files: the compressed file header, file get
// and put against a fake device, and a whole send and fetch of a channel's set-up.
#include "SignalTestSupport.h"

#include "foundation/Base64.h"
#include "app/signals/DeviceFileTransfer.h"
#include "app/signals/SignalDatabaseFile.h"
#include "app/signals/SignalRecordDocument.h"
#include "app/signals/SignalRecordTransfer.h"
#include "app/signals/SignalTempDir.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxDbcDatabase.h"
#include "app/signals/XcpConfigInfo.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <QThread>

#include <sys/stat.h>

#include <thread>

namespace {

using sigtest::FakeDevice;

// Builds the fixed-size file header by hand, so that the tests don't rely on Encode for the
// layout: four size bytes, lowest first, then the name from byte 4, with zeros filling the rest. A
// size of 1000 (0x3E8) gives E8 03 00 00. The name has to fit behind byte 4, or the string would
// grow beyond kHeaderSize.
std::string Header(std::uint32_t size, const std::string& name) {
    std::string h(CSignalDatabaseFile::kHeaderSize, '\0');
    for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(size >> (8 * i));
    h.replace(4, name.size(), name);
    return h;
}

TEST(CSignalDatabaseFile, HeaderRoundTrip) {
    // The binary sample passes its length of 10 explicitly. The space after \xFF is needed: a hex
    // escape takes in as many hex digits as follow, so the b of "binary" would become part of it.
    for (const std::string& content : {std::string(), std::string("x"), std::string(100000, 'a'),
                                       std::string("\x01\x02\xFF binary", 10)}) {
        std::string packed, name, back;
        ASSERT_TRUE(CSignalDatabaseFile::Encode("engine.a2l", content, packed));
        ASSERT_GE(packed.size(), CSignalDatabaseFile::kHeaderSize);
        // The size field holds the length before compression: 100000 (0x186A0) is stored as A0 86
        // 01 00.
        EXPECT_EQ(packed.substr(0, 4), Header(static_cast<std::uint32_t>(content.size()), "").substr(0, 4));
        // Eleven characters, not ten, so that the zero ending the name is compared as well: the
        // name fills bytes 4 to 13 and the zero is byte 14.
        EXPECT_EQ(packed.substr(4, 11), std::string("engine.a2l\0", 11));
        ASSERT_TRUE(CSignalDatabaseFile::Decode(packed, name, back));
        EXPECT_EQ(name, "engine.a2l");
        EXPECT_EQ(back, content);
    }
    std::string packed;
    // Both sides of the name limit with the same content, so the name alone decides: 128
    // characters are refused and 127 are accepted.
    EXPECT_FALSE(CSignalDatabaseFile::Encode(std::string(128, 'n'), "x", packed));
    EXPECT_TRUE(CSignalDatabaseFile::Encode(std::string(127, 'n'), "x", packed));
}

TEST(CSignalDatabaseFile, HostileFilesAreRefused) {
    std::string good;
    ASSERT_TRUE(CSignalDatabaseFile::Encode("a.dbc", std::string(1000, 'z'), good));
    // The compressed stream of 1000 bytes without its header. Put behind a handmade header, it
    // makes that header the one thing wrong with the file.
    const std::string body = good.substr(CSignalDatabaseFile::kHeaderSize);
    // The name in the header becomes a file name below the job folder when a database is fetched,
    // so names with a slash, a backslash or just dots must fail. The sizes 999 and 1001 sit on
    // either side of the true 1000, which shows that the declared length must match exactly.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"shorter than the header", good.substr(0, 100)},
        {"a folder in the name", Header(1000, "../a.dbc") + body},
        {"a backslash in the name", Header(1000, "x\\a.dbc") + body},
        {"dot dot", Header(1000, "..") + body},
        {"empty name", Header(1000, "") + body},
        {"declared size too small", Header(999, "a.dbc") + body},
        {"declared size too large", Header(1001, "a.dbc") + body},
        {"declared size beyond any inflation", Header(0x7FFFFFFF, "a.dbc") + body},
        {"not zlib", Header(1000, "a.dbc") + "not compressed"},
    };
    for (const auto& c : cases) {
        std::string name, content;
        EXPECT_FALSE(CSignalDatabaseFile::Decode(c.bytes, name, content)) << c.what;
    }
}

TEST(DeviceFileTransfer, GetAndPut) {
    FakeDevice device;
    // A put sends the request, then the content.
    ASSERT_TRUE(PutDeviceFile(device, MakeDeviceFile("/etc/f", "hello")));
    EXPECT_EQ(device.files["/etc/f"], "hello");
    // ASSERT rather than EXPECT, because calls[0] is read next.
    ASSERT_EQ(device.calls.size(), 2u);
    cJSON* request = cJSON_Parse(device.calls[0].payload.c_str());
    EXPECT_EQ(cJSON_GetObjectItem(request, "IsGet")->valuedouble, 0);
    // The digest goes out as lower-case hex, here the MD5 of the five bytes "hello".
    EXPECT_STREQ(cJSON_GetObjectItem(request, "MD5")->valuestring, "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(cJSON_GetObjectItem(request, "Size")->valuedouble, 5);
    cJSON_Delete(request);

    DeviceFileTransfer get;
    get.Path = "/etc/f";
    // The device may report its digest in upper case, so the comparison in the get must not depend
    // on letter case.
    device.upperCaseMd5 = true;
    ASSERT_TRUE(GetDeviceFile(device, get));
    // The get fills Data and Size in the same object that brought the path.
    EXPECT_EQ(std::string(get.Data.begin(), get.Data.end()), "hello");
    EXPECT_EQ(get.Size, 5);

    // An empty file is announced but its content is never sent.
    device.calls.clear();
    // An empty put returns false although its request went out. A get treats size 0 differently:
    // it succeeds with no data, as the first case of GetFailures shows.
    EXPECT_FALSE(PutDeviceFile(device, MakeDeviceFile("/etc/e", "")));
    ASSERT_EQ(device.calls.size(), 1u);
    EXPECT_EQ(device.calls[0].sub, 0);
}

TEST(DeviceFileTransfer, GetFailures) {
    // `size` is the number of bytes expected in Data afterwards. It is 0 in every case, so a
    // failed get must not leave partial or mismatched content behind. The two content cases
    // separate the checks: "hello!" has one byte too many, while "HELLO" has the right length and
    // differs in its digest.
    const struct {
        const char* what;
        std::function<void(FakeDevice&)> setup;
        bool ok;
        std::size_t size;
    } cases[] = {
        {"size 0 is an empty file", [](FakeDevice& d) { d.replyOverride = R"({"Size": 0, "MD5": ""})"; }, true, 0},
        {"not a TERVIXFD network device", [](FakeDevice& d) { d.tervixFd = false; }, false, 0},
        {"no such file", [](FakeDevice& d) { d.files.clear(); }, false, 0},
        {"reply without MD5", [](FakeDevice& d) { d.replyOverride = R"({"Size": 5})"; }, false, 0},
        {"reply is not JSON", [](FakeDevice& d) { d.replyOverride = "Size 5"; }, false, 0},
        {"negative size", [](FakeDevice& d) { d.replyOverride = R"({"Size": -1, "MD5": ""})"; }, false, 0},
        {"content of another length", [](FakeDevice& d) { d.contentOverride = "hello!"; }, false, 0},
        {"content with another digest", [](FakeDevice& d) { d.contentOverride = "HELLO"; }, false, 0},
    };
    for (const auto& c : cases) {
        FakeDevice device;
        device.files["/f"] = "hello";
        // Runs after the file is stored, so that a case can take it away again or override what
        // the device answers.
        c.setup(device);
        DeviceFileTransfer get;
        get.Path = "/f";
        EXPECT_EQ(GetDeviceFile(device, get), c.ok) << c.what;
        EXPECT_EQ(get.Data.size(), c.size) << c.what;
    }
}

TEST(SignalTempDir, PrivateFoldersPerJob) {
    // Two calls in one process must give different folders, so that jobs don't overwrite each
    // other's files.
    const std::string a = SignalTempDir::NewJobFolder(), b = SignalTempDir::NewJobFolder();
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    struct stat st {};
    ASSERT_EQ(stat(SignalTempDir::SessionFolder().c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: 0700 gives access
    // to the owner alone. The session folder and the job folder below are checked separately.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A channel with an A2L database (two measurements, XCP on CAN) and the small DBC file,
// one signal of each selected.
struct ChannelSetup {
    // Declared first and therefore destroyed last, so the files exist for as long as the other
    // members do.
    testkit::TempDir dir;
    std::shared_ptr<VxA2lDatabase> a2l = std::make_shared<VxA2lDatabase>();
    std::shared_ptr<VxDbcDatabase> dbc = std::make_shared<VxDbcDatabase>();
    SignalRecordContext context;
    ChannelSetup() {
        // The registries are process-wide, so whatever an earlier test registered or selected has
        // to go before this channel is set up.
        sigtest::ResetRegistries();
        // "Unused" is never selected and must not turn up in the document. The master identifier
        // 0x51 is what later checks look for, as 81 in the decoded model and as MasterAddr after
        // the fetch.
        testkit::WriteFile(dir.file("ecu.a2l"),
                           sigtest::WrapA2lModule(sigtest::A2lMeasurement("Rpm") + sigtest::A2lMeasurement("Unused") +
                                                  "/begin IF_DATA XCP /begin PROTOCOL_LAYER 0x0100 1 2 3 4 5 6 7 8 8 "
                                                  "/end PROTOCOL_LAYER /begin XCP_ON_CAN 0x0100 CAN_ID_MASTER 0x51 "
                                                  "/end XCP_ON_CAN /end IF_DATA"));
        testkit::WriteFile(dir.file("bus.dbc"), sigtest::kSmallDbc);
        testkit::WriteFile(dir.file("key.so"), "seed and key bytes");
        // EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_TRUE(a2l->loadFromFile(QString::fromStdString(dir.file("ecu.a2l"))));
        EXPECT_TRUE(dbc->loadFromFile(QString::fromStdString(dir.file("bus.dbc"))));
        CDatabaseManger::instance().registerDatabase(a2l);
        CDatabaseManger::instance().registerDatabase(dbc);
        // In order: the channel, the A2L and DBC database names and the path of the seed-key
        // library. Channel 3 is the source of the CAN3 in the device file names. The databases
        // have to be loaded before this point.
        context = {3, a2l->name().toStdString(), dbc->name().toStdString(), dir.file("key.so")};
        // Selections are kept under the database name, the same string the context carries. The
        // A2L signal is looked up by its plain name, the DBC signal by message and signal name.
        SelectSignalsManger::instance().addSignal(context.a2lDatabaseName, a2l->findSignal("Rpm"));
        SelectSignalsManger::instance().addSignal(context.dbcDatabaseName, dbc->findSignal("EngineData.Speed"));
    }
    // Builds the document as the sender would, from the A2L parameters and one row for "Rpm". The
    // caller owns the result and frees it with cJSON_Delete, which also frees the parts put into
    // it.
    cJSON* document(bool seedKey) const {
        XcpConfigInfo info;
        FillXcpConfigFromA2l(info, a2l->a2lDatabase());
        info.seedKeyEnable = seedKey;
        std::map<int, SignalRecordRow> rows;
        // The 1000 in this row comes back as AcquisitionFrequency once the document has been sent,
        // fetched and read.
        rows[0] = {"Rpm", CyclicUpload, 0, 1000, 1, "Rpm", context.a2lDatabaseName};
        cJSON* xcp = BuildXcpConfigJson(info, rows);
        // BuildXcpConfigJson writes no "seedKey". The document names the library by its path on
        // the device, not by the local path in the context.
        if (seedKey)
            cJSON_AddStringToObject(cJSON_GetObjectItem(xcp, "ProtocolConfig"), "seedKey",
                                    CSignalRecordDocument::SeedKeyDevicePath(context.channel).c_str());
        return CSignalRecordDocument::BuildDocument(xcp, CSignalRecordDocument::BuildA2lSerializedData(context),
                                                    CSignalRecordDocument::BuildDbcData(context));
    }
};

// Returns the decoded bytes of one "DataBase" member. The member must exist and be a string.
std::string Base64Member(const cJSON* document, const char* name) {
    return Base64Decode(cJSON_GetObjectItem(cJSON_GetObjectItem(document, "DataBase"), name)->valuestring);
}

TEST(CSignalRecordDocument, A2lModelDecodesWithProtoc) {
    ChannelSetup setup;
    cJSON* document = setup.document(false);
    testkit::WriteFile(setup.dir.file("model.bin"), Base64Member(document, "A2LSerializedData"));
    // Decodes with the protoc program and the schema from the source tree, not with the code that
    // wrote the model, so an error shared by writer and reader would still show. The test needs
    // protoc on the path.
    const auto decoded = testkit::RunCommand(
        "protoc --decode=SerializeA2l.ASAP2 --proto_path=" + testkit::ShellQuote(testkit::SourceDir() + "/app/a2l") +
        " SerializeA2l.proto < " + testkit::ShellQuote(setup.dir.file("model.bin")));
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_NE(decoded.out.find("name: \"Rpm\""), std::string::npos) << decoded.out;
    EXPECT_EQ(decoded.out.find("Unused"), std::string::npos);  // only the selection travels
    // 81 is 0x51, the CAN_ID_MASTER of the A2L text.
    EXPECT_NE(decoded.out.find("canIdMaster: 81"), std::string::npos);

    // The DBC extract keeps the selected signal's message and float type only.
    const std::string dbc = Base64Member(document, "DBCData");
    EXPECT_NE(dbc.find(" SG_ Speed"), std::string::npos);
    EXPECT_EQ(dbc.find("Gear"), std::string::npos);
    EXPECT_EQ(dbc.find("CM_ SG_"), std::string::npos);
    EXPECT_NE(dbc.find("SIG_VALTYPE_ 100 Speed : 1;"), std::string::npos);
    cJSON_Delete(document);
}

// A DBC file whose reading is in doubt says so when the user adds it, not again when the extract
// of it a signal-record document carries is read back for the selection.
TEST(CSignalRecordDocument, TheDbcExtractReadBackSaysNothingOfItsReading) {
    sigtest::ResetRegistries();
    // Records the message boxes, so that the test can count them.
    sigtest::RecordingBoxes boxes;
    testkit::TempDir dir;
    // The unit 小时 in GBK, whose bytes are UTF-8 too.
    std::string text = sigtest::kSmallDbc;
    // Four bytes replace four. D0 A1 and CA B1 are each one GBK character and also a valid
    // two-byte UTF-8 sequence, so the bytes alone don't settle the encoding.
    text.replace(text.find("km/h"), 4, "\xD0\xA1\xCA\xB1");
    testkit::WriteFile(dir.file("bus.dbc"), text);
    auto dbc = std::make_shared<VxDbcDatabase>();
    ASSERT_TRUE(dbc->loadFromFile(QString::fromStdString(dir.file("bus.dbc"))));
    // Loading shows one box. This is the count that must stay the same when the extract is read
    // back.
    ASSERT_EQ(boxes.shown.size(), 1u);
    CDatabaseManger::instance().registerDatabase(dbc);
    const SignalRecordContext context{0, "", dbc->name().toStdString(), ""};
    SelectSignalsManger::instance().addSignal(context.dbcDatabaseName, dbc->findSignal("EngineData.Speed"));
    cJSON* document = CSignalRecordDocument::BuildDocument(BuildXcpConfigJson(XcpConfigInfo{}, {}), nullptr,
                                                           CSignalRecordDocument::BuildDbcData(context));
    // Empties the selection, so that the signal counted further down can only come from reading
    // the document.
    SelectSignalsManger::instance().clearSelections();

    XcpConfigInfo info;
    ASSERT_TRUE(ReadRecordConfigJson(document, info, context, dir.file("")));
    EXPECT_EQ(SelectSignalsManger::instance().signalList(context.dbcDatabaseName).size(), 1);
    // Still the one box from loading the file, although the extract has the same doubtful unit.
    EXPECT_EQ(boxes.shown.size(), 1u);
    cJSON_Delete(document);
    sigtest::ResetRegistries();
}

TEST(CSignalRecordTransfer, SendThenFetchRestoresTheChannel) {
    // The fetch hands its registrations to the application's thread, so the application must exist
    // first.
    testkit::EnsureQtApp();
    FakeDevice device;
    std::string documentText;
    {
        // The set-up lives in this block only. Its folder with the databases and the key library
        // is gone before the fetch starts, so what comes back must come from the device.
        ChannelSetup setup;
        cJSON* document = setup.document(true);
        // Kept as text to compare with the stored file character by character. cJSON allocates the
        // printed string, so cJSON_free releases it.
        char* printed = cJSON_Print(document);
        documentText = printed;
        cJSON_free(printed);
        std::promise<int> result;
        // The future has to be taken before the promise is moved into the job.
        auto future = result.get_future();
        CSignalRecordTransfer(device, setup.context).SendRecordConfigJob(std::move(result), document);
        EXPECT_EQ(future.get(), 1);
        // The job doesn't take over the document, so the caller still frees it.
        cJSON_Delete(document);
    }
    EXPECT_EQ(device.files["/etc/signal_record/recordConfig_CAN3.json"], documentText);
    EXPECT_EQ(device.files["/etc/signal_record/seedKey_CAN3.so"], "seed and key bytes");
    std::string name, content;
    // Database files are stored packed, with the header that carries the name. The document and
    // the key library above are stored as they are.
    ASSERT_TRUE(CSignalDatabaseFile::Decode(device.files["/etc/signal_record/dbc_CAN3"], name, content));
    EXPECT_EQ(name, "bus.dbc");
    EXPECT_EQ(content, sigtest::kSmallDbc);
    ASSERT_TRUE(device.files.count("/etc/signal_record/a2l_CAN3"));

    // The dialog clears its databases, then the fetch brings them back.
    sigtest::ResetRegistries();
    // Only the channel is known before a fetch. The two database names stay empty until the load
    // callback fills them in.
    SignalRecordContext context;
    context.channel = 3;
    std::vector<QThread*> loadThreads;
    std::promise<int> read, result;
    std::promise<std::vector<std::uint8_t>> bytes;
    auto readFuture = read.get_future();
    auto resultFuture = result.get_future();
    auto bytesFuture = bytes.get_future();
    CSignalRecordTransfer transfer(device, context);
    std::thread worker([&] {
        transfer.FetchRecordConfigJob(std::move(read), std::move(result), std::move(bytes), {},
                                      [&](const VxDatabasePtr& db) {
                                          // Runs on the application's thread, as the check of
                                          // loadThreads confirms. The vector and the context are
                                          // therefore changed by that thread alone and need no
                                          // lock.
                                          loadThreads.push_back(QThread::currentThread());
                                          (db->type() == 1 ? context.a2lDatabaseName : context.dbcDatabaseName) =
                                              db->name().toStdString();
                                      });
    });
    // The worker hands its registrations to this thread; serve them while waiting.
    testkit::WaitUntil([&] {
        // Without this the worker would wait for its registrations for ever, since this is the
        // thread that has to carry them out. The short wait below keeps the loop from spinning.
        QCoreApplication::processEvents();
        return resultFuture.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    });
    // The result can be ready before the job function has returned, so the worker is joined before
    // anything else is checked.
    worker.join();
    EXPECT_EQ(readFuture.get(), 1);
    ASSERT_EQ(resultFuture.get(), 1);
    // Two entries, one for each database, both from the application's thread.
    EXPECT_EQ(loadThreads, (std::vector<QThread*>{qApp->thread(), qApp->thread()}));

    VxDatabase* dbc = CDatabaseManger::instance().findDatabase(QString::fromStdString(context.dbcDatabaseName));
    ASSERT_NE(dbc, nullptr);
    EXPECT_EQ(dbc->channel(), 3);
    EXPECT_EQ(dbc->fileName(), "bus.dbc");
    EXPECT_EQ(dbc->path().toStdString(), transfer.jobFolder() + "/bus.dbc");

    // The library is stored privately and the document names the local copy.
    const std::string library = transfer.jobFolder() + "/seedKey.so";
    struct stat st {};
    ASSERT_EQ(stat(library.c_str(), &st), 0);
    // Read and write for the owner and no access for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<std::uint8_t> text = bytesFuture.get();
    // The bytes have no terminating zero, so the length must be passed along.
    cJSON* fetched = cJSON_ParseWithLength(reinterpret_cast<const char*>(text.data()), text.size());
    ASSERT_NE(fetched, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(fetched, "XcpConfigInfo"), "ProtocolConfig"),
                                     "seedKey")
                     ->valuestring,
                 library.c_str());

    // Reading the document selects the signals again.
    XcpConfigInfo info;
    std::vector<SignalDaqSetting> daqs;
    // Needs both database names in the context: the A2L signals are looked up by name in the
    // loaded database, and the DBC signals are selected under the DBC name.
    ASSERT_TRUE(ReadRecordConfigJson(fetched, info, context, transfer.jobFolder(), &daqs));
    EXPECT_EQ(info.MasterAddr, 0x51u);
    ASSERT_EQ(daqs.size(), 1u);
    EXPECT_EQ(daqs[0].AcquisitionFrequency, 1000);
    const auto a2lSelection = SelectSignalsManger::instance().signalList(context.a2lDatabaseName);
    ASSERT_EQ(a2lSelection.size(), 1);
    EXPECT_EQ(a2lSelection[0]->name(), "Rpm");
    const auto dbcSelection = SelectSignalsManger::instance().signalList(context.dbcDatabaseName);
    ASSERT_EQ(dbcSelection.size(), 1);
    EXPECT_EQ(dbcSelection[0]->fullName(), "EngineData.Speed");
    cJSON_Delete(fetched);
    sigtest::ResetRegistries();
}

// The two numbers are separate outcomes: `read` says whether the document was obtained, `result`
// whether the whole fetch worked. A document without database members is a success with nothing to
// load (1, 1), while a refused database file leaves the document read but the fetch failed (1, 0).
TEST(CSignalRecordTransfer, FetchFailuresFulfilEveryPromise) {
    const struct {
        const char* what;
        std::map<std::string, std::string> files;
        int read;
        int result;
    } cases[] = {
        {"no document", {}, 0, 0},
        {"no database members", {{"/etc/signal_record/recordConfig_CAN0.json", R"({"DataBase": {}})"}}, 1, 1},
        {"a database named out of its folder",
         {{"/etc/signal_record/recordConfig_CAN0.json", R"({"DataBase": {"DBCData": ""}})"},
          {"/etc/signal_record/dbc_CAN0", Header(3, "../x.dbc") + "abc"}},
         1, 0},
    };
    for (const auto& c : cases) {
        FakeDevice device;
        device.files = c.files;
        std::promise<int> read, result;
        std::promise<std::vector<std::uint8_t>> bytes;
        auto r = read.get_future(), res = result.get_future();
        auto b = bytes.get_future();
        // The default context has channel 0, hence the CAN0 in the file names above.
        CSignalRecordTransfer transfer(device, SignalRecordContext{});
        transfer.FetchRecordConfigJob(std::move(read), std::move(result), std::move(bytes));
        EXPECT_EQ(r.get(), c.read) << c.what;
        EXPECT_EQ(res.get(), c.result) << c.what;
        // The content doesn't matter here. Had the job dropped the promise without a value, get
        // would throw and the test would fail.
        b.get();
    }
}

TEST(CSignalRecordTransfer, ADroppedClearLoadsNothing) {
    sigtest::ResetRegistries();
    FakeDevice device;
    std::string packed;
    // The database file is valid, so nothing but the missing clear can keep it from being loaded.
    ASSERT_TRUE(CSignalDatabaseFile::Encode("bus.dbc", sigtest::kSmallDbc, packed));
    device.files = {{"/etc/signal_record/recordConfig_CAN0.json", R"({"DataBase": {"DBCData": ""}})"},
                    {"/etc/signal_record/dbc_CAN0", packed}};
    std::promise<int> read, result;
    std::promise<std::vector<std::uint8_t>> bytes;
    auto r = read.get_future(), res = result.get_future();
    std::shared_future<void> cleared;
    {
        // Destroyed without a value, the promise makes its future ready with a broken-promise
        // error. The job therefore doesn't hang, but it must not take the ready future for a
        // finished clear, or it would load into databases that were never cleared.
        std::promise<void> dropped;
        cleared = dropped.get_future().share();
    }
    int loads = 0;
    CSignalRecordTransfer transfer(device, SignalRecordContext{});
    transfer.FetchRecordConfigJob(std::move(read), std::move(result), std::move(bytes), cleared,
                                  [&](const VxDatabasePtr&) { ++loads; });
    // The document itself was still read. Only the loading depends on the clear.
    EXPECT_EQ(r.get(), 1);
    EXPECT_EQ(res.get(), 0);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(CDatabaseManger::instance().databases().isEmpty());
}

TEST(CSignalRecordTransfer, UploadOfATinyFileAndUnknownDatabase) {
    sigtest::ResetRegistries();
    testkit::TempDir dir;
    // Eleven bytes. A zlib stream adds its own header and checksum, so the packed form of so short
    // a text can be longer than the text.
    testkit::WriteFile(dir.file("t.dbc"), "VERSION \"\"\n");
    auto db = std::make_shared<VxDbcDatabase>();
    ASSERT_TRUE(db->loadFromFile(QString::fromStdString(dir.file("t.dbc"))));
    CDatabaseManger::instance().registerDatabase(db);
    FakeDevice device;
    // Channel 7 with everything else empty: the upload takes the database by name from the
    // registry, not from the context.
    CSignalRecordTransfer transfer(device, SignalRecordContext{7, {}, {}, {}});
    EXPECT_TRUE(transfer.UploadDatabaseFile(db->name()));  // may compress to more than it was
    EXPECT_TRUE(device.files.count("/etc/signal_record/dbc_CAN7"));
    EXPECT_FALSE(transfer.UploadDatabaseFile("{unknown}"));
    EXPECT_FALSE(transfer.UploadDatabaseFile(""));
    sigtest::ResetRegistries();
}

}  // namespace
