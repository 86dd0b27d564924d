#pragma once
// The renderer of one output slot: it holds the exporter's output records and
// turns them into the bytes of the output file in one pass per flush.
#include "recfiles/framexport/ExportFrame.h"
#include "recfiles/framexport/OutputWriter.h"

#include <cstdint>
#include <string>

namespace plat {
class WorkerPool;
}

namespace framexport {

class RunMemory;

// Takes a renderer's text as it is rendered, in order (IBuffer::RenderThrough).
class ITextSink {
public:
    // False when the text could not be taken: nothing more is given then.
    virtual bool Take(const TextSlices& text) = 0;

protected:
    ~ITextSink() = default;
};

class IBuffer {
public:
    virtual ~IBuffer() = default;

    virtual void SetCapacity(std::uint32_t records) { capacity_ = records; }
    // The renderer is one of `parts` that convert at once: it holds that
    // share of the records and text it would hold alone, where it can.
    virtual void ShareMemory(std::uint32_t parts) {}
    // Bytes produced by the last Render and not yet written.
    virtual std::uint32_t GetTextLength() const = 0;
    // Records held (or bytes, for renderers that CountsBytes).
    virtual std::uint32_t GetCount() const { return count_; }
    // False when full. The first record of a batch fixes the base time at the first record.
    virtual bool AddRecord(const void* record, std::uint32_t length) = 0;
    virtual bool IsFull() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const = 0;
    // The bytes to write, GetTextLength long; null when there is nothing.
    virtual const char* Render() = 0;
    // Render, but the text may stay in the slices it was rendered in
    // (GetTextLength bytes in all, in order), kept like Render's text.
    virtual const TextSlices& RenderSlices() {
        const char* text = Render();
        slices_.clear();
        if (text && GetTextLength() != 0) slices_.push_back({text, GetTextLength()});
        return slices_;
    }
    // What RenderSlices renders, given to `sink` as it is rendered, for a
    // writer that writes it at once: a renderer whose records are not all
    // rendered yet renders the rest a part at a time into a small area it
    // reuses, so that their text is never held whole. The Render is answered
    // (TextWritten) once the sink took its text. False when the sink refused
    // some: the rest is not rendered.
    virtual bool RenderThrough(ITextSink& sink) {
        const TextSlices& text = RenderSlices();
        const bool ok = GetTextLength() == 0 || sink.Take(text);
        TextWritten(RenderTag());
        return ok;
    }
    virtual void Reset() = 0;
    virtual void ResetTail() {}
    // Bytes to write just before an output file is closed.
    virtual const char* RenderTail() { return nullptr; }
    virtual std::uint32_t GetTailLength() const { return 0; }
    virtual void SetBaseTime(std::uint64_t micros) { baseTime_ = micros; }
    // A new source file begins: what was left open by the one before (a row
    // waiting for more frames) is dropped, as no frame of it will come.
    virtual void SourceBegins() {}
    // Rows completed by the last AddRecord.
    virtual std::uint32_t GetCompletedRows() const { return 1; }
    virtual void SetRelativeTime(bool on) { relativeTime_ = on; }
    virtual void AllocateText(std::uint32_t rows) {}
    // Copies held record `index`; false (out untouched) when there is none.
    virtual bool GetRecord(std::uint32_t index, void* out, std::uint32_t length) { return false; }
    virtual bool GetTailRecord(std::uint32_t index, void* out, std::uint32_t length) const { return false; }
    // True for renderers whose count is in bytes rather than records.
    virtual bool CountsBytes() const { return false; }
    // True when the text of a Render stays as it is through Reset and
    // AddRecord until the next Render: it may be written while the next batch
    // fills.
    virtual bool KeepsTextUntilNextRender() const { return false; }
    // True when it stays until TextWritten answers that Render, whatever is
    // rendered meanwhile: the text of several Renders may wait to be written,
    // also to several files. Every Render of such a renderer is answered by
    // one TextWritten with its tag.
    virtual bool KeepsTextUntilWritten() const { return false; }
    // The tag of the last Render, which its TextWritten names.
    virtual std::uint64_t RenderTag() const { return 0; }

    void SetTrigger(std::int32_t mode, std::uint32_t id, const std::string& text) {
        triggerMode_ = mode;
        triggerId_ = id;
        triggerText_ = text;
    }
    // Threads a renderer may spread its rendering over; null renders on the
    // calling thread only. The pool outlives the renderer.
    void SetRenderPool(plat::WorkerPool* pool) { renderPool_ = pool; }
    // Threads a renderer may render on while records are still added (null:
    // none): the run's one pool, which outlives the renderer. Only renderers
    // that say they render ahead are given it.
    virtual bool RendersAhead() const { return false; }
    virtual void SetAheadPool(plat::WorkerPool* pool) {}
    // A renderer that shows only what the user chose of the frames (the
    // selected signals): a frame it refuses carries nothing chosen, and is
    // not lost. Other renderers refuse nothing they are given room for.
    virtual bool SelectsFrames() const { return false; }
    // After the pool: the room it needs for every file (the text it renders
    // ahead, its tables) comes from the run's memory, which outlives the
    // renderer, and the text it renders ahead reserves there the most it holds.
    virtual void UseRunMemory(RunMemory* memory) {}
    // The output file the renderer's text goes to was closed: the next text
    // begins a new file.
    virtual void OutputClosed() {}
    // The text of the Render of that tag is written (or will not be); called
    // on the writing thread, or where the text was written.
    virtual void TextWritten(std::uint64_t tag) {}
    // Renderers that take a record as its source bytes, and make what they
    // need of it themselves (renderers of ExportFrames build the frame with
    // `build` where they render it); the bytes stay readable until
    // ReleaseSources. A source completes the rows GetCompletedRows tells. TakesSources is fixed once
    // the renderer is given to its slot. AddSource is false when full.
    virtual bool TakesSources() const { return false; }
    virtual bool AddSource(const std::uint8_t* source, bool v3, FrameBuild build, const FrameBasis& basis) {
        return false;
    }
    // A hand-over of sources begins: those of the hand-over before the last
    // one stay readable only until its end.
    virtual void BeginSources() {}
    // Every record taken as its source is rendered (`older`: those taken
    // before the BeginSources before the last): their bytes may go.
    virtual void ReleaseSources(bool older = false) {}

    std::uint64_t BaseTime() const { return baseTime_; }
    std::uint64_t FirstRecordBaseTime() const { return firstRecordBaseTime_; }
    std::uint32_t Capacity() const { return capacity_; }
    bool RelativeTime() const { return relativeTime_; }

protected:
    // Settings the threads that render read, beside the object's virtual
    // table: none of them changes while records are added.
    std::uint32_t capacity_ = 0;
    bool relativeTime_ = false;
    std::int32_t triggerMode_ = 0;
    std::uint32_t triggerId_ = 0;
    std::string triggerText_;
    std::uint64_t baseTime_ = 0;
    std::uint64_t firstRecordBaseTime_ = 0;
    plat::WorkerPool* renderPool_ = nullptr;
    TextSlices slices_;  // of RenderSlices
    // Written for every record: on a line of its own, so that adding records
    // does not take the lines above away from the threads that render.
    alignas(64) std::uint32_t count_ = 0;
};

}  // namespace framexport
