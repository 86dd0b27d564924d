// A bounded, seeded mutation run over both DBC readers, built with their sources
// under AddressSanitizer and UBSan: every mutated file loads into sigbase and
// sigcodec and, as far as it loaded, its messages decode a frame. Nothing may
// crash, hang or read outside its buffers, and every load ends in a status.
#include "dbc/sigbase/SigBase.h"
#include "dbc/sigcodec/SigCodec.h"
#include "testkit/Mutation.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One test drives both readers through the same 1000 files, alternating between this hand-written
// seed and the start of a real DBC file. Each round writes a text to one path, loads it into two
// handles that live for the whole run, and decodes up to 16 messages per reader from the shared
// bytes in g_data. The first two rounds use the seeds unchanged and must load; later rounds may be
// rejected, and decoding is still tried then. Decoded values are not compared.
const std::string kSeed =
    "VERSION \"\"\n"
    "NS_ :\n"
    "\tCM_\n"
    "\tVAL_\n"
    "\n"
    "BS_:\n"
    "BU_: Engine Gateway\n"
    "BO_ 100 EngineData: 8 Engine\n"
    " SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] \"km/h\" Gateway\n"
    " SG_ Temp : 16|8@1- (1,-40) [-40|215] \"degC\" Gateway,Engine\n"
    " SG_ Gear : 31|4@0+ (1,0) [0|15] \"\" Gateway\n"
    "BO_ 2566844926 J1939Frame: 8 Gateway\n"
    " SG_ Mux M : 0|8@1+ (1,0) [0|255] \"\" Engine\n"
    " SG_ A m0 : 8|32@1+ (1,0) [0|0] \"\" Engine\n"
    " SG_ B m1 : 8|64@0- (0.5,1) [0|0] \"\" Engine\n"
    "BO_ 2047 Wide: 64 Engine\n"
    " SG_ F : 0|32@1- (1,0) [0|0] \"\" Gateway\n"
    " SG_ D : 64|64@1- (1,0) [0|0] \"\" Gateway\n"
    "CM_ BO_ 100 \"engine \\\"data\\\"\";\n"
    "CM_ SG_ 100 Speed \"vehicle speed\";\n"
    "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 10000;\n"
    "BA_DEF_ SG_ \"Kind\" ENUM \"a\",\"b\";\n"
    "BA_DEF_ \"BusType\" STRING ;\n"
    "BA_DEF_DEF_ \"GenMsgCycleTime\" 100;\n"
    "BA_DEF_DEF_ \"Kind\" \"b\";\n"
    "BA_ \"GenMsgCycleTime\" BO_ 100 20;\n"
    "BA_ \"Kind\" SG_ 100 Speed 1;\n"
    "BA_ \"BusType\" \"CAN\";\n"
    "VAL_ 100 Gear 0 \"P\" 1 \"R\" 2 \"N\" 3 \"D\" ;\n"
    "SIG_VALTYPE_ 2047 F : 1;\n"
    "SIG_VALTYPE_ 2047 D : 2;\n";

// Handed to the mutator as building material: keywords, delimiters and awkward numbers such as
// 4294967295, the largest unsigned 32-bit value.
const std::vector<std::string> kPieces = {"BO_ ", "SG_ ", " SG_ ", "BU_:", "CM_ ", "BA_ ", "BA_DEF_ ", "VAL_ ",
                                          "SIG_VALTYPE_ ", "\"", "\\", ":", "|", "@", "(", ")", "[", "]",
                                          ",", ";", "\n", "\r", " M ", " m7 ", "4294967295", "-1", "99999",
                                          "0x", "\xC4\xE3", "\xE4\xBD"};

// The first lines of a file nobody here wrote: real layouts, real comments.
std::string OutsideSeed() {
    // Binary mode keeps carriage returns, and the loop puts back the newline that getline removes.
    // A missing file yields an empty string, which the size check in the test reports.
    std::ifstream in(testkit::TestDataDir() + "/dbc/toyota_2017_ref_pt.dbc", std::ios::binary);
    std::string text, line;
    for (int i = 0; i < 160 && std::getline(in, line); ++i) text += line + "\n";
    return text;
}

// Payload for both decoders, filled once at the start of the test. 64 bytes is the largest CAN FD
// payload, and both decoders cap the message size to it.
std::uint8_t g_data[64];

void DecodeWithSigbase(SIGBASE_Handle h) {
    std::uint32_t count = 0;
    if (SIGBASE_GetMessageCount(h, &count) != SIGBASE_OK) return;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 16); ++i) {
        const SIGBASE_Message* m = nullptr;
        if (SIGBASE_GetMessageByIndex(h, i, &m) != SIGBASE_OK || !m) continue;
        SIGBASE_Frame frame{};
        // Bit 31 of a DBC id marks an extended frame and the low 29 bits are the id: 2566844926 is
        // 0x98FEF1FE, so the frame gets 0x18FEF1FE with extended set.
        frame.id = m->id & 0x1FFFFFFFu;
        frame.extended = (m->id >> 31) ? 1 : 0;
        // A mutated size can be far larger than the buffer, for example 99999, so the length must
        // not exceed g_data.
        frame.dataLength = std::min<std::uint32_t>(m->size, 64);
        frame.data = g_data;
        SIGBASE_MessageData data{};
        if (SIGBASE_GetMessageByData(h, &frame, &data) != SIGBASE_OK) continue;
        // The lookup above sets data.count; the caller then supplies that many value slots before
        // decoding.
        std::vector<SIGBASE_SignalValue> values(data.count);
        data.values = values.data();
        // Even the unmutated seed is demanding here: signal B has 64 Motorola bits from bit 8 and
        // so runs past its 8-byte message.
        SIGBASE_Decode(h, &frame, &data, 0);
        // Walking each text to its terminator lets the sanitizer notice one that is unterminated
        // or already freed.
        for (std::uint16_t k = 0; k < data.count && k < values.size(); ++k)
            if (values[k].text) (void)std::strlen(values[k].text);
    }
}

void DecodeWithSigcodec(SIGCODEC_Handle h, SIGCODEC_Message* m, SIGCODEC_Message* out) {
    const std::uint32_t count = SIGCODEC_GetMessageCount(h);
    bool have = SIGCODEC_GetFirstMessage(h, m) == 1;
    // Bounded by the count as well as by 16, so a walk that failed to end could not hang the run.
    for (std::uint32_t i = 0; have && i < std::min<std::uint32_t>(count, 16); ++i) {
        SIGCODEC_CanFdFrame frame{};
        frame.id = m->id | (m->extended ? SIGCODEC_ID_EXTENDED : 0u);
        // The cap is applied before narrowing to 8 bits; otherwise a size of 256 would turn into
        // 0.
        frame.length = static_cast<std::uint8_t>(std::min<std::uint32_t>(m->size, 64));
        std::memcpy(frame.data, g_data, sizeof(frame.data));
        SIGCODEC_Analyse(h, &frame, SIGCODEC_KIND_CANFD, out);
        have = SIGCODEC_GetNextMessage(h, m) == 1;
    }
}

// Broken text is expected here, so reports are dropped and only the load status is judged.
void IgnoreReport(const _SIGBASEFileError*, void*) {}

}  // namespace

TEST(DbcMutation, BoundedRunOverBothReaders) {
    for (std::size_t i = 0; i < sizeof(g_data); ++i) g_data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    testkit::TempDir dir;
    const std::string path = dir.file("mutated.dbc");
    SIGBASE_Handle base = 0;
    ASSERT_EQ(SIGBASE_Init(&base), SIGBASE_OK);
    const SIGCODEC_Handle codec = SIGCODEC_Init(1, 0);
    SIGCODEC_FileInfo info{};
    std::strncpy(info.path, path.c_str(), sizeof(info.path) - 1);
    // The record contains a whole signal table, so both are kept on the heap and reused in every
    // round.
    auto scratch = std::make_unique<SIGCODEC_Message>();
    auto decoded = std::make_unique<SIGCODEC_Message>();

    const std::string seeds[] = {kSeed, OutsideSeed()};
    ASSERT_GT(seeds[1].size(), 1000u) << "the outside DBC file is missing";
    // The seed is fixed so that a failing iteration number can be reproduced by running the same
    // sequence again.
    testkit::Mutator mutator(0xDBC5EED, kPieces);
    testing::internal::CaptureStdout();  // both libraries report problems on standard output
    for (int i = 0; i < 1000; ++i) {
        const std::string& seed = seeds[i % 2];
        // Rounds 0 and 1 pass each seed through untouched; the rest are mutated with a limit of 64
        // KiB.
        const std::string text = i < 2 ? seed : mutator.Mutate(seed, 64 * 1024);
        ASSERT_TRUE(testkit::WriteFile(path, text));
        const SIGBASE_Status status = SIGBASE_Load(base, path.c_str(), &IgnoreReport, nullptr);
        // A mutation may leave nothing usable, so an empty file is an accepted outcome, but no
        // status beyond these three is.
        ASSERT_TRUE(status == SIGBASE_OK || status == SIGBASE_NO_FILE || status == SIGBASE_EMPTY_FILE)
            << "iteration " << i << ": status " << int(status);
        // Without this check a reader that rejected everything would still pass the run.
        if (i < 2) {
            ASSERT_EQ(status, SIGBASE_OK);
        }
        DecodeWithSigbase(base);
        const std::uint8_t loaded = SIGCODEC_LoadFile(codec, &info);
        if (i < 2) {
            ASSERT_EQ(loaded, 1);
        }
        DecodeWithSigcodec(codec, scratch.get(), decoded.get());
    }
    testing::internal::GetCapturedStdout();
    SIGCODEC_Release(codec);
    EXPECT_EQ(SIGBASE_Uninit(base), SIGBASE_OK);
}
