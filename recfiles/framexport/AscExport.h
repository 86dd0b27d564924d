#pragma once
// Type 5: ASCII logs ".asc": a three-line header and one line per frame, time
// stamps in seconds from the start of the export.
#include "recfiles/framexport/CanFdLength.h"
#include "recfiles/framexport/TextExport.h"

namespace framexport {

extern const ExportRow kAscRow;

// Error capture code of an error frame from its first two data bytes.
std::uint8_t AscErrorCode(std::uint8_t byte0, std::uint8_t byte1);

class CASCBuffer : public CTxtBuffer {
public:
    explicit CASCBuffer(int channelKind) : channelKind_(channelKind) {}

protected:
    bool RendersText() const override;
    void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) override;

private:
    int channelKind_;  // 0 CAN, 1 digital input, 2 LIN
};

class CExportForAsc : public CTextExport {
public:
    CExportForAsc() : CTextExport(kExportAsc) {}
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kAscRow.extension); }
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    // The header, then the opening line of the trigger block that holds the frames.
    bool InsertHeader(int handle) override;
    // The trigger block's closing line.
    bool BeforeClose(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;
};

}  // namespace framexport
