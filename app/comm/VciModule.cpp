/*
 * Loads one VCI_ library and forwards each interface call through the function pointer found for
 * it by name. Load fills the pointers once; a null pointer makes its call return 0, which callers
 * treat as a failed call.
 */
#include "app/comm/VciModule.h"

#include <dlfcn.h>

std::shared_ptr<CVciModule> CVciModule::Load(const std::string& path) {
    std::shared_ptr<CVciModule> module(new CVciModule);
    module->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The module is returned with all pointers null, so callers need no null check and each call
    // gives 0.
    if (!module->m_handle) return module;
    void* h = module->m_handle;
    module->m_open = reinterpret_cast<OpenFn>(dlsym(h, "VCI_OpenDevice"));
    module->m_close = reinterpret_cast<CloseFn>(dlsym(h, "VCI_CloseDevice"));
    module->m_board = reinterpret_cast<BoardFn>(dlsym(h, "VCI_ReadBoardInfo"));
    module->m_get = reinterpret_cast<RefFn>(dlsym(h, "VCI_GetReference"));
    module->m_set = reinterpret_cast<RefFn>(dlsym(h, "VCI_SetReference"));
    // May be missing without harm to the other calls: GetLastReply then gives 0.
    module->m_reply = reinterpret_cast<ReplyFn>(dlsym(h, "VCI_GetLastReply"));
    return module;
}

// The library stays loaded: its device threads may outlive the caller's interest.
CVciModule::~CVciModule() = default;

DWORD CVciModule::OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) {
    return m_open ? m_open(devType, devIndex, reserved) : 0;
}

DWORD CVciModule::CloseDevice(DWORD devType, DWORD devIndex) { return m_close ? m_close(devType, devIndex) : 0; }

DWORD CVciModule::ReadBoardInfo(DWORD devType, DWORD devIndex, BYTE* info) {
    // A null `info` is refused here, since the library writes its record there.
    return m_board && info ? m_board(devType, devIndex, info) : 0;
}

DWORD CVciModule::GetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) {
    return m_get ? m_get(devType, devIndex, channel, ref, data) : 0;
}

DWORD CVciModule::SetReference(DWORD devType, DWORD devIndex, DWORD channel, DWORD ref, void* data) {
    return m_set ? m_set(devType, devIndex, channel, ref, data) : 0;
}

DWORD CVciModule::GetLastReply(DWORD devType, DWORD devIndex) { return m_reply ? m_reply(devType, devIndex) : 0; }
