// The serialized model of each public sample file, pinned by size and SHA-1: a change in how
// the reader stores what it reads must not change a single byte that goes to the device.
// Both routes into the model (the mapped file and the text read whole) give the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "A2lTestSupport.h"
#include "foundation/Sha1.h"
#include "app/a2l/A2LParser.h"
#include "app/a2l/A2lProtoExporter.h"
#include "testkit/TestUtil.h"

namespace {

const std::string kDir = testkit::TestDataDir() + "/a2l/";

std::string SerializedBytes(const A2lAsap2& model) {
    SerializeA2l::ASAP2 root;
    ExportA2lToProto(model, root);
    std::string buf(root.ByteSizeLong(), '\0');
    EXPECT_TRUE(root.SerializeToArray(buf.data(), static_cast<int>(buf.size())));
    return buf;
}

}  // namespace

TEST(A2lSampleBytes, SerializedModelIsPinned) {
    struct Case {
        const char* file;
        bool fragment;  // interface data only: read inside a module
        std::size_t size;
        const char* sha1;
    };
    const Case cases[] = {
        {"ASAP2_Demo_V161.a2l", false, 30980, "d659ec95f0f100279786b5d6d58400287783a41f"},
        {"engine_ecu.a2l", false, 2435, "fb45dbe10931f66a2fcc744ad98f805d6d4d24d4"},
        {"example-a2l-file.a2l", false, 9317, "7ac4273db1bd7e42fb50e8490485cd60c29247ba"},
        {"If_ccp4.a2l", true, 2985, "c767717ab25feba98878810895d4ab8fbd518ef2"},
        {"if_kwp6.a2l", true, 992, "ed12b2d859c1dbcd5cba5908ed9d272b4fc35ff1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        ASSERT_TRUE(ReadWholeFile(kDir + c.file, text));
        a2ltest::LogCapture capture;
        A2lAsap2 fromText;
        std::string bytes;
        if (c.fragment) {
            ASSERT_EQ(ParseA2lText(a2ltest::WrapModule(text), fromText), A2lResultCode::OK);
            bytes = SerializedBytes(fromText);
        } else {
            ASSERT_EQ(ParseA2lText(text, fromText), A2lResultCode::OK);
            bytes = SerializedBytes(fromText);
            A2lAsap2 fromFile;
            ASSERT_EQ(ParseA2lFile(kDir + c.file, fromFile), A2lResultCode::OK);
            EXPECT_TRUE(SerializedBytes(fromFile) == bytes);
            // A copy of the model (as the signal record makes) serializes alike.
            const A2lAsap2 copy = fromFile;
            EXPECT_TRUE(SerializedBytes(copy) == bytes);
        }
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(CSha1::FromBuffer(bytes), c.sha1);
    }
}
