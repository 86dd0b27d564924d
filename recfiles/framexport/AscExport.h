#pragma once
// Type 5: ASCII logs ".asc": a three-line header and one line per frame, time
// stamps in seconds from the start of the export.
#include "recfiles/framexport/CanFdLength.h"
#include "recfiles/framexport/ErrorCapture.h"
#include "recfiles/framexport/TextExport.h"

namespace framexport {

extern const ExportRow kAscRow;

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
    // Under a trigger by text, version-2 trigger points are refused.
    bool Admits(const SourceRecord& record) override;
    // Line times after the first base time; error frames carry their capture code.
    FrameBuild FrameBuildOf(bool v3) const override { return v3 ? &BuildVer3 : &BuildVer2; }
    // The header, then the opening line of the trigger block that holds the frames.
    bool InsertHeader(int handle) override;
    // The trigger block's closing line.
    bool BeforeClose(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;

private:
    static void BuildVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);
    static void BuildVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);
};

}  // namespace framexport
