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
    void OutputClosed() override {
        restarts_ = true;
        CTxtBuffer::OutputClosed();
    }

protected:
    void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out) override;
    std::uint32_t FirstLineNumber() const override { return counter_; }
    // The held lines are written into the file open now, which stays open
    // until they are (a file is closed only once the lines it holds are
    // written); when none is open, into one opened, and its numbering
    // restarted, before they are.
    std::uint32_t ExpectedFirstLineNumber() const override { return restarts_ ? 1 : counter_; }

private:
    std::uint32_t counter_ = 1;
    bool restarts_ = true;  // no file open yet
};

class CExportForTRC : public CTextExport {
public:
    CExportForTRC() : CTextExport(kExportTrc) {}
    bool OpenOutputFile(const std::wstring& folder) override;
    // Under a trigger by text, records marked by bit 31 of their identifier are refused.
    bool Admits(const SourceRecord& record) override;
    // The TXT frames, version-3 trigger points as plain frames.
    FrameBuild FrameBuildOf(bool v3) const override { return v3 ? &BuildVer3 : &BuildVer2; }
    bool InsertHeader(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;

private:
    static void BuildVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);
    static void BuildVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);
};

}  // namespace framexport
