#pragma once
// What the text exporters share: the ExportFrame conversions of both record
// versions, the text renderer base CTxtBuffer and the exporter base CTextExport.
#include "recfiles/framexport/Export.h"
#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/framexport/IBuffer.h"
#include "recfiles/framexport/AheadPieces.h"
#include "platform/RawArea.h"
#include "recfiles/framexport/SlicedText.h"
#include "recfiles/framexport/TextOut.h"

#include <atomic>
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
// Given the run's pool it renders ahead: every piece of kPiece records goes to
// the pool as soon as it is complete, and Render then only collects the
// pieces' text. Records may come as their sources, which the workers build
// into frames where it renders them: nothing is copied while they are placed.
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
    // Records of a piece rendered ahead.
    static constexpr std::uint32_t kPiece = 2048;
    // Text rendered at a time where it is written as it is rendered.
    static constexpr std::size_t kPart = std::size_t{32} << 10;

    CTxtBuffer();
    ~CTxtBuffer() override;
    void SetCapacity(std::uint32_t records) override;
    void ShareMemory(std::uint32_t parts) override;
    std::uint32_t GetTextLength() const override { return textLength_; }
    bool AddRecord(const void* record, std::uint32_t length) override;
    bool IsFull() const override { return count_ >= capacity_; }
    bool IsEmpty() const override { return count_ == 0; }
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override;
    // The text joined in one area.
    const char* Render() final;
    // The text left in the slices it was rendered in: nothing is joined.
    const TextSlices& RenderSlices() final;
    // The records not posted as a piece yet are rendered here, kPart bytes
    // at a time: their sources stay until the renderer's text is written.
    bool RenderThrough(ITextSink& sink) final;
    void Reset() override;
    bool GetRecord(std::uint32_t index, void* out, std::uint32_t length) override;
    bool KeepsTextUntilNextRender() const override { return true; }
    bool KeepsTextUntilWritten() const override { return Ahead(); }
    bool RendersAhead() const override { return RendersText(); }
    void SetAheadPool(plat::WorkerPool* pool) override;
    void UseRunMemory(RunMemory* memory) override;
    std::uint64_t RenderTag() const override { return ahead_.LastTag(); }
    void TextWritten(std::uint64_t tag) override;
    // Its text blocks go back to the run's shelf as they are written.
    void OutputClosed() override;
    bool TakesSources() const override { return Ahead(); }
    bool AddSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis) override;
    void BeginSources() override;
    void ReleaseSources(bool older = false) override;

protected:
    // False when this renderer writes no text of its own.
    virtual bool RendersText() const { return true; }
    // After each Render of held records.
    virtual void Rendered() {}
    // One line per frame; the tab-separated TXT line by default. `line` is
    // the line's number: FirstLineNumber at the Render plus its place in the
    // batch. Lines of one Render may be rendered at the same time on several
    // threads, and ahead of the Render: a line depends on its frame, its
    // number and settings fixed before its frame was added only.
    virtual void RenderLine(ExportFrame& frame, std::uint32_t line, TextOut& out);
    // The number of the first line of the batch, as it stands at Render.
    virtual std::uint32_t FirstLineNumber() const { return 0; }
    // The number it will have at the next Render, for rendering ahead.
    virtual std::uint32_t ExpectedFirstLineNumber() const { return FirstLineNumber(); }
    // A trigger point under a trigger by CAN identifier shows that identifier.
    void ApplyTriggerId(ExportFrame& frame) const;
    // The whole line of a trigger point under a trigger text (time, channel,
    // the text); false, writing nothing, for any other frame.
    bool PutTriggerText(const ExportFrame& frame, TextOut& out, char separator) const;
    // Time and channel of the TXT and CSV lines, each followed by `separator`.
    char* PutLineStart(char* p, const ExportFrame& frame, char separator) const;
    // Type, length and data of the TXT and CSV lines, then the line end.
    static char* PutLineEnd(char* p, const ExportFrame& frame, char separator);
    // A TXT or CSV frame line: time, channel, "0x" and the identifier in at
    // least `idDigits` digits, what `middle` (char* -> char*) writes, then
    // type, length and data; or the line of a trigger text.
    template <class Middle>
    void PutFrameLine(ExportFrame& frame, TextOut& out, char separator, int idDigits, Middle middle) const {
        ApplyTriggerId(frame);
        if (PutTriggerText(frame, out, separator)) return;
        PutLine(out, [&](char* p) {
            p = PutLineStart(p, frame, separator);
            p[0] = '0';
            p[1] = 'x';
            p = linetext::HexUpper(p + 2, frame.Ident(), idDigits);
            *p++ = separator;
            return PutLineEnd(middle(p), frame, separator);
        });
    }

    // The longest line, or part of one, a renderer writes through PutLine.
    static constexpr std::size_t kLongestLine = 256;
    // A line that `write` (char* -> char*, at most kLongestLine bytes and
    // linetext::kLineSlack past them) writes at a place: straight into the
    // area where it has room for that, else through the bounded put, which
    // cuts it where the area ends.
    template <class Write>
    static void PutLine(TextOut& out, Write write) {
        constexpr std::size_t kRoom = kLongestLine + linetext::kLineSlack;
        if (out.Room() >= kRoom) {
            char* from = out.Cursor();
            out.Rewind(out.Size() + static_cast<std::size_t>(write(from) - from));
            return;
        }
        char line[kRoom];
        out.Put(std::string_view(line, static_cast<std::size_t>(write(line) - line)));
    }

private:
    // A piece rendered ahead: records [first, first + count) of the batch,
    // either frames of the store or sources built as `build` says.
    struct LineSpec {
        std::uint32_t first = 0, count = 0;
        std::uint32_t number = 0;  // the number of its first line
        bool sources = false;
        bool v3 = false;
        const std::uint8_t* const* entries = nullptr;  // its sources
        const ExportFrame* frames = nullptr;           // or its frames
        FrameBuild build = nullptr;
        FrameBasis basis;
    };

    bool Ahead() const { return ahead_.On(); }
    std::size_t RenderRange(std::size_t first, std::size_t last, std::uint32_t firstNumber, plat::RawArea<char>& area);
    // Renders the held records; with `pieces` they keep the text in slices.
    const char* RenderText(TextSlices* pieces);
    // The piece being filled takes records of this kind; one of another kind
    // is posted first.
    void OpenPiece(bool sources, bool v3, FrameBuild build, const FrameBasis& basis);
    // The records not yet posted, as a piece whose first line is numbered
    // `firstNumber` plus its place in the batch.
    void DescribeOpen(LineSpec& spec, std::uint32_t firstNumber) const;
    // Posts the records not yet posted as a piece.
    void PostOpen();
    friend class AheadPieces<CTxtBuffer, LineSpec>;
    std::size_t RenderPiece(LineSpec& spec, BlockText& text);
    // Collects the pieces rendered ahead (rendering the rest) into slices_.
    void CollectPieces();
    // Collects the pieces posted into slices_: the bytes.
    std::uint64_t CollectPosted();
    // The frame of record `k` of the piece `spec` describes.
    static void FrameOf(const LineSpec& spec, std::uint32_t k, ExportFrame& frame);
    // Room for the sources of the batch's records up to its capacity: from
    // the run, when it has one, as one table kept for the next file's renderer.
    void GrowEntries();
    void LetEntriesGo();
    // The same for the records' frames, when they come as frames.
    void GrowStore();
    void LetStoreGo();
    // Forgets the pieces posted; what they rendered is dropped.
    void SettlePieces();

    plat::RawArea<ExportFrame> store_;
    plat::RawArea<char> text_;
    SlicedText sliced_;
    std::uint32_t textLength_ = 0;

    AheadPieces<CTxtBuffer, LineSpec> ahead_{*this};
    // The run's, which outlives the renderer: its tables of sources.
    RunMemory* runMemory_ = nullptr;
    plat::RawArea<const std::uint8_t*> entries_;  // the sources of the batch's records, when rendering ahead
    ExportFrame first_;                     // the batch's first record, when rendering ahead
    // The pieces that hold sources of the hand-overs before the current one,
    // and before the one before it.
    std::uint32_t older_ = 0, olderStill_ = 0;
    std::uint32_t open_ = 0;   // the first record of the piece being filled
    bool openSources_ = false;
    bool openV3_ = false;
    FrameBuild openBuild_ = nullptr;
    FrameBasis openBasis_;
};

class CTextExport : public CExport {
public:
    explicit CTextExport(int exportType) : CExport(exportType, sizeof(ExportFrame)) {}

    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;
    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    // Set by the first version-3 frame with more than 8 data bytes, never cleared.
    bool WideData() const { return wideData_; }
    // The frame of a record is Admits, then the build of FrameBuildOf.
    bool ConvertVer3Record(const SourceRecord& record, OutputRecord* out) final;
    bool ConvertVer2Record(const SourceRecord& record, OutputRecord* out) final;
    // The TXT frames: times after the exporter's time origin.
    FrameBuild FrameBuildOf(bool v3) const override { return v3 ? &BuildTxtVer3 : &BuildTxtVer2; }
    // Notes a version-3 frame of wide data.
    bool Admits(const SourceRecord& record) override;
    bool KeepsForLaterFiles() const override { return wideData_; }
    bool WroteWithoutKept() const override { return narrowHeader_; }
    void TakeKept() override { wideData_ = true; }

protected:
    virtual std::unique_ptr<IBuffer> MakeRenderer(int kind) = 0;
    bool WriteText(int handle, std::string_view text) {
        return WriteFileEx(handle, text.data(), static_cast<std::uint32_t>(text.size()));
    }
    static void BuildTxtVer3(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);
    static void BuildTxtVer2(const SourceRecord& record, const FrameBasis& basis, ExportFrame& frame);

    // The data columns of a header: 64 once wide data came, else 8.
    int DataColumns() {
        if (!wideData_) narrowHeader_ = true;
        return wideData_ ? 64 : 8;
    }

    ExportFrame frm_;
    bool wideData_ = false;
    bool narrowHeader_ = false;  // a header was written with 8 data columns
};

// Type 4: tab-separated ".txt".
class CExportForTxt : public CTextExport {
public:
    CExportForTxt() : CTextExport(kExportTxt) {}
    bool OpenOutputFile(const std::wstring& folder) override { return OpenChannelFile(folder, kTxtRow.extension); }
    bool InsertHeader(int handle) override;

protected:
    std::unique_ptr<IBuffer> MakeRenderer(int kind) override;
};

}  // namespace framexport
