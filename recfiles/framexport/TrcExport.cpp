#include "recfiles/framexport/TrcExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <cstring>

namespace framexport {

double TrcStartTimeDays(int year, int month, int day, int hour, int minute, int second) {
    auto leap = [](int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; };
    static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    long days = 0;
    for (int y = 1900; y < year; ++y) days += leap(y) ? 366 : 365;
    for (int m = 1; m < month && m <= 12; ++m) days += kMonthDays[m - 1] + (m == 2 && leap(year) ? 1 : 0);
    days += day + 1;
    return static_cast<double>(days) + (hour * 3600.0 + minute * 60.0 + second) / 24.0 / 3600.0;
}

void CTRCBuffer::Rendered() { counter_ += count_; }

void CTRCBuffer::RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) {
    PutLine(out, [line](char* p) {
        p = linetext::BlankSignedWidth(p, static_cast<std::int32_t>(line), 6);
        *p++ = ')';
        return p;
    });
    out.FixedUnits(frame.offset, 3, 14);  // milliseconds of the microseconds
    PutLine(out, [&frame](char* p) {
        *p++ = ' ';
        p = linetext::SmallDec(p, static_cast<unsigned>(frame.Channel() + 1), ' ');
        std::memcpy(p, " Rx    ", 7);
        p = linetext::HexUpper(p + 7, frame.Ident(), frame.flags & kFrmExtended ? 8 : 4);
        std::memcpy(p, " 00 ", 4);
        p = linetext::SmallDec(p + 4, frame.length, ' ');
        std::memcpy(p, "   ", 3);
        p += 3;
        if (frame.flags & kFrmRemote) {
            std::memcpy(p, "RTR", 3);
            p += 3;
        } else {
            // No more than a frame holds, whatever length a record claimed.
            const int count = frame.length < sizeof(frame.data) ? frame.length : static_cast<int>(sizeof(frame.data));
            p = linetext::HexBytes(p, frame.data, count, ' ', true);
        }
        p[0] = '\r';
        p[1] = '\n';
        return p + 2;
    });
}

bool CExportForTRC::OpenOutputFile(const std::wstring& folder) {
    return OpenChannelFile(folder, CurrentIsDigitalInput() ? L".txt" : kTrcRow.extension);
}

bool CExportForTRC::Admits(const SourceRecord& record) {
    if ((record.id & 0x80000000u) && Params().triggerMode != 0) return Refuse(kDropTriggerPoint);
    // The frame lines hold no mark of an error frame: written, it would be a
    // frame of identifier 0 that was never on the bus.
    if (!TakesNoErrorFrame(record)) return false;
    return CTextExport::Admits(record);
}

void CExportForTRC::BuildVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    BuildTxtVer3(record, basis, frame);
    frame.kind = 0;
}

void CExportForTRC::BuildVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    // A line holds its offset alone, from the start time of the header (the
    // outputs' origin), also for a version-2 file after the first.
    BuildTxtVer2(record, basis, frame);
}

std::unique_ptr<IBuffer> CExportForTRC::MakeRenderer(int kind) {
    if (kind == kKindDigitalInput)
        return std::make_unique<CDIBuffer>(std::make_unique<CTRCBuffer>(), RecordSize(), kExportTrc);
    return std::make_unique<CTRCBuffer>();
}

namespace {

// The output path for the header comment in the legacy code page, the file's
// own (its readers take a trace file's text so), cut so that the line stays
// within 300 bytes with its line end, never inside a double-byte character.
// The file system's name (UTF-8) names the file; a letter the page lacks is
// '?' in the comment alone.
std::string HeaderPath(const char* path) {
    std::string text = path ? plat::WideToLegacy(plat::PathFromNative(path)) : "";
    constexpr std::size_t kMax = 300 - 4 - 2;
    if (text.size() <= kMax) return text;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t step = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + step > kMax) break;
        i += step;
    }
    return text.substr(0, i);
}

}  // namespace

bool CExportForTRC::InsertHeader(int handle) {
    CChannelBuffer* channel = CurrentChannel();
    if (CurrentIsDigitalInput()) return WriteText(handle, "Time(ms)\tDI\r\n");
    // The counter restarts with every new file of a CAN or LIN channel.
    if (channel && channel->HasBuffer()) static_cast<CTRCBuffer*>(channel->Buffer())->ResetCounter();
    const std::uint64_t base = channel && channel->HasBuffer() ? channel->Buffer()->FirstRecordBaseTime() : 0;
    SYSTEMTIME st;
    const bool haveTime =
        plat::SecondsToLocal(static_cast<std::int64_t>(base / 1000000) - kUtc8Seconds, &st);
    const double days =
        haveTime ? TrcStartTimeDays(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond) : 0.0;
    std::string header = ";$FILEVERSION=1.3\r\n";
    header += plat::Format(";$STARTTIME=%.10f\r\n;\r\n", days);
    header += ";   " + HeaderPath(DTU_GetFilePath(handle)) + "\r\n";
    if (haveTime)
        header += plat::Format(";   Start time: %04d/%02d/%02d %02d:%02d:%02d.000.0\r\n", st.wYear, st.wMonth, st.wDay,
                               st.wHour, st.wMinute, st.wSecond);
    header +=
        ";   Generated by PCAN-Explorer v0.0.0\r\n"
        ";-------------------------------------------------------------------------------\r\n"
        ";   Bus  Name         Connection       Protocol  Bit rate\r\n"
        ";   1    Connection1  xxx@pcan_usb     CAN       0 kbit/s\r\n"
        ";   2    Connection2  xxx@pcan_usb     CAN       0 kbit/s\r\n"
        ";-------------------------------------------------------------------------------\r\n"
        ";   Message Number\r\n"
        ";   |         Time Offset (ms)\r\n"
        ";   |         |       Bus\r\n"
        ";   |         |       |    Type\r\n"
        ";   |         |       |    |       ID (hex)\r\n"
        ";   |         |       |    |       |    Reserved\r\n"
        ";   |         |       |    |       |    |   Data Length Code\r\n"
        ";   |         |       |    |       |    |   |    Data Bytes (hex) ...\r\n"
        ";   |         |       |    |       |    |   |    |\r\n"
        ";   |         |       |    |       |    |   |    |\r\n"
        ";---+-- ------+------ +- --+-- ----+--- +- -+-- -+ -- -- -- -- -- -- --\r\n";
    return WriteText(handle, header);
}

const ExportRow kTrcRow{kExportTrc, L".trc", kExportHandlePlain, MakeExporter<CExportForTRC>, {ReadFrameDiSample}};

}  // namespace framexport
