/*
 * Turns source records into the text lines of an ASC log. The exporter admits or refuses a record,
 * builds an ExportFrame from it with the function for its version, and a CASCBuffer renders that
 * frame as one line in a LIN, classic CAN or CAN FD layout. Digital inputs go to a CDIBuffer
 * instead. The header ends by opening a trigger block, the frame lines follow it, and BeforeClose
 * writes the line that ends it.
 */
#include "recfiles/framexport/AscExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/XportLog.h"

#include "platform/NumText.h"
#include "platform/SystemTime.h"

#include <cinttypes>

namespace framexport {

namespace {

// Writes the code as eight binary digits, highest bit first: 0xA2 gives 10100010.
void PutEcc(TextOut& out, std::uint8_t code) {
    out.Put("ErrorFrame ECC : ");
    for (int bit = 7; bit >= 0; --bit) out.Char(code >> bit & 1 ? '1' : '0');
    out.Char(' ');
}

void PutData(TextOut& out, const ExportFrame& frame, int count) {
    out.HexBytes(frame.data, count, ' ', false);
}

void PutId(TextOut& out, const ExportFrame& frame) {
    out.Hex(frame.Ident(), 1, false);
    // The suffix alone tells an extended identifier from a standard one of the same value: 0x123
    // is written 123x or 123.
    if (frame.flags & kFrmExtended) out.Char('x');
}

}  // namespace

// The digital-input renderer writes those lines.
bool CASCBuffer::RendersText() const { return channelKind_ != kKindDigitalInput; }

void CASCBuffer::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    // Changes the caller's frame: a trigger point, marked so by BuildVer2, takes this buffer's
    // trigger identifier in place of its own.
    if (frame.kind == kFrmTriggerKind) frame.id = triggerId_;
    out.FixedUnits(frame.base + frame.offset, 6);  // seconds of the microseconds
    out.Char(' ');
    const bool remote = frame.flags & kFrmRemote;
    if (channelKind_ == kKindLin) {
        // Channel 0 is written Li without a number; later ones count from 1, so channel 1 becomes
        // L2.
        if (frame.Channel() != 0) {
            out.Char('L');
            out.Dec(static_cast<std::uint64_t>(frame.Channel() + 1));
            out.Char(' ');
        } else {
            out.Put("Li ");
        }
        out.Hex(frame.Ident(), 2, false);
        out.Put(" Rx ");
        if (!remote) {
            out.Dec(frame.length);
            out.Char(' ');
            PutData(out, frame, frame.length < 8 ? frame.length : 8);
            out.Put("checksum = 00");
        }
        out.Put("\r\n");
        return;
    }
    if (!(frame.flags & kFrmFd)) {
        out.Dec(static_cast<std::uint64_t>(frame.Channel() + 1));
        out.Char(' ');
        if (frame.flags & kFrmError) {
            PutEcc(out, frame.errorCode);
        } else {
            PutId(out, frame);
            out.Put(" Rx ");
            out.Char(remote ? 'r' : 'd');
            out.Char(' ');
            if (!remote) {
                out.Dec(frame.length);
                out.Char(' ');
                // Classic CAN carries at most 8 data bytes even where its length code is higher,
                // so only the bytes are capped: a length of 15 prints 15 and then 8 bytes.
                PutData(out, frame, frame.length < 8 ? frame.length : 8);
            }
        }
        out.Put("\r\n");
        return;
    }
    // CAN FD in the public line layout: channel, direction, identifier, BRS,
    // ESI, DLC code (hex), data length, data, then message duration, message
    // length, flags, CRC and the four bit-timing fields.
    out.Put("CANFD ");
    out.Dec(static_cast<std::uint64_t>(frame.Channel() + 1));
    out.Put(" Rx ");
    if (frame.flags & kFrmError) {
        PutEcc(out, frame.errorCode);
        out.Put("\r\n");
        return;
    }
    PutId(out, frame);
    out.Char(' ');
    out.Char(frame.flags & kFrmBrs ? '1' : '0');
    out.Char(' ');
    out.Char(frame.flags & kFrmEsi ? '1' : '0');
    out.Char(' ');
    out.Hex(CanFdDlcCode(frame.length), 1, false);
    out.Char(' ');
    // A remote frame carries no data, so its length field is 0, while the DLC code before it still
    // comes from the frame's own length.
    const int length = remote ? 0 : frame.length;
    out.Dec(static_cast<std::uint64_t>(length));
    out.Char(' ');
    PutData(out, frame, length);
    // The bits add up: a data frame with both BRS and ESI prints 7000, a remote frame with neither
    // prints 1010.
    std::uint32_t flags = 0x1000;
    if (frame.flags & kFrmBrs) flags |= 0x2000;
    if (frame.flags & kFrmEsi) flags |= 0x4000;
    if (remote) flags |= 0x10;
    out.Put("0 0 ");
    out.Hex(flags, 1, false);
    out.Put(" 0 0 0 0 0\r\n");
}

bool CExportForAsc::Admits(const SourceRecord& record) {
    // Refuse is reached only by a version-2 trigger point while a trigger mode is set; the earlier
    // tests let everything else through.
    return record.v3 || !(record.flags & kV2Trigger) || Params().triggerMode == 0 || Refuse(kDropTriggerPoint);
}

void CExportForAsc::BuildVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    FillFromVer3(record, frame);
    frame.kind = 0;
    frame.base = 0;  // the line time is the offset alone: seconds since the header's date
    frame.offset = FrameOffset(record, basis);
    if (frame.flags & kFrmError) frame.errorCode = ErrorCaptureCode(record.data[0], record.data[1]);
}

void CExportForAsc::BuildVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame) {
    FillFromVer2(record, frame);
    // This mark makes RenderLine replace the identifier; version-3 frames get kind 0 and keep
    // theirs.
    frame.kind = record.flags & kV2Trigger ? kFrmTriggerKind : 0;
    frame.base = 0;
    frame.offset = FrameOffset(record, basis);
    if (frame.flags & kFrmError) frame.errorCode = ErrorCaptureCode(record.data[0], record.data[1]);
}

// The inner CASCBuffer is given the digital-input kind, so its RendersText answers false and the
// CDIBuffer around it writes the text.
std::unique_ptr<IBuffer> CExportForAsc::MakeRenderer(int kind) {
    if (kind == kKindDigitalInput)
        return std::make_unique<CDIBuffer>(std::make_unique<CASCBuffer>(kKindDigitalInput), RecordSize(), kExportAsc);
    return std::make_unique<CASCBuffer>(kind);
}

bool CExportForAsc::InsertHeader(int handle) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME st;
    // The division drops the fraction of a second: 1999999 microseconds count as 1 second.
    const std::int64_t seconds = static_cast<std::int64_t>(FirstBaseTime() / 1000000) - kUtc8Seconds;
    // Readers take the first line after the header lines for the trigger
    // block's opening line, whatever it holds: without it they lose a frame.
    if (!plat::SecondsToLocal(seconds, &st) || st.wDayOfWeek > 6 || st.wMonth < 1 || st.wMonth > 12) {
        FX_TRACE("CExportForAsc::InsertHeader", "ASC Invalid Basetime:%" PRIu64 " FirstBaseTime:%" PRIu64 "\n",
                 BaseTime(), FirstBaseTime());
        return WriteText(handle, "Begin Triggerblock\r\n");  // the frame lines are written all the same
    }
    // The range checks above keep both table indexes in bounds. wDayOfWeek counts from 0 for
    // Sunday but wMonth from 1, hence the minus 1. A result reads Mon Jan 01 09:07:03 2024.
    std::string date = plat::Format("%s %s %02d %02d:%02d:%02d %04d", kDays[st.wDayOfWeek], kMonths[st.wMonth - 1],
                                    st.wDay, st.wHour, st.wMinute, st.wSecond, st.wYear);
    // The base hex line has to agree with RenderLine, which writes identifiers and data bytes in
    // hexadecimal.
    return WriteText(handle, "date " + date + "\r\nbase hex timestamps absolute\r\n// version 7.0.0\r\n" +
                                 "Begin Triggerblock " + date + "\r\n");
}

bool CExportForAsc::BeforeClose(int handle) {
    // A file that was never opened has no block to end, and that counts as success.
    if (!DTU_IsFileOpened(handle)) return true;
    return WriteText(handle, "End TriggerBlock\r\n");
}

const ExportRow kAscRow{kExportAsc, L".asc", kExportHandlePlain, MakeExporter<CExportForAsc>, {ReadFrameDiSample}};

}  // namespace framexport
