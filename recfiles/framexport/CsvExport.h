#pragma once
// Type 7: every frame as one comma-separated line, ".csv".
#include "recfiles/framexport/TextExport.h"

namespace framexport {

extern const ExportRow kCsvRow;

class CCsvBuffer : public CTxtBuffer {
protected:
    void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) override;
};

// Digital-input channels: time and input level.
class CCsvBufferForDI : public CCsvBuffer {
protected:
    void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) override;
};

class CExportForCsv : public CTextExport {
public:
    CExportForCsv() : CTextExport(kExportCsv) {}
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kCsvRow.extension); }
    bool InsertHeader(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;
};

}  // namespace framexport
