#pragma once
// Digital-input renderer: the exporter's own renderer keeps the converted
// records, this one renders them as "time<TAB>level" lines.
#include "recfiles/framexport/DiSample.h"
#include "recfiles/framexport/IBuffer.h"
#include "platform/RawArea.h"

#include <memory>
#include <vector>

namespace framexport {

class CDIBuffer : public IBuffer {
public:
    static constexpr std::uint32_t kTextArea = 4194304;

    // The records are read as the registration row of `exportType` says.
    CDIBuffer(std::unique_ptr<IBuffer> inner, std::uint32_t recordSize, int exportType);
    ~CDIBuffer() override;

    void SetCapacity(std::uint32_t records) override { inner_->SetCapacity(records); }
    std::uint32_t GetTextLength() const override { return textLength_; }
    bool AddRecord(const void* record, std::uint32_t length) override;
    bool IsFull() const override { return inner_->IsFull(); }
    bool IsEmpty() const override { return inner_->IsEmpty(); }
    bool PeekRecords(void* out, std::uint32_t length, std::uint32_t index) const override {
        return inner_->PeekRecords(out, length, index);
    }
    const char* Render() override;
    void Reset() override;
    void ResetTail() override { inner_->ResetTail(); }
    const char* RenderTail() override;
    // The length of the RenderTail text, once RenderTail has run.
    std::uint32_t GetTailLength() const override { return textLength_; }
    // Its text area then comes from the run and serves the next file's renderer.
    void UseRunMemory(RunMemory* memory) override { runMemory_ = memory; }

private:
    void RenderSample(const std::uint8_t* record);
    // The text area, taken when the first text is rendered.
    void TakeTextArea();

    std::unique_ptr<IBuffer> inner_;
    std::uint32_t recordSize_;
    DiReading reading_;
    plat::RawArea<char> text_;
    RunMemory* runMemory_ = nullptr;
    std::uint32_t textLength_ = 0;
};

}  // namespace framexport
