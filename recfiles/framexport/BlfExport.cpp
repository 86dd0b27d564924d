#include "recfiles/framexport/BlfExport.h"

#include "recfiles/framexport/CanFdLength.h"
#include "recfiles/framexport/ErrorCapture.h"
#include "recfiles/recstore/BlfFormat.h"
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/RecStore.h"

#include "platform/SystemTime.h"

#include <algorithm>
#include <cstring>

namespace framexport {

namespace blf = recstore::blf;
using recstore::PutLe16;
using recstore::PutLe32;
using recstore::PutLe64;

CExportForBLF::CExportForBLF() : CRawExport(kExportBlf, DTU_BLF_ELEMENT_SIZE) {
    plainDigitalInputs_ = true;
    // The writer copies each element's object into the container it packs as
    // soon as the elements are handed over: a quarter of a MiB of them are
    // still in the processor's cache then, where those of a 4 MiB area were
    // read back from memory.
    areaBytes_ = 256 * 1024;
    buildsInRoom_ = true;
}

std::uint8_t CExportForBLF::LinChecksum(std::uint8_t pid, const std::uint8_t* data, std::uint8_t length) {
    unsigned sum = pid == 0x3C || pid == 0x7D ? 0 : pid;
    for (std::uint8_t i = 0; i < length; ++i) {
        sum += data[i];
        if (sum > 255) sum -= 255;
    }
    return static_cast<std::uint8_t>(~sum);
}

bool CExportForBLF::AcceptRecord(const SourceRecord& record, std::uint32_t) {
    return record.v3 || record.Kind() != kKindDigitalInput || Refuse(kDropDigitalInput);
}

template <std::uint32_t kSize>
std::uint8_t* CExportForBLF::Header(std::uint32_t type, std::uint64_t nanos, std::uint8_t tag) {
    // Only the object and its tag reach the writer: the bytes between them
    // are left as they are.
    static_assert(kSize <= DTU_BLF_OBJECT_MAX);
    std::uint8_t* p = Work();
    std::memset(p, 0, kSize);
    std::memcpy(p, blf::kObjectSignature, 4);
    PutLe16(p + 4, blf::kObjectHeaderV1Size);
    PutLe16(p + 6, blf::kObjectHeaderVersion1);
    PutLe32(p + 8, kSize);
    PutLe32(p + 12, type);
    PutLe32(p + 16, blf::kTimeOneNanos);
    PutLe64(p + 24, nanos);
    p[DTU_BLF_TAG_OFFSET] = tag;
    return p;
}

void CExportForBLF::BuildLin(const SourceRecord& record, std::uint64_t nanos) {
    std::uint8_t* const rec = Header<blf::kSizeLinMessage2>(blf::kObjLinMessage2, nanos, DTU_BLF_TAG_LIN);
    const std::uint8_t length = std::min<std::uint8_t>(record.length, 8);
    const std::uint8_t pid = static_cast<std::uint8_t>(record.id);
    PutLe16(rec + 44, 1);
    rec[69] = pid;
    rec[70] = length;
    std::memcpy(rec + 144, record.data, length);
    rec[152] = LinChecksum(pid, record.data, length);
}

void CExportForBLF::BuildCan(const SourceRecord& record, std::uint32_t id, bool extended, bool remote,
                             std::uint64_t nanos) {
    std::uint8_t* const rec = Header<blf::kSizeCanMessage>(blf::kObjCanMessage, nanos, DTU_BLF_TAG_CAN);
    PutLe16(rec + 32, static_cast<std::uint16_t>(record.channel + 1));
    rec[34] = remote ? blf::kCanRemote : 0;
    rec[35] = record.length;
    // The kind bits stay: a digital-input sample keeps its mark for the text renderer.
    PutLe32(rec + 36, (id & 0x7FFFFFFFu) | (extended ? blf::kIdExtended : 0));
    std::memcpy(rec + 40, record.data, 8);
}

void CExportForBLF::BuildError(const SourceRecord& record, bool extended, std::uint64_t nanos) {
    std::uint8_t* const rec = Header<blf::kSizeCanErrorExt>(blf::kObjCanErrorExt, nanos, DTU_BLF_TAG_CAN_ERROR);
    const std::uint8_t length = std::min<std::uint8_t>(record.length, 8);
    PutLe16(rec + 32, static_cast<std::uint16_t>(record.channel + 1));
    // The error capture code the controller's two bytes give, as ASC writes it.
    rec[40] = ErrorCaptureCode(length > 0 ? record.data[0] : 0, length > 1 ? record.data[1] : 0);
    rec[42] = length;
    PutLe32(rec + 48, (record.id & 0x1FFFFFFFu) | (extended ? blf::kIdExtended : 0));
    std::memcpy(rec + 56, record.data, length);
}

bool CExportForBLF::ConvertVer3Record(const SourceRecord& record, OutputRecord* out) {
    const std::uint64_t nanos = Offset(record) * 1000;
    if (record.Kind() == kKindCan && record.IsErrorFrame()) {
        // Never a message of identifier 0: readers take the object for an error frame.
        BuildError(record, record.flags & kV3Extended, nanos);
    } else if (record.Kind() == kKindLin) {
        // A LIN record is a LIN object, as from a version-2 file.
        BuildLin(record, nanos);
    } else if (record.flags & kV3Fd) {
        std::uint8_t* const rec = Header<blf::kSizeCanFdMessage64>(blf::kObjCanFdMessage64, nanos, DTU_BLF_TAG_CANFD);
        const bool remote = record.flags & kV3Remote;
        rec[32] = static_cast<std::uint8_t>(record.channel + 1);
        rec[33] = CanFdDlcCode(record.length);
        rec[34] = remote ? 0 : record.length;
        PutLe32(rec + 36, (record.id & 0x1FFFFFFFu) | (record.flags & kV3Extended ? blf::kIdExtended : 0));
        std::uint32_t flags = blf::kCanFdEdl;
        if (record.flags & kV3Brs) flags |= blf::kCanFdBrs;
        if (record.flags & kV3Esi) flags |= blf::kCanFdEsi;
        if (remote) flags |= blf::kCanFdRemote;
        PutLe32(rec + 44, flags);
        if (!remote) std::memcpy(rec + blf::kCanFdDataOffset, record.data, 64);
    } else {
        BuildCan(record, record.id, record.flags & kV3Extended, record.flags & kV3Remote, nanos);
    }
    *out = Built();
    return true;
}

bool CExportForBLF::ConvertVer2Record(const SourceRecord& record, OutputRecord* out) {
    // LIN records take the time rule of CAN records: same unit, same origin.
    const std::uint64_t nanos = Offset(record) * 1000;
    if (record.Kind() == kKindLin) {
        BuildLin(record, nanos);
    } else if (record.IsErrorFrame()) {
        BuildError(record, record.flags & kV2Extended, nanos);
    } else {
        BuildCan(record, record.id & 0x1FFFFFFFu, record.flags & kV2Extended, record.flags & kV2Remote, nanos);
    }
    *out = Built();
    return true;
}

std::uint64_t CExportForBLF::RecordOffset(const std::uint8_t* record, const IBuffer& buffer) const {
    return recstore::GetLe64(record + 24) / 1000;
}

bool CExportForBLF::OpenOutputFile(const std::wstring& folder) {
    const bool input = CurrentIsDigitalInput();
    if (!OpenChannelFile(folder, input ? L".txt" : kBlfRow.extension)) return false;
    if (!input) {
        DTU_SetParam(CurrentHandle(), DTU_PARAM_APPLICATION, nullptr);
        DTU_SetParam(CurrentHandle(), DTU_PARAM_WRITE_OPTIONS, nullptr);
        LendWorkers(CurrentHandle());
    }
    return true;
}

bool CExportForBLF::BeforeClose(int handle) {
    if (!DTU_IsFileOpened(handle)) return true;
    SYSTEMTIME st;
    if (!plat::SecondsToLocal(static_cast<std::int64_t>(FirstBaseTime() / 1000000) - kUtc8Seconds, &st)) return true;
    st.wMilliseconds = 0;
    st.wDayOfWeek = 0;
    DTU_SetParam(handle, DTU_PARAM_START_TIME, &st);
    return true;
}

namespace {

// The identifier word at 36; the object's time stamp in nanoseconds at 24.
bool ReadBlfDiSample(const std::uint8_t* record, std::uint32_t size, DiSample* out) {
    if (size < 40) return false;
    out->word = LoadLe32(record + 36);
    out->time = LoadLe64(record + 24) / 1000;
    return true;
}

}  // namespace

const ExportRow kBlfRow{kExportBlf, L".blf", kExportHandleBlf, MakeExporter<CExportForBLF>, {ReadBlfDiSample}};

}  // namespace framexport
