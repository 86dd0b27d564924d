// The exported DTU_ functions over the process-wide handle table.
#include "recfiles/recstore/FileManager.h"
#include "recfiles/recstore/RecLog.h"

#include <array>
#include <memory>
#include <mutex>

namespace recstore {
namespace {

// Maps the small integer handles of a C interface to reference-counted file managers. Create puts
// a manager in the first empty slot and returns its index, Open then works on that manager, and
// Release empties the slot. The other calls copy the slot's pointer under the mutex, drop the
// lock, and forward to the file object through that copy, so work on one file does not hold up
// calls on another. A handle that leads to no file object gives a fixed fallback value, and calls
// with a try block turn exceptions into their failure value so that none reaches a C caller.
std::mutex g_tableMutex;
// Shared: each call holds its manager for as long as it runs, so that a
// release on another thread cannot free a file object in use.
std::array<std::shared_ptr<FileManager>, DTU_MAX_HANDLES> g_table;

// Returns a copy of the slot's pointer, which raises the reference count before the lock is
// dropped. The mutex guards the slots only, not what the file object does afterwards.
std::shared_ptr<FileManager> Manager(int handle) {
    // The range check also catches the -1 of a failed DTU_Create, so passing that on acts like an
    // empty slot.
    if (handle < 0 || handle >= DTU_MAX_HANDLES) return nullptr;
    std::lock_guard lock(g_tableMutex);
    return g_table[static_cast<std::size_t>(handle)];
}

// The handle's file object, held for the length of one call.
class Held {
public:
    explicit Held(int handle) : manager_(Manager(handle)) {}
    FileManager* manager() const { return manager_.get(); }
    // Null both for an empty slot and for a manager that has no file object, so callers need one
    // check for the two cases.
    IFile* file() const { return manager_ ? manager_->file() : nullptr; }

private:
    std::shared_ptr<FileManager> manager_;
};

}  // namespace
}  // namespace recstore

using recstore::Held;
using recstore::IFile;

extern "C" {

// Takes the lowest empty slot, so handle numbers come back: with 0, 1 and 2 in use and 1 released,
// the next call returns 1.
int DTU_Create(uint32_t kind) {
    try {
        std::lock_guard lock(recstore::g_tableMutex);
        for (std::size_t i = 0; i < recstore::g_table.size(); ++i) {
            if (!recstore::g_table[i]) {
                // Only the low byte of kind counts: 0x102 creates the same manager as 0x02. If
                // construction throws, the slot stays empty.
                recstore::g_table[i] = std::make_shared<recstore::FileManager>(static_cast<std::uint8_t>(kind & 0xFF));
                return static_cast<int>(i);
            }
        }
    } catch (...) {
    }
    // Reached both when the table is full and when creation threw.
    RS_TRACE("DTU_Create", "Invalid file handle!\n");
    return -1;
}

void DTU_Release(int handle) {
    if (handle < 0 || handle >= DTU_MAX_HANDLES) return;
    // Declared outside the locked block so that it outlives the lock guard.
    std::shared_ptr<recstore::FileManager> gone;
    {
        std::lock_guard lock(recstore::g_tableMutex);
        // Moving out leaves the slot null, which is what marks it free for DTU_Create; a second
        // release finds null and does nothing.
        gone = std::move(recstore::g_table[static_cast<std::size_t>(handle)]);
    }
    // Destroying the file object closes it (and writes a BLF header) outside the
    // lock, here or at the end of a call that still holds it.
}

bool DTU_Open(int handle, const DTU_OpenParams* params) {
    Held held(handle);
    // Checks the manager rather than the file object, since opening goes through the manager.
    if (!held.manager()) return false;
    try {
        return held.manager()->Open(params);
    } catch (...) {
        return false;
    }
}

bool DTU_Close(int handle) {
    Held held(handle);
    IFile* file = held.file();
    // With no file object there is nothing to close, which counts as success. The slot keeps its
    // manager until DTU_Release.
    return file ? file->Close() : true;
}

uint8_t DTU_IsFileOpened(int handle) {
    Held held(handle);
    IFile* file = held.file();
    return file && file->IsOpened() ? 1 : 0;
}

uint8_t DTU_GetDataType(int handle) {
    Held held(handle);
    IFile* file = held.file();
    // 0 also stands for a handle without a file object.
    return file ? file->GetDataType() : 0;
}

uint32_t DTU_GetFileSize(int handle) {
    Held held(handle);
    IFile* file = held.file();
    return file ? file->GetFileSize() : 0;
}

const char* DTU_GetFilePath(int handle) {
    Held held(handle);
    IFile* file = held.file();
    return file ? file->GetFilePath() : nullptr;
}

bool DTU_GetVer2HeaderInfo(int handle, DTU_Ver2Header* out) {
    Held held(handle);
    IFile* file = held.file();
    if (!file || !out) return false;
    try {
        return file->GetVer2HeaderInfo(out);
    } catch (...) {
        return false;
    }
}

bool DTU_GetVer3HeaderInfo(int handle, DTU_Ver3Header* out) {
    Held held(handle);
    IFile* file = held.file();
    if (!file || !out) return false;
    try {
        return file->GetVer3HeaderInfo(out);
    } catch (...) {
        return false;
    }
}

bool DTU_GetSpan(int handle, DTU_Span* out) {
    Held held(handle);
    IFile* file = held.file();
    if (!file || !out) return false;
    try {
        return file->GetSpan(out);
    } catch (...) {
        return false;
    }
}

bool DTU_ReadAsFrm(int handle, void* buffer, uint32_t bufferSize, uint32_t* bytesConsumed, uint32_t* dataLength,
                   uint8_t* compressed) {
    Held held(handle);
    IFile* file = held.file();
    // The three result pointers are required; buffer goes on to the file object unchecked.
    if (!file || !bytesConsumed || !dataLength || !compressed) return false;
    try {
        return file->ReadAsFrm(buffer, bufferSize, bytesConsumed, dataLength, compressed);
    } catch (...) {  // std::bad_alloc of a payload buffer
        RS_TRACE("DTU_ReadAsFrm", "Out of memory\n");
        return false;
    }
}

bool DTU_ReadInPieces(int handle, void* buffer, uint32_t bufferSize, uint32_t* bytesConsumed, uint32_t* dataLength,
                      DTU_PieceSink sink, void* context) {
    Held held(handle);
    IFile* file = held.file();
    // The sink is required here, while context is only handed through and may be null as far as
    // this check goes.
    if (!file || !bytesConsumed || !dataLength || !sink) return false;
    try {
        return file->ReadInPieces(buffer, bufferSize, bytesConsumed, dataLength, sink, context);
    } catch (...) {
        RS_TRACE("DTU_ReadInPieces", "Out of memory\n");
        return false;
    }
}

DTU_ReadResult DTU_ReadRecords(int handle, void* buffer, uint32_t bufferSize, DTU_PieceSink sink, void* context) {
    Held held(handle);
    IFile* file = held.file();
    // Prepared before the try so that a missing file and an exception give the same answer: all
    // fields zero but the end reason. Whatever was read before a throw is not counted in it.
    DTU_ReadResult failed{};
    failed.end = DTU_READ_FAILED;
    if (!file) return failed;
    try {
        return file->ReadNext(buffer, bufferSize, sink, context);
    } catch (...) {
        RS_TRACE("DTU_ReadRecords", "Out of memory\n");
        return failed;
    }
}

const void* DTU_GetUnCompressData(int handle) {
    Held held(handle);
    IFile* file = held.file();
    return file ? file->GetUnCompressData() : nullptr;
}

bool DTU_Read(int handle, void* buffer, uint32_t size, uint32_t* count) {
    Held held(handle);
    IFile* file = held.file();
    if (!file || !buffer || !count) return false;
    return file->Read(buffer, size, count);
}

int DTU_Write(int handle, const void* data, uint32_t length) {
    Held held(handle);
    IFile* file = held.file();
    if (!file) return 0;
    try {
        return file->Write(data, length);
    } catch (...) {
        // The same 0 as for a missing file, whatever was written before the throw.
        return 0;
    }
}

uint64_t DTU_WriteGather(int handle, const DTU_Slice* slices, uint32_t count) {
    Held held(handle);
    IFile* file = held.file();
    if (!file) return 0;
    try {
        return file->WriteGather(slices, count);
    } catch (...) {
        return 0;
    }
}

bool DTU_GetDamagedBlock(int handle, uint32_t index, DTU_DamagedBlock* out) {
    Held held(handle);
    IFile* file = held.file();
    return file && out ? file->GetDamagedBlock(index, out) : false;
}

bool DTU_GetParam(int handle, uint32_t id, uint32_t* out) {
    Held held(handle);
    IFile* file = held.file();
    return file && out ? file->GetParam(id, out) : false;
}

void DTU_SetParam(int handle, uint32_t id, const void* value) {
    Held held(handle);
    // There is no result to report through, so a handle without a file object drops the setting
    // silently.
    if (IFile* file = held.file()) file->SetParam(id, value);
}

bool DTU_SetCustomTime(int handle, int32_t step, uint64_t start, uint64_t end) {
    Held held(handle);
    IFile* file = held.file();
    if (!file) return false;
    try {
        return file->SetCustomTime(step, start, end);
    } catch (...) {
        return false;
    }
}

}  // extern "C"
