#pragma once
// Base of the exporters that write fixed-size binary records (BLF, RECVIX,
// SCOPIX, PROVIX): every slot collects the records raw in a CGeneralBuffer;
// digital-input slots render theirs as text through a CDIBuffer.
#include "recfiles/framexport/Export.h"
#include "recfiles/framexport/GeneralBuffer.h"

#include <cstdint>
#include <string>

namespace framexport {

class CRawExport : public CExport {
public:
    CRawExport(int exportType, std::uint32_t recordSize) : CExport(exportType, recordSize) {}

    void CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) override;
    void GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) override;

protected:
    // Microseconds of an output record after the renderer's base time at its first record.
    virtual std::uint64_t RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const = 0;
    // Trigger records (identifier bit 31) are left out when the trigger is given by text.
    bool DroppedTrigger(const SourceRecord& record) const {
        return (record.id & 0x80000000u) && Params().triggerMode != 0;
    }
    // Copies the project template `name` to `target` (RECVIX, SCOPIX); a
    // template that is missing or a copy that fails is named. False then.
    bool CopyProjectTemplate(const char* name, const std::wstring& target);
    // Cleared output record of `size` bytes in the work area.
    std::uint8_t* NewRecord(std::uint32_t size);
    // The work area a record is built in: the slot's Room where there is
    // one, else the exporter's own.
    std::uint8_t* Work() { return Room() ? Room() : rec_; }
    // The record built in the work area, RecordSize() bytes.
    OutputRecord Built() { return OutputRecord(Work(), RecordSize()); }

    // The handles of writer kinds (BLF, MAT) take no text: with this set, the
    // digital-input slots write through a plain file handle instead.
    bool plainDigitalInputs_ = false;
    // The bytes of records a slot's renderer collects before they are written.
    std::uint32_t areaBytes_ = CGeneralBuffer::kAreaBytes;
    std::uint8_t rec_[192] = {};
};

// Digital-input text written through a writer-kind handle would be taken for
// that writer's objects: the slot gets a plain file handle instead.
void UsePlainHandle(CExport& exporter, int slot);

}  // namespace framexport
