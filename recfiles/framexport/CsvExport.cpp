#include "recfiles/framexport/CsvExport.h"

#include <bit>
#include <cstring>
#include <string>

namespace framexport {

namespace {

// The longest part of a frame line between its channel and its data bytes.
constexpr std::size_t kCsvMiddleRoom = 64;

// That part written straight into room known to hold it: most of a line's
// cost was in the calls and the cursor kept in memory between them.
char* PutCsvMiddle(char* p, const ExportFrame& frame) {
    static const char kUpper[] = "0123456789ABCDEF";
    *p++ = '0';
    *p++ = 'x';
    const std::uint32_t ident = frame.Ident();
    const int nibbles = ident == 0 ? 1 : (35 - std::countl_zero(ident)) / 4;
    for (int k = nibbles - 1; k >= 0; --k) *p++ = kUpper[(ident >> (4 * k)) & 0xF];
    *p++ = ',';
    const bool fd = frame.flags & kFrmFd;
    if (fd) {
        std::memcpy(p, "CANFD,", 6);
        p += 6;
    } else {
        std::memcpy(p, "CAN,", 4);
        p += 4;
    }
    *p++ = fd && (frame.flags & kFrmBrs) ? '1' : '0';
    *p++ = ',';
    if (frame.flags & kFrmError) {
        std::memcpy(p, "Err", 3);
        p += 3;
    } else {
        *p++ = 'R';
        *p++ = 'x';
        *p++ = frame.flags & kFrmRemote ? 'r' : 'd';
        if (frame.flags & kFrmExtended) *p++ = 'X';
    }
    *p++ = ',';
    const unsigned length = frame.length;
    if (length >= 100) *p++ = static_cast<char>('0' + length / 100);
    if (length >= 10) *p++ = static_cast<char>('0' + length / 10 % 10);
    *p++ = static_cast<char>('0' + length % 10);
    *p++ = ',';
    return p;
}

}  // namespace

void CCsvBuffer::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    if (!PutLineStart(frame, out, ',')) return;
    if (out.Room() >= kCsvMiddleRoom) {
        char* from = out.Cursor();
        out.Rewind(out.Size() + static_cast<std::size_t>(PutCsvMiddle(from, frame) - from));
    } else {
        // Less room than the renderers keep: the bounded put cuts the line.
        char middle[kCsvMiddleRoom];
        out.Put(std::string_view(middle, static_cast<std::size_t>(PutCsvMiddle(middle, frame) - middle)));
    }
    if (frame.flags & kFrmRemote) out.Char(',');
    else out.HexBytes(frame.data, frame.length, ',', false);
    out.Put("\r\n");
}

void CCsvBufferForDI::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    if (relativeTime_) PutRelativeMillis(out, frame.offset);
    else PutAbsoluteTime(out, frame.base + frame.offset);
    if (frame.id & 0x20000000) {
        out.Char(',');
        out.Dec(frame.id & 1);
        out.Put("\r\n");
    }
}

std::unique_ptr<IBuffer> CExportForCsv::MakeRenderer(int kind) {
    if (kind == kKindDigitalInput) return std::make_unique<CCsvBufferForDI>();
    return std::make_unique<CCsvBuffer>();
}

bool CExportForCsv::InsertHeader(int handle) {
    const bool relative = Params().relativeTime != 0;
    if (CurrentIsDigitalInput()) return WriteText(handle, relative ? "Time(ms),DI\r\n" : "Time,DI\r\n");
    std::string header = relative ? "Time(ms),CAN_CHNL,ID,CAN(FD),BRS,Type,DLC," : "Time,CAN_CHNL,ID,CAN(FD),BRS,Type,DLC,";
    const int columns = DataColumns();
    for (int i = 0; i < columns; ++i) header += "Data" + std::to_string(i) + ",";
    header += "\r\n";
    return WriteText(handle, header);
}

const ExportRow kCsvRow{kExportCsv, L".csv", kExportHandlePlain, MakeExporter<CExportForCsv>};

}  // namespace framexport
