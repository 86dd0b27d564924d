// Golden lines of the text renderers, one table per format.
#include "recfiles/framexport/AscExport.h"
#include "recfiles/framexport/CsvExport.h"
#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/RunMemory.h"
#include "recfiles/framexport/TrcExport.h"

#include "platform/WorkerPool.h"

#include "FxTestUtil.h"

#include <malloc.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace framexport {

namespace {

// 2023-01-02 03:04:05.678 on the logger's clock (UTC+8), in microseconds.
constexpr std::uint64_t kDevice030405678 = (1672628645ull + 28800) * 1000000 + 678000;

// Builds one record by hand. Offset and base are microseconds and add up in absolute time: offset
// 678000 on a base 678000 lower than the device time gives that device time again. The low bits of
// flags hold the channel, counted from zero, beside the kFrm bits. The data must fit f.data; the
// cases here stay within 64 bytes.
ExportFrame Frame(std::uint32_t id, std::uint16_t flags, std::vector<std::uint8_t> data, std::uint64_t offset,
                  std::uint64_t base = 0) {
    ExportFrame f;
    f.id = id;
    f.flags = flags;
    f.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), f.data);
    f.offset = offset;
    f.base = base;
    return f;
}

// Counts up from first and keeps the low byte of each value, so any int may be passed: Bytes(64,
// 0xC0) ends exactly at ff, and a start of 300 begins at 2c.
std::vector<std::uint8_t> Bytes(int n, int first = 0) {
    std::vector<std::uint8_t> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(first + i));
    return v;
}

// Adds the frames and takes a copy of the text, so the result outlives the buffer's own storage.
// It does not reset the buffer: a caller that renders again with the same one calls Reset first. A
// null text becomes an empty string, which then fails the comparison instead of crashing.
std::string Render(IBuffer& buffer, const std::vector<ExportFrame>& frames) {
    for (const ExportFrame& f : frames) EXPECT_TRUE(buffer.AddRecord(&f, sizeof(f)));
    const char* text = buffer.Render();
    return text ? std::string(text, buffer.GetTextLength()) : std::string();
}

// One row of the golden table. The expected text is compared whole, with tabs, trailing blanks and
// the line end, so a changed separator fails too.
struct LineCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    // A factory and not a buffer: the row stays copyable, and each case starts with a fresh
    // renderer, which the TRC rows need because they expect line number 1.
    std::function<std::unique_ptr<IBuffer>()> make;
    bool relative;
    // Matters for trigger frames: 0 shows the trigger's id, 1 its text in TXT and CSV. ASC shows
    // the id under 1 as well.
    std::int32_t triggerMode;
    ExportFrame frame;
    std::string expected;
};

class TextLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(TextLines, RendersTheGoldenLine) {
    const LineCase& c = GetParam();
    std::unique_ptr<IBuffer> buffer = c.make();
    buffer->SetRelativeTime(c.relative);
    // Set for the plain frames too, which must not be touched by it: TxtClassic still shows 0x123,
    // while a trigger frame with id 0x55 shows 0x7AB.
    buffer->SetTrigger(c.triggerMode, 0x7AB, "TRIGGER");
    EXPECT_EQ(Render(*buffer, {c.frame}), c.expected);
}

auto Txt = [] { return std::make_unique<CTxtBuffer>(); };
auto Csv = [] { return std::make_unique<CCsvBuffer>(); };
auto AscCan = [] { return std::make_unique<CASCBuffer>(kKindCan); };
auto AscLin = [] { return std::make_unique<CASCBuffer>(kKindLin); };
auto Trc = [] { return std::make_unique<CTRCBuffer>(); };

// Takes the frame by value and marks the copy, so it can wrap a Frame call inside the table.
ExportFrame Trigger(ExportFrame f) {
    f.kind = kFrmTriggerKind;
    return f;
}
// Sets the code directly, as the ASC line prints this field in binary: 0xD9 becomes 11011001.
ExportFrame WithError(ExportFrame f, std::uint8_t code) {
    f.errorCode = code;
    return f;
}

const std::string kFdData12 = "00 01 02 03 04 05 06 07 08 09 0a 0b ";

INSTANTIATE_TEST_SUITE_P(
    Formats, TextLines,
    ::testing::Values(
        LineCase{"TxtClassic", Txt, true, 0, Frame(0x123, 0, {1, 2, 3}, 1500),
                 "1.5\t0\t0x123\tRxd\t3\t01\t02\t03\t\r\n"},
        LineCase{"TxtExtendedRemote", Txt, true, 0, Frame(0x1ABCDEF, kFrmExtended | kFrmRemote | 2, Bytes(4), 0),
                 "0.0\t2\t0x1ABCDEF\tRxrX\t4\t\t\r\n"},
        LineCase{"TxtErrorFrame", Txt, true, 0, Frame(0, kFrmError, {0xE1, 0x02}, 0), "0.0\t0\t0x00\tErr\t2\te1\t02\t\r\n"},
        LineCase{"TxtShortId", Txt, true, 0, Frame(0x05, 0, {}, 0), "0.0\t0\t0x05\tRxd\t0\t\r\n"},
        LineCase{"TxtTriggerById", Txt, true, 0, Trigger(Frame(0x55, 0, {9}, 2000)), "2.0\t0\t0x7AB\tRxd\t1\t09\t\r\n"},
        LineCase{"TxtTriggerByText", Txt, true, 1, Trigger(Frame(0x55, 1, {9}, 2000)), "2.0\t1\tTRIGGER\r\n"},
        LineCase{"TxtAbsolute", Txt, false, 0, Frame(0x123, 0, {1}, 678000, kDevice030405678 - 678000),
                 "2023-01-02_03:04:05.678\t0\t0x123\tRxd\t1\t01\t\r\n"},
        LineCase{"CsvFdBrs", Csv, true, 0, Frame(0x7FF, kFrmFd | kFrmBrs | kFrmExtended | 1, Bytes(12), 250000),
                 "250.0,1,0x7FF,CANFD,1,RxdX,12,00,01,02,03,04,05,06,07,08,09,0a,0b,\r\n"},
        LineCase{"CsvClassicShowsNoBrs", Csv, true, 0, Frame(0x1, kFrmBrs, {0xAB}, 0), "0.0,0,0x1,CAN,0,Rxd,1,ab,\r\n"},
        LineCase{"CsvRemote", Csv, true, 0, Frame(0x10, kFrmRemote, Bytes(4), 0), "0.0,0,0x10,CAN,0,Rxr,4,,\r\n"},
        LineCase{"CsvAbsolute", Csv, false, 0, Frame(0x10, 0, {}, 0, kDevice030405678),
                 "2023-01-02_03:04:05.678,0,0x10,CAN,0,Rxd,0,\r\n"},
        LineCase{"CsvTriggerByText", Csv, true, 1, Trigger(Frame(0x10, 0, {}, 0)), "0.0,0,TRIGGER\r\n"},
        LineCase{"AscClassic", AscCan, true, 0, Frame(0x123, 0, {1, 2, 3}, 1500000), "1.500000 1 123 Rx d 3 01 02 03 \r\n"},
        LineCase{"AscExtendedRemote", AscCan, true, 0, Frame(0x1ABCDEF, kFrmExtended | kFrmRemote, Bytes(4), 0),
                 "0.000000 1 1abcdefx Rx r \r\n"},
        LineCase{"AscFdDlcCode", AscCan, true, 0, Frame(0x7FF, kFrmFd | kFrmBrs | kFrmExtended | 1, Bytes(12), 250000),
                 "0.250000 CANFD 2 Rx 7ffx 1 0 9 12 " + kFdData12 + "0 0 3000 0 0 0 0 0\r\n"},
        LineCase{"AscFdRemoteHasNoData", AscCan, true, 0, Frame(0x12, kFrmFd | kFrmEsi | kFrmRemote, Bytes(8), 0),
                 "0.000000 CANFD 1 Rx 12 0 1 8 0 0 0 5010 0 0 0 0 0\r\n"},
        LineCase{"AscErrorFrame", AscCan, true, 0, WithError(Frame(0, kFrmError, {0xE1, 0x02}, 1500000), 0xD9),
                 "1.500000 1 ErrorFrame ECC : 11011001 \r\n"},
        LineCase{"AscFdErrorFrame", AscCan, true, 0, WithError(Frame(0, kFrmError | kFrmFd, {0xE1, 0x01}, 0), 0xC0),
                 "0.000000 CANFD 1 Rx ErrorFrame ECC : 11000000 \r\n"},
        LineCase{"AscTriggerAlwaysById", AscCan, true, 1, Trigger(Frame(0x55, 0, {9}, 0)), "0.000000 1 7ab Rx d 1 09 \r\n"},
        LineCase{"AscLinChannel0", AscLin, true, 0, Frame(0x4000003C, 0, {0xFF, 0x01}, 0),
                 "0.000000 Li 3c Rx 2 ff 01 checksum = 00\r\n"},
        LineCase{"AscLinChannel1", AscLin, true, 0, Frame(0x40000005, 1, {0x10}, 2000000),
                 "2.000000 L2 05 Rx 1 10 checksum = 00\r\n"},
        LineCase{"AscTimeAddsBase", AscCan, true, 0, Frame(0x1, 0, {}, 500000, 10000000), "10.500000 1 1 Rx d 0 \r\n"},
        LineCase{"TrcStandard", Trc, true, 0, Frame(0x123, 0, {0xAA, 0x55}, 12500),
                 "     1)        12.500 1  Rx    0123 00 2    AA 55 \r\n"},
        LineCase{"TrcExtended", Trc, false, 0, Frame(0x1ABCDEF, kFrmExtended | 1, {0x01}, 1000),
                 "     1)         1.000 2  Rx    01ABCDEF 00 1    01 \r\n"},
        LineCase{"TrcRemote", Trc, true, 0, Frame(0x10, kFrmRemote, Bytes(4), 0),
                 "     1)         0.000 1  Rx    0010 00 4    RTR\r\n"},
        LineCase{"TrcFdAllBytes", Trc, true, 0, Frame(0x10, kFrmFd, Bytes(12), 0),
                 "     1)         0.000 1  Rx    0010 00 12    00 01 02 03 04 05 06 07 08 09 0A 0B \r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(TrcRenderer, CountsAcrossFlushesAndRestartsPerFile) {
    CTRCBuffer trc;
    EXPECT_EQ(Render(trc, {Frame(1, 0, {}, 0), Frame(2, 0, {}, 0)}).substr(0, 22), "     1)         0.000 ");
    trc.Reset();
    EXPECT_EQ(Render(trc, {Frame(3, 0, {}, 0)}).substr(0, 7), "     3)");
    trc.Reset();
    trc.ResetCounter();
    EXPECT_EQ(Render(trc, {Frame(4, 0, {}, 0)}).substr(0, 7), "     1)");
}

// The time of day is the fraction of a day, so noon adds 0.5 and six o'clock 0.25. 1900-01-01 is
// day 2, which pins the day the count starts from.
TEST(TrcHeader, StartTimeIsDaysSince18991230) {
    EXPECT_DOUBLE_EQ(TrcStartTimeDays(2023, 1, 2, 12, 0, 0), 44928.5);
    EXPECT_DOUBLE_EQ(TrcStartTimeDays(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_DOUBLE_EQ(TrcStartTimeDays(2024, 3, 1, 6, 0, 0), 45352.25);  // after a leap day
}

TEST(AscCodes, ErrorCaptureAndDlcTables) {
    // Each row is first byte, second byte, expected code. A zero in either byte gives 0. With 0xE1
    // first, a single bit of the second byte picks the code, 0x40 and 0x80 sharing one; a bit with
    // no code of its own (0x20) or another first byte (0x12) gives 0xFF.
    const std::vector<std::tuple<int, int, int>> errors = {
        {0x00, 0x55, 0x00}, {0xE1, 0x00, 0x00}, {0xE1, 0x01, 0xC0}, {0xE1, 0x02, 0xD9}, {0xE1, 0x04, 0x84},
        {0xE1, 0x08, 0x81}, {0xE1, 0x10, 0x82}, {0xE1, 0x40, 0xDC}, {0xE1, 0x80, 0xDC}, {0xE1, 0x20, 0xFF},
        {0x12, 0x01, 0xFF}};
    for (auto [b0, b1, code] : errors)
        EXPECT_EQ(ErrorCaptureCode(static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1)), code) << b0 << " " << b1;
    // Up to 8 the code is the length itself; above that the steps are uneven, so 12 is 9 and 64 is
    // 15. Lengths that CAN FD does not have, such as 9 and 63, give 0 and are not rounded up.
    const std::vector<std::pair<int, int>> dlcs = {{0, 0}, {8, 8}, {12, 9}, {16, 10}, {20, 11}, {24, 12},
                                                   {32, 13}, {48, 14}, {64, 15}, {9, 0}, {63, 0}};
    for (auto [length, code] : dlcs) EXPECT_EQ(CanFdDlcCode(static_cast<std::uint8_t>(length)), code) << length;
}

// ---- digital inputs ----------------------------------------------------------

ExportFrame Sample(int level, std::uint64_t micros, std::uint64_t base = 0) {
    // The level sits in the lowest bit of the id and the frame has no data: level 1 is id
    // 0x20000001.
    return Frame(0x20000000u | static_cast<std::uint32_t>(level), 0, {}, micros, base);
}

// The export type is used twice: it picks the inner renderer and is handed to CDIBuffer, which
// chooses the form of the time by it.
struct DiCase {
    const char* name;
    int exportType;
    bool relative;
    ExportFrame sample;
    std::string expected;
};

class DiLines : public ::testing::TestWithParam<DiCase> {};

TEST_P(DiLines, RendersTimeAndLevel) {
    const DiCase& c = GetParam();
    std::unique_ptr<IBuffer> inner;
    // CSV has no branch because its digital inputs have a renderer of their own, CCsvBufferForDI,
    // tested further down.
    if (c.exportType == kExportAsc) inner = std::make_unique<CASCBuffer>(kKindDigitalInput);
    else if (c.exportType == kExportTrc) inner = std::make_unique<CTRCBuffer>();
    else inner = std::make_unique<CTxtBuffer>();
    // The wrapper takes ownership of the inner renderer, so the settings and records go to the
    // wrapper from here on.
    CDIBuffer di(std::move(inner), sizeof(ExportFrame), c.exportType);
    di.SetRelativeTime(c.relative);
    EXPECT_EQ(Render(di, {c.sample}), c.expected);
}

// Times are milliseconds in all three formats, ASC included: 1500 microseconds give 1.5, not
// 0.001500. The two AlwaysRelative rows ask for absolute time with a base set, and the base must
// not show. In the last row 4320000000 lies above 4294967296; cut to 32 bits it would print about
// 25032 instead of 4320000.0.
INSTANTIATE_TEST_SUITE_P(
    Samples, DiLines,
    ::testing::Values(DiCase{"TxtRelative", kExportTxt, true, Sample(1, 2000000), "2000.0\t1\r\n"},
                      DiCase{"TxtAbsolute", kExportTxt, false, Sample(0, 678000, kDevice030405678 - 678000),
                             "2023-01-02_03:04:05.678\t0\r\n"},
                      DiCase{"AscAlwaysRelative", kExportAsc, false, Sample(1, 1500, kDevice030405678), "1.5\t1\r\n"},
                      DiCase{"TrcAlwaysRelative", kExportTrc, false, Sample(0, 1500, kDevice030405678), "1.5\t0\r\n"},
                      // 72 minutes after the base: no wrap at 2^32 microseconds.
                      DiCase{"TimeBeyond32Bits", kExportTxt, true, Sample(1, 4320000000ull), "4320000.0\t1\r\n"}),
    [](const ::testing::TestParamInfo<DiCase>& info) { return std::string(info.param.name); });

TEST(DiRenderer, FullFlushRendersEveryLine) {
    CDIBuffer di(std::make_unique<CTxtBuffer>(), sizeof(ExportFrame), kExportTxt);
    di.SetRelativeTime(true);
    std::uint32_t added = 0;
    // The wrapper says itself when it is full. The assertion inside also ends the loop should a
    // record be refused before that.
    for (; !di.IsFull(); ++added) {
        ExportFrame f = Sample(added % 2, added * 1000ull);
        ASSERT_TRUE(di.AddRecord(&f, sizeof(f)));
    }
    EXPECT_EQ(added, CTxtBuffer::kDefaultCapacity);
    const char* text = di.Render();
    std::vector<std::string> lines = fxtest::Lines(std::string(text, di.GetTextLength()));
    ASSERT_EQ(lines.size(), added);
    // Sample i is stamped i milliseconds with level i % 2, so the last of 50000 is 49999.0 and
    // level 1. A change of the default capacity changes this text.
    EXPECT_EQ(lines.back(), "49999.0\t1");
}

// This renderer is used without the CDIBuffer wrapper. A level of zero is still a row with a 0 in
// it, not an empty field.
TEST(CsvDigitalInput, LevelZero) {
    CCsvBufferForDI csv;
    csv.SetRelativeTime(true);
    EXPECT_EQ(Render(csv, {Sample(0, 12000)}), "12.0,0\r\n");
}

TEST(TextRenderer, LongestLinesFitAndNothingIsLost) {
    // Absolute time, extended id, 64 data bytes on every record of a full renderer.
    CCsvBuffer csv;
    // The offset of 999 microseconds takes the time to 678.999 milliseconds, and the expected text
    // still says .678: the time is cut, not rounded. Absolute time needs no call, as it is what a
    // new CSV renderer starts with.
    ExportFrame f = Frame(0x1FFFFFFF, kFrmFd | kFrmBrs | kFrmExtended | 15, Bytes(64, 0xC0), 999, kDevice030405678);
    for (std::uint32_t i = 0; i < CTxtBuffer::kDefaultCapacity; ++i) ASSERT_TRUE(csv.AddRecord(&f, sizeof(f)));
    // One record past the capacity is refused, and the line count below shows that the refusal
    // cost none of those already held.
    EXPECT_FALSE(csv.AddRecord(&f, sizeof(f)));
    const char* text = csv.Render();
    std::vector<std::string> lines = fxtest::Lines(std::string(text, csv.GetTextLength()));
    ASSERT_EQ(lines.size(), CTxtBuffer::kDefaultCapacity);
    // The first 54 characters reach to the comma after the length, so all the fields before the
    // data are checked at their widest.
    EXPECT_EQ(lines.back().substr(0, 54), "2023-01-02_03:04:05.678,15,0x1FFFFFFF,CANFD,1,RxdX,64,");
}

TEST(TextRenderer, ThreadsNeverShowInTheText) {
    // Full renderers of mixed frames, trigger points among them, rendered on
    // one thread and spread over four; TRC numbering runs on across flushes.
    std::vector<ExportFrame> frames;
    for (std::uint32_t i = 0; i < CTxtBuffer::kDefaultCapacity; ++i) {
        // Every third frame is CAN FD with 12 to 64 bytes, and the rest have 0 to 8, some of them
        // remote. Lines of such different lengths mean that no thread could place its text by
        // counting lines alone.
        ExportFrame f = Frame(0x100 + i % 700, static_cast<std::uint16_t>(i % 3 == 0 ? kFrmFd : i % 5 == 0 ? kFrmRemote : 0),
                              Bytes(i % 3 == 0 ? 12 + static_cast<int>(i % 53) : static_cast<int>(i % 9), i), i * 137ull,
                              kDevice030405678);
        // Frames 0, 997, 1994 and so on, which fall at uneven places in whatever share of the
        // batch a thread gets.
        if (i % 997 == 0) f = Trigger(f);
        frames.push_back(f);
    }
    // Declared before the renderers, which get only a pointer to it, so it outlives them.
    plat::WorkerPool pool(4);
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<IBuffer>()>>> makers = {
        {"txt", [] { return std::make_unique<CTxtBuffer>(); }},
        {"csv", [] { return std::make_unique<CCsvBuffer>(); }},
        {"asc", [] { return std::make_unique<CASCBuffer>(0); }},
        {"trc", [] { return std::make_unique<CTRCBuffer>(); }}};
    for (const auto& [name, make] : makers) {
        for (bool relative : {false, true}) {
            std::unique_ptr<IBuffer> one = make(), four = make();
            four->SetRenderPool(&pool);
            std::string a, b;
            for (IBuffer* buffer : {one.get(), four.get()}) {
                buffer->SetRelativeTime(relative);
                // Absolute time goes with the trigger's id and relative time with its text, so two
                // passes cover both settings of each.
                buffer->SetTrigger(relative ? 1 : 0, 0x7AB, "TRIGGER");
                std::string& text = buffer == one.get() ? a : b;
                // The second flush needs the count of the first: TRC lines of the second batch
                // begin at 50001, and a thread that starts in the middle of a batch must number
                // from its own first frame.
                for (int flush = 0; flush < 2; ++flush) {
                    text += Render(*buffer, frames);
                    buffer->Reset();
                }
            }
            // Two empty or cut texts would also be equal. This asks for more than 20 bytes a line
            // on average, over 2000000 in all, before the comparison counts.
            EXPECT_GT(a.size(), 2 * CTxtBuffer::kDefaultCapacity * 20u) << name;
            // A plain comparison, so that a failure does not print megabytes of text.
            EXPECT_TRUE(a == b) << name << " relative " << relative;
        }
    }
}

TEST(TextRenderer, TextRenderedAheadStaysUntilItsOwnWriteIsDone) {
    // Three batches rendered ahead on a pool, as a write behind holds them
    // when a slot's files are written on two threads: the later batch's text
    // written first frees no room of the earlier one, which is still to be
    // written, however much is rendered meanwhile.
    plat::WorkerPool workers(3);
    CCsvBuffer csv;
    csv.SetAheadPool(&workers);
    // Renders one batch of three pieces and returns its tag, its slices and a copy of the text.
    // The slices point into memory that the renderer lends until TextWritten is called with the
    // tag; Reset readies the renderer for new records but does not end that loan.
    auto batch = [&](int first) {
        for (int i = 0; i < 3 * static_cast<int>(CTxtBuffer::kPiece); ++i) {
            const ExportFrame f = Frame(0x100 + static_cast<std::uint32_t>(first + i) % 0x700, 0, Bytes(8, first + i),
                                        static_cast<std::uint64_t>(first + i) * 1000);
            EXPECT_TRUE(csv.AddRecord(&f, sizeof(f)));
        }
        const TextSlices slices = csv.RenderSlices();
        std::string text;
        for (const DTU_Slice& s : slices) text.append(static_cast<const char*>(s.data), s.length);
        csv.Reset();
        return std::make_tuple(csv.RenderTag(), slices, text);
    };
    // The start numbers lie far apart, so ids, data and times differ between batches and one
    // batch's text cannot pass for another's.
    const auto [firstTag, firstSlices, firstText] = batch(0);
    const auto [secondTag, secondSlices, secondText] = batch(100000);
    csv.TextWritten(secondTag);
    // Each of these batches is written at once, so its room may be used again. Had the second tag
    // freed the first batch's room too, one of them would be rendered over it.
    for (int more = 0; more < 4; ++more) {
        const auto [tag, slices, text] = batch(200000 * (more + 1));
        csv.TextWritten(tag);
    }
    // Read again through the old slices, to be compared with the copy taken when the batch was
    // rendered.
    std::string still;
    for (const DTU_Slice& s : firstSlices) still.append(static_cast<const char*>(s.data), s.length);
    EXPECT_TRUE(still == firstText);
    EXPECT_NE(firstText, secondText);
    csv.TextWritten(firstTag);
}

TEST(TextRenderer, KeepsRoomForTheSourcesItWasGivenNotForItsWholeBatch) {
    // Each short recording of a card gets a renderer whose batch could hold
    // far more records: the room it keeps for a short one's sources (counted
    // by the allocator) is of that recording, not of the batch.
    plat::WorkerPool workers(3);
    CCsvBuffer csv;
    // Room for 1048576 records of 80 bytes would be 80 MiB, while the 300 records given below are
    // 24000 bytes. The limit of 64 KiB lies between the two with plenty of margin on both sides.
    csv.SetCapacity(1u << 20);
    csv.SetAheadPool(&workers);
    constexpr std::size_t kRecords = 300, kRecordBytes = 80;
    std::vector<std::uint8_t> sources(kRecords * kRecordBytes, 0);
    // Ignores the source bytes, which are only zeros here; what counts is the room kept for them.
    const auto build = [](const SourceRecord&, const FrameBasis&, ExportFrame& frame) { frame = ExportFrame{}; };
    // Both figures are needed: glibc serves large requests by mapping them, and those count in
    // hblkhd and not in uordblks.
    auto heldByAllocator = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    // Taken after the sources and the renderer exist, so that neither counts. The second reading
    // comes before RenderSlices, which keeps the rendered text out of the difference.
    const std::size_t before = heldByAllocator();
    for (std::size_t i = 0; i < kRecords; ++i)
        ASSERT_TRUE(csv.AddSource(sources.data() + i * kRecordBytes, true, build, FrameBasis{}));
    const std::size_t after = heldByAllocator();
    // The values are unsigned: taking off the smaller of the two gives 0, not a huge number, when
    // less is held than before.
    EXPECT_LE(after - std::min(after, before), std::size_t{64} << 10) << "kept " << after - before;
    csv.RenderSlices();
    csv.TextWritten(csv.RenderTag());
}

TEST(TextRenderer, ARendererOfALaterFileRendersIntoTheBlocksTheFirstLeft) {
    // Lines longer than most (CAN FD, 64 bytes): the first file's renderer
    // takes the run's blocks for them; the renderer of the next file renders
    // into the blocks the first one left on the run's shelf, whatever the
    // lengths of its lines and pieces, and the run makes none anew.
    plat::WorkerPool workers(3);
    RunMemory memory;
    const ExportFrame wide = Frame(0x1ABCDEF, kFrmFd | kFrmBrs | kFrmExtended, Bytes(64, 0x40), 123456789);
    // The text is reported written before the slices are returned, so their blocks may already be
    // on the shelf. The caller may compare the addresses but not read the text.
    auto piece = [&](CCsvBuffer& csv, std::uint32_t lines) {
        for (std::uint32_t i = 0; i < lines; ++i) EXPECT_TRUE(csv.AddRecord(&wide, sizeof(wide)));
        const TextSlices slices = csv.RenderSlices();
        csv.TextWritten(csv.RenderTag());
        csv.Reset();
        return slices;
    };
    {
        CCsvBuffer first;
        first.SetAheadPool(&workers);
        first.UseRunMemory(&memory);
        piece(first, CTxtBuffer::kPiece);
        piece(first, CTxtBuffer::kPiece);
        first.OutputClosed();
    }
    // Every block the run holds is on its shelf now: their addresses. (The
    // run made the first renderer's table of frames too, kept for the next.)
    const std::uint64_t made = memory.Made();
    ASSERT_NE(memory.BlocksMade(), 0u);
    std::vector<char*> all;
    // BlocksMade counts bytes, hence the division. Taking that many blocks empties the shelf, and
    // Made staying the same proves that none was still held elsewhere and had to be replaced by a
    // new one.
    memory.TakeBlocks(memory.BlocksMade() / RunMemory::kBlockBytes, all);
    ASSERT_EQ(memory.Made(), made);
    const std::set<const void*> kept(all.begin(), all.end());
    // Back on the shelf before the next renderer starts, which would otherwise find it empty and
    // have blocks made.
    memory.GiveBackBlocks(all);
    CCsvBuffer next;
    next.SetAheadPool(&workers);
    next.UseRunMemory(&memory);
    // A hundred lines short of a full piece, so the length of this text differs from those the
    // first renderer left.
    const TextSlices slices = piece(next, CTxtBuffer::kPiece - 100);
    // With no slices the loop below would check nothing.
    ASSERT_FALSE(slices.empty());
    // The lookup is by a block's first address, so it also requires each slice to begin where its
    // block begins.
    for (const DTU_Slice& s : slices) EXPECT_TRUE(kept.count(s.data)) << s.data;
    EXPECT_EQ(memory.Made(), made);
}

TEST(TextRenderer, KeepsNoRoomForSourcesOnceItsOutputClosed) {
    // A short recording converted ahead of its turn keeps its renderers until
    // it is told: once its text is written and its output closed, they keep
    // nothing of its sources (counted by the allocator).
    plat::WorkerPool workers(3);
    auto heldByAllocator = [] {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    RunMemory memory;  // its text blocks: mapped, and back on the run's shelf once written
    CCsvBuffer csv;
    csv.SetAheadPool(&workers);
    csv.UseRunMemory(&memory);
    // The sources are 240000 bytes against a limit of 4 KiB, so even a table of one pointer for
    // each record, 24000 bytes, would be found.
    constexpr std::size_t kRecords = 3000, kRecordBytes = 80;
    std::vector<std::uint8_t> sources(kRecords * kRecordBytes, 0);
    const auto build = [](const SourceRecord&, const FrameBasis&, ExportFrame& frame) { frame = ExportFrame{}; };
    const std::size_t before = heldByAllocator();
    for (std::size_t i = 0; i < kRecords; ++i)
        ASSERT_TRUE(csv.AddSource(sources.data() + i * kRecordBytes, true, build, FrameBasis{}));
    csv.RenderSlices();
    csv.TextWritten(csv.RenderTag());
    csv.Reset();
    // The renderer is still alive when the allocator is read again, so the room must have been
    // given up by this call or those before it, not by the destructor.
    csv.OutputClosed();
    const std::size_t after = heldByAllocator();
    EXPECT_LE(after - std::min(after, before), std::size_t{4} << 10) << "kept " << after - before;
}

TEST(TextRenderer, RendersNoFurtherAheadThanTheTextWaitingToBeWrittenAllows) {
    // Batches whose text waits to be written, past the most a renderer lends:
    // the next piece is posted only once some of it is written. The renderer
    // says it waits (as the run's memory hears it) before it waits; the text
    // is written after that is heard, and the records are added only after.
    std::mutex mutex;
    std::condition_variable heard;
    std::vector<std::string> order;
    RunMemory memory;
    // Only the first wait is noted, as later calls would disturb the order compared at the end.
    // The two numbers passed are not needed.
    memory.SetWaitWatch([&](std::uint64_t, std::uint64_t) {
        std::lock_guard lock(mutex);
        if (order.empty()) order.push_back("waits");
        heard.notify_all();
    });
    plat::WorkerPool workers(3);
    CCsvBuffer csv;
    csv.SetAheadPool(&workers);
    csv.UseRunMemory(&memory);
    // The running number goes on through all batches. The second thread uses it only after this
    // one has finished adding, so it needs no lock.
    int next = 0;
    auto add = [&](int count) {
        for (int i = 0; i < count; ++i, ++next) {
            const ExportFrame f = Frame(0x100 + static_cast<std::uint32_t>(next) % 0x700, 0, Bytes(8, next),
                                        static_cast<std::uint64_t>(next) * 1000);
            EXPECT_TRUE(csv.AddRecord(&f, sizeof(f)));
        }
    };
    std::vector<std::uint64_t> tags;
    // Nothing is written in this loop, so it has to stop with the batch that reaches the limit: a
    // further piece added here would wait on the one thread that could end the wait.
    for (std::uint64_t lent = 0; lent < kMostTextLent;) {
        add(4 * static_cast<int>(CTxtBuffer::kPiece));
        for (const DTU_Slice& s : csv.RenderSlices()) lent += s.length;
        tags.push_back(csv.RenderTag());
        csv.Reset();
    }
    // Exactly a piece more: its post is the renderer's last step, so that
    // adding the records ends right after it.
    std::thread more([&] {
        // Runs without the lock, because the watch and the main thread both need it while this
        // call waits.
        add(static_cast<int>(CTxtBuffer::kPiece));
        std::lock_guard lock(mutex);
        order.push_back("added");
    });
    {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so a wait reported before this thread gets
        // here is not missed.
        heard.wait(lock, [&] { return !order.empty(); });
        // Noted before the text is reported written. The other way round, the waiting thread could
        // go on and note its own step first.
        order.push_back("written");
    }
    for (const std::uint64_t tag : tags) csv.TextWritten(tag);
    // After the join nobody else touches the order, so it is read without the lock.
    more.join();
    EXPECT_EQ(order, (std::vector<std::string>{"waits", "written", "added"}));
    // The extra piece is still lent; it is fetched and reported written before the renderer, the
    // pool and the run's memory go.
    csv.RenderSlices();
    csv.TextWritten(csv.RenderTag());
}

}  // namespace

}  // namespace framexport
