// The exported DTU_ functions over the process-wide handle table.
#include "recfiles/recstore/FileManager.h"
#include "recfiles/recstore/RecLog.h"

#include <array>
#include <memory>
#include <mutex>

namespace recstore {
namespace {

std::mutex g_tableMutex;
std::array<std::unique_ptr<FileManager>, DTU_MAX_HANDLES> g_table;

FileManager* Manager(int handle) {
    if (handle < 0 || handle >= DTU_MAX_HANDLES) return nullptr;
    std::lock_guard lock(g_tableMutex);
    return g_table[static_cast<std::size_t>(handle)].get();
}

IFile* File(int handle) {
    FileManager* manager = Manager(handle);
    return manager ? manager->file() : nullptr;
}

}  // namespace
}  // namespace recstore

using recstore::File;
using recstore::IFile;

extern "C" {

int DTU_Create(uint32_t kind) {
    try {
        std::lock_guard lock(recstore::g_tableMutex);
        for (std::size_t i = 0; i < recstore::g_table.size(); ++i) {
            if (!recstore::g_table[i]) {
                recstore::g_table[i] = std::make_unique<recstore::FileManager>(static_cast<std::uint8_t>(kind & 0xFF));
                return static_cast<int>(i);
            }
        }
    } catch (...) {
    }
    RS_TRACE("DTU_Create", "Invalid file handle!\n");
    return -1;
}

void DTU_Release(int handle) {
    if (handle < 0 || handle >= DTU_MAX_HANDLES) return;
    std::unique_ptr<recstore::FileManager> gone;
    {
        std::lock_guard lock(recstore::g_tableMutex);
        gone = std::move(recstore::g_table[static_cast<std::size_t>(handle)]);
    }
    // Destroying the file object closes it (and writes a BLF header) outside the lock.
}

bool DTU_Open(int handle, const DTU_OpenParams* params) {
    recstore::FileManager* manager = recstore::Manager(handle);
    if (!manager) return false;
    try {
        return manager->Open(params);
    } catch (...) {
        return false;
    }
}

void DTU_Close(int handle) {
    if (IFile* file = File(handle)) file->Close();
}

uint8_t DTU_IsFileOpened(int handle) {
    IFile* file = File(handle);
    return file && file->IsOpened() ? 1 : 0;
}

uint8_t DTU_GetDataType(int handle) {
    IFile* file = File(handle);
    return file ? file->GetDataType() : 0;
}

uint32_t DTU_GetFileSize(int handle) {
    IFile* file = File(handle);
    return file ? file->GetFileSize() : 0;
}

const char* DTU_GetFilePath(int handle) {
    IFile* file = File(handle);
    return file ? file->GetFilePath() : nullptr;
}

bool DTU_GetVer2HeaderInfo(int handle, DTU_Ver2Header* out) {
    IFile* file = File(handle);
    if (!file || !out) return false;
    try {
        return file->GetVer2HeaderInfo(out);
    } catch (...) {
        return false;
    }
}

bool DTU_GetVer3HeaderInfo(int handle, DTU_Ver3Header* out) {
    IFile* file = File(handle);
    if (!file || !out) return false;
    try {
        return file->GetVer3HeaderInfo(out);
    } catch (...) {
        return false;
    }
}

bool DTU_ReadAsFrm(int handle, void* buffer, uint32_t bufferSize, uint32_t* bytesConsumed, uint32_t* dataLength,
                   uint8_t* compressed) {
    IFile* file = File(handle);
    if (!file || !bytesConsumed || !dataLength || !compressed) return false;
    try {
        return file->ReadAsFrm(buffer, bufferSize, bytesConsumed, dataLength, compressed);
    } catch (...) {  // std::bad_alloc of a payload buffer
        RS_TRACE("DTU_ReadAsFrm", "Out of memory\n");
        return false;
    }
}

const void* DTU_GetUnCompressData(int handle) {
    IFile* file = File(handle);
    return file ? file->GetUnCompressData() : nullptr;
}

bool DTU_Read(int handle, void* buffer, uint32_t size, uint32_t* count) {
    IFile* file = File(handle);
    if (!file || !buffer || !count) return false;
    return file->Read(buffer, size, count);
}

int DTU_Write(int handle, const void* data, uint32_t length) {
    IFile* file = File(handle);
    if (!file) return 0;
    try {
        return file->Write(data, length);
    } catch (...) {
        return 0;
    }
}

bool DTU_GetDamagedBlock(int handle, uint32_t index, DTU_DamagedBlock* out) {
    IFile* file = File(handle);
    return file && out ? file->GetDamagedBlock(index, out) : false;
}

bool DTU_GetParam(int handle, uint32_t id, uint32_t* out) {
    IFile* file = File(handle);
    return file && out ? file->GetParam(id, out) : false;
}

void DTU_SetParam(int handle, uint32_t id, const void* value) {
    if (IFile* file = File(handle)) file->SetParam(id, value);
}

bool DTU_SetCustomTime(int handle, int32_t step, uint64_t start, uint64_t end) {
    IFile* file = File(handle);
    if (!file) return false;
    try {
        return file->SetCustomTime(step, start, end);
    } catch (...) {
        return false;
    }
}

}  // extern "C"
