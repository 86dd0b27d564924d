#pragma once
// What the text exporters share: the ExportFrame conversions of both record
// versions, the text renderer base CTxtBuffer and the exporter base CTextExport.
#include "recfiles/framexport/Export.h"
#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/framexport/IBuffer.h"
#include "recfiles/framexport/RawArea.h"
#include "recfiles/framexport/SlicedText.h"
#include "recfiles/framexport/TextOut.h"

#include <memory>
#include <vector>

namespace framexport {

extern const ExportRow kTxtRow;

// Flags, identifier, length and data of a source record (all 64 bytes for
// version 3, 8 for version 2). Base, offset and kind are the exporter's.
void FillFromVer3(const SourceRecord& record, ExportFrame& frame);
void FillFromVer2(const SourceRecord& record, ExportFrame& frame);

// The digital-input sample of an ExportFrame (TXT, ASC and TRC records).
bool ReadFrameDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out);

// Keeps up to 50,000 ExportFrames and renders one text line per frame. Its
// areas grow with what it holds and are kept from batch to batch: a small
// output never pays for a full batch's room, a large one allocates once.
class CTxtBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kDefaultCapacity = 50000;
    // Room for the first records held; the store doubles from there.
    static constexpr std::uint32_t kFirstRoom = 1024;
    // Text room per record held when a Render starts: most lines are shorter,
    // and a longer run grows the area.
    static constexpr std::uint32_t kTextPerRecord = 128;
    // Lines per slice when rendering spreads over threads.
    static constexpr std::uint32_t kMinSlice = 1024;

    CTxtBuffer();
    void SetCapacity(std::uint32_t records) override;
    std::uint32_t GetTextLength() const override { return textLength_; }
    bool AddRecord(const void* record, std::uint32_t length) override;
    bool IsFull() const override { return count_ >= capacity_; }
    bool IsEmpty() const override { return count_ == 0; }
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    // The text joined in one area.
    const char* Render() final;
    // The text left in the slices it was rendered in: nothing is joined.
    const TextSlices& RenderSlices() final;
    void Reset() override { count_ = 0; }
    bool GetRecord(std::uint32_t index, void* out, std::uint32_t length) override;
    bool KeepsTextUntilNextRender() const override { return true; }

protected:
    // False when this renderer writes no text of its own.
    virtual bool RendersText() const { return true; }
    // After each Render of held records.
    virtual void Rendered() {}
    // One line per frame; the tab-separated TXT line by default. `line`
    // counts the lines of this Render from 0. Lines of one Render may be
    // rendered at the same time on several threads: a line depends on its
    // frame, its position and settings fixed before the Render only.
    virtual void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out);
    void PutTime(const ExportFrame& frame, TextOut& out, char separator) const;
    // A trigger point under a trigger by CAN identifier shows that identifier.
    void ApplyTriggerId(ExportFrame& frame) const;
    // Time and channel; false when the frame became a trigger-text line (written whole).
    bool PutLineStart(ExportFrame& frame, TextOut& out, char separator) const;
    // Type, length and data of the TXT and CSV lines, then the line end.
    void PutLineEnd(const ExportFrame& frame, TextOut& out, char separator) const;

private:
    std::size_t RenderRange(std::size_t first, std::size_t last, RawArea<char>& area);
    // Renders the held records; with `pieces` they keep the text in slices.
    const char* RenderText(TextSlices* pieces);

    RawArea<ExportFrame> store_;
    RawArea<char> text_;
    SlicedText sliced_;
    std::uint32_t textLength_ = 0;
};

class CTextExport : public CExport {
public:
    explicit CTextExport(int exportType) : CExport(exportType, sizeof(ExportFrame)) {}

    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    // Set by the first version-3 frame with more than 8 data bytes, never cleared.
    bool WideData() const { return wideData_; }

protected:
    virtual std::unique_ptr<IBuffer> MakeRenderer(int kind) = 0;
    bool WriteText(int handle, std::string_view text) {
        return WriteFileEx(handle, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    // The TXT conversions: base is the exporter's time origin.
    void ConvertTxtVer3(const SourceRecord& record);
    void ConvertTxtVer2(const SourceRecord& record);

    ExportFrame frm_;
    bool wideData_ = false;
};

// Type 4: tab-separated ".txt".
class CExportForTxt : public CTextExport {
public:
    CExportForTxt() : CTextExport(kExportTxt) {}
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kTxtRow.extension); }
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) override;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) override;
    bool InsertHeader(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;
};

}  // namespace framexport
