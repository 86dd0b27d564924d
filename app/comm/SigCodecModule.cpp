/*
 * Loads the signal codec library and wraps its C functions, turning their integer results into
 * bool where the call can fail. Load binds the pointers once, and each wrapper checks its own
 * before use, so a missing library or function gives a harmless default such as false, 0 or no
 * handle. Codec state lives in the library behind the handle from Init, which callers pass to the
 * later calls.
 */
#include "app/comm/SigCodecModule.h"

#include "platform/ProgramDir.h"

#include <dlfcn.h>

#include <cstring>

namespace {
template <class Fn>
void Bind(void* lib, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(dlsym(lib, name));
}
}  // namespace

std::shared_ptr<CSigCodecModule> CSigCodecModule::Load(const std::string& path) {
    std::shared_ptr<CSigCodecModule> m(new CSigCodecModule);
    m->m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A failed load still gives an object, with its pointers null, so callers never receive a null
    // module.
    if (!m->m_handle) return m;
    void* h = m->m_handle;
    Bind(h, "SIGCODEC_Init", m->m_init);
    Bind(h, "SIGCODEC_Release", m->m_release);
    Bind(h, "SIGCODEC_LoadFile", m->m_load);
    Bind(h, "SIGCODEC_LoadPath", m->m_loadPath);
    Bind(h, "SIGCODEC_SetProtocol", m->m_setProtocol);
    Bind(h, "SIGCODEC_GetProtocol", m->m_protocol);
    Bind(h, "SIGCODEC_GetFirstMessage", m->m_first);
    Bind(h, "SIGCODEC_GetNextMessage", m->m_next);
    Bind(h, "SIGCODEC_GetValDescPairCount", m->m_valCount);
    Bind(h, "SIGCODEC_GetValDescPair", m->m_valPairs);
    return m;
}

std::shared_ptr<CSigCodecModule> CSigCodecModule::LoadDefault() {
    // Loaded on the first call and shared by all later ones; C++ makes this initialisation
    // thread-safe. A failed load is kept too, so the library is not looked for again in this
    // process.
    static const std::shared_ptr<CSigCodecModule> module = Load(plat::GetProgramDir() + "libsigcodec.so");
    return module;
}

// The library stays loaded: codecs made through it may outlive this object's users.
CSigCodecModule::~CSigCodecModule() = default;

SIGCODEC_Handle CSigCodecModule::Init(std::uint8_t noSendThread, std::uint8_t async) {
    return m_init ? m_init(noSendThread, async) : kSigCodecNoHandle;
}

void CSigCodecModule::Release(SIGCODEC_Handle handle) {
    if (m_release) m_release(handle);
}

bool CSigCodecModule::LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo& info) {
    return m_load && m_load(handle, &info) != 0;
}

bool ISigCodecApi::LoadPath(SIGCODEC_Handle handle, const std::string& path, bool merge) {
    SIGCODEC_FileInfo info{};
    // The path must leave one byte free for the terminating zero, so a path exactly as long as the
    // buffer is refused and not cut short. The zero itself comes from the info{} initialisation,
    // since memcpy copies the text alone.
    if (path.empty() || path.size() >= sizeof info.path) return false;
    std::memcpy(info.path, path.data(), path.size());
    info.merge = merge ? 1 : 0;
    return LoadFile(handle, info);
}

bool CSigCodecModule::LoadPath(SIGCODEC_Handle handle, const std::string& path, bool merge) {
    // A library without the path function is served through the fixed-size record of the base
    // version, which also brings its length limit. The direct call passes a pointer and has no
    // such limit here.
    if (!m_loadPath) return ISigCodecApi::LoadPath(handle, path, merge);
    return !path.empty() && m_loadPath(handle, path.c_str(), merge ? 1 : 0) != 0;
}

void CSigCodecModule::SetProtocol(SIGCODEC_Handle handle, SIGCODEC_Protocol protocol) {
    if (m_setProtocol) m_setProtocol(handle, protocol);
}

SIGCODEC_Protocol CSigCodecModule::GetProtocol(SIGCODEC_Handle handle) { return m_protocol ? m_protocol(handle) : 1; }

bool CSigCodecModule::GetFirstMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) {
    // A null out is refused before the library is called; any nonzero result counts as a message
    // found.
    return m_first && out && m_first(handle, out) != 0;
}

bool CSigCodecModule::GetNextMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) {
    return m_next && out && m_next(handle, out) != 0;
}

std::uint32_t CSigCodecModule::GetValDescPairCount(SIGCODEC_Handle handle, std::uint32_t messageId,
                                                   const char* signalName) {
    return m_valCount && signalName ? m_valCount(handle, messageId, signalName) : 0;
}

bool CSigCodecModule::GetValDescPair(SIGCODEC_Handle handle, std::uint32_t messageId, const char* signalName,
                                     DbcValDescPair* out, std::uint32_t capacity) {
    // The capacity is passed on unchecked, so it must not exceed the room the caller has at out.
    return m_valPairs && signalName && out && m_valPairs(handle, messageId, signalName, out, capacity) != 0;
}
