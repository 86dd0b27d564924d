/*
 * Loads the optional qvxcan plug-in and forwards the four device calls to it through pointers
 * looked up by name. Load tries two places and hands back the first module that opens, or null.
 * Once a module exists, a function the library lacks makes its wrapper return 0, which for
 * OpenDevice is also the "no device" handle.
 */
#include "app/comm/QvxcanModule.h"

#include "platform/ProgramDir.h"

#include <dlfcn.h>

namespace {
constexpr const char* kQvxcanFile = "libqvxcan.so";
}

std::shared_ptr<CQvxcanModule> CQvxcanModule::Load() {
    // The bare name has no slash, so dlopen searches the system's library path; the second try
    // names one exact file.
    if (auto module = LoadFrom(kQvxcanFile)) return module;
    return LoadFrom(plat::GetProgramDir() + kQvxcanFile);
}

std::shared_ptr<CQvxcanModule> CQvxcanModule::LoadFrom(const std::string& path) {
    // Never unloaded: the library may keep threads of its own.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) return nullptr;
    // Created only after dlopen succeeded, so a module that exists always has a library behind it,
    // though single pointers may be null.
    std::shared_ptr<CQvxcanModule> module(new CQvxcanModule);
    module->m_open = reinterpret_cast<OpenFn>(dlsym(h, "QVXCAN_OpenDevice"));
    module->m_close = reinterpret_cast<CloseFn>(dlsym(h, "QVXCAN_CloseDevice"));
    module->m_get = reinterpret_cast<RefFn>(dlsym(h, "QVXCAN_GetReference"));
    module->m_set = reinterpret_cast<RefFn>(dlsym(h, "QVXCAN_SetReference"));
    return module;
}

QvxcanHandle CQvxcanModule::OpenDevice(DWORD devType, DWORD devIndex, DWORD reserved) {
    return m_open ? m_open(devType, devIndex, reserved) : 0;
}

DWORD CQvxcanModule::CloseDevice(QvxcanHandle handle) { return m_close ? m_close(handle) : 0; }

DWORD CQvxcanModule::GetReference(QvxcanHandle handle, DWORD ref, void* data) {
    return m_get ? m_get(handle, ref, data) : 0;
}

DWORD CQvxcanModule::SetReference(QvxcanHandle handle, DWORD ref, void* data) {
    return m_set ? m_set(handle, ref, data) : 0;
}
