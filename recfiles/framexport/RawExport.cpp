/*
 * Gives each slot of a fixed-size binary exporter the buffer that fits its kind, reads buffered
 * records back for their time, and copies project templates with their failures reported. Derived
 * classes supply the record layout through RecordOffset. A slot needs its buffer from
 * CreateChannelBuffer before a record's time can be asked for.
 */
#include "recfiles/framexport/RawExport.h"

#include "recfiles/framexport/DIBuffer.h"
#include "recfiles/framexport/GeneralBuffer.h"
#include "recfiles/framexport/ProjectFiles.h"
#include "recfiles/recstore/RecStore.h"

#include <cstring>
#include <memory>

namespace framexport {

void UsePlainHandle(CExport& exporter, int slot) {
    const int handle = DTU_Create(DTU_KIND_PLAIN);
    // When no handle could be created, the slot keeps the one it has.
    if (handle >= 0) exporter.SetHandle(handle, slot);
}

void CRawExport::CreateChannelBuffer(int slot, int kind, const FrameXportParams& params) {
    std::unique_ptr<IBuffer> buffer;
    if (kind == kKindDigitalInput) {
        buffer = std::make_unique<CDIBuffer>(std::make_unique<CGeneralBuffer>(RecordSize()), RecordSize(), ExportType());
        if (plainDigitalInputs_) UsePlainHandle(*this, slot);
    } else {
        buffer = std::make_unique<CGeneralBuffer>(RecordSize(), areaBytes_);
    }
    InstallBuffer(slot, kind, params, std::move(buffer));
}

void CRawExport::GetFirstRecordOffset(std::uint64_t* out, std::uint32_t index) {
    CChannelBuffer* channel = CurrentChannel();
    if (!channel || !channel->HasBuffer()) return;
    std::uint8_t record[sizeof(rec_)];
    // The record is copied into a local array of 192 bytes, so a larger record size is turned away
    // first. *out stays as the caller set it whenever nothing can be read.
    if (RecordSize() > sizeof(record) || !channel->Buffer()->PeekRecords(record, RecordSize(), index)) return;
    *out = RecordOffset(record, *channel->Buffer());
}

bool CRawExport::CopyProjectTemplate(const char* name, const std::wstring& target) {
    int error = 0;
    switch (CopyTemplate(name, target, &error)) {
    case TemplateCopy::Copied: return true;
    case TemplateCopy::Missing: return TemplateMissing(TemplatePath(name), error);
    case TemplateCopy::NotWritten: break;
    }
    return CannotCreate(target, error);
}

std::uint8_t* CRawExport::NewRecord(std::uint32_t size) {
    std::memset(rec_, 0, size < sizeof(rec_) ? size : sizeof(rec_));
    return rec_;
}

}  // namespace framexport
