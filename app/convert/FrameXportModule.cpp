/*
 * Loads the export library and hands out conversion managers from its one entry function. Load
 * records either the entry or the reason it is missing, and CreateManager later reports that
 * reason to its caller. The library handle is not kept, so nothing here can unload it.
 */
#include "app/convert/FrameXportModule.h"

#include "platform/ProgramDir.h"

#include <dlfcn.h>

namespace {

// dlerror clears the reason as it returns it, so ask once per failure.
std::string LastDlError(const std::string& fallback) {
    const char* text = dlerror();
    return text ? std::string(text) : fallback;
}

}  // namespace

std::shared_ptr<CFrameXportModule> CFrameXportModule::Load(const std::string& path) {
    std::shared_ptr<CFrameXportModule> m(new CFrameXportModule);
    dlerror();  // forget an earlier failure
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        m->m_error = LastDlError(path + ": cannot be loaded");
        return m;
    }
    m->m_entry = reinterpret_cast<GetTransInstanceFn>(dlsym(lib, "GetTransInstance"));
    if (!m->m_entry) m->m_error = LastDlError(path + ": no GetTransInstance");
    return m;
}

// A failed load is kept as well and not tried again.
std::shared_ptr<CFrameXportModule> CFrameXportModule::LoadDefault() {
    static const std::shared_ptr<CFrameXportModule> module = Load(plat::GetProgramDir() + "libframexport.so");
    return module;
}

// Each call asks the entry anew; error may be null and is written only on failure.
IFrameXport* CFrameXportModule::CreateManager(std::string* error) const {
    if (!m_entry) {
        if (error) *error = m_error;
        return nullptr;
    }
    IFrameXport* manager = m_entry();
    if (!manager && error) *error = "GetTransInstance: no conversion manager (out of memory)";
    return manager;
}

// The module must not be null, as the factory calls through it unchecked.
FrameXportFactory CFrameXportModule::Factory(std::shared_ptr<CFrameXportModule> module) {
    return [module = std::move(module)](std::string* error) { return module->CreateManager(error); };
}
