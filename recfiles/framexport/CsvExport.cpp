/*
 * Turns each frame into one comma-separated line, and each digital-input sample into its time and
 * level. MakeRenderer picks the line renderer by the channel's kind. InsertHeader has to make the
 * same choice, so that the headings fit the lines below them.
 */
#include "recfiles/framexport/CsvExport.h"

#include <cstring>
#include <string>

namespace framexport {

void CCsvBuffer::RenderLine(ExportFrame& frame, std::uint32_t, TextOut& out) {
    PutFrameLine(frame, out, ',', 1, [&frame](char* p) {
        // "CAN,0," or "CANFD," and its BRS bit, by the FD and BRS flags without a branch.
        static constexpr char kKinds[3][8] = {{'C', 'A', 'N', ',', '0', ','}, {'C', 'A', 'N', 'F', 'D', ',', '0', ','},
                                              {'C', 'A', 'N', 'F', 'D', ',', '1', ','}};
        const unsigned fd = (frame.flags & kFrmFd) ? 1 : 0;
        const unsigned brs = (frame.flags & kFrmBrs) ? 1 : 0;
        // The index is 0 for a classic frame whatever its BRS flag, 1 for FD without BRS and 2 for
        // FD with it. All 8 bytes are copied, but the cursor moves only 6 for "CAN,0,", so the
        // text that follows overwrites the two padding zeros.
        std::memcpy(p, kKinds[fd + (fd & brs)], 8);
        return p + 6 + 2 * fd;
    });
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
