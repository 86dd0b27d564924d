#pragma once
// Type 9: trace files ".trc" of file version 1.3: a commented header, then one
// numbered line per frame with its offset in milliseconds.
#include "recfiles/framexport/TextExport.h"

namespace framexport {

extern const ExportRow kTrcRow;

// Days since 1899-12-30 of a local calendar time (the $STARTTIME value).
double TrcStartTimeDays(int year, int month, int day, int hour, int minute, int second);

class CTRCBuffer : public CTxtBuffer {
public:
    // Each new output file numbers its lines from 1.
    void ResetCounter() {
        counter_ = 1;
        restarts_ = false;
    }
    void Rendered() override;
    void OutputClosed() override { restarts_ = true; }

protected:
    void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) override;
    std::uint32_t FirstLineNumber() const override { return counter_; }
    // A file not yet open is opened, and its numbering restarted, before the
    // held lines are written.
    std::uint32_t ExpectedFirstLineNumber() const override { return restarts_ ? 1 : counter_; }

private:
    std::uint32_t counter_ = 1;
    bool restarts_ = true;  // no file open yet
};

class CExportForTRC : public CTextExport {
public:
    CExportForTRC() : CTextExport(kExportTrc) {}
    bool OpenOutputFile(const std::wstring& folder) override;
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool InsertHeader(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;
};

}  // namespace framexport
