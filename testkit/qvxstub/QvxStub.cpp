// One scripted CAN FD USB logger behind the qvxcan functions. Every get code
// answers from a byte store the test fills; every set code records its bytes.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#define STUB_API extern "C" __attribute__((visibility("default")))

namespace {

// What `data` points to for get codes 204 to 206 and set code 203: a buffer and its size.
struct Block {
    std::uint32_t length;
    void* bytes;
};

struct Stub {
    std::mutex m;
    std::string devInfo = R"({"DevType":52,"Firmware":"1.2.3","Hardware":"2.0","SN":"SN77","Model":"FD-USB","CloudSN":"C77"})";
    std::map<std::uint32_t, std::string> answers;   // get code -> bytes
    std::map<std::uint32_t, std::string> received;  // set code -> bytes of the last call
    std::map<std::uint32_t, int> calls;
    // Calls of a code still to be refused.
    std::map<std::uint32_t, int> failNext;
    int opens = 0, closes = 0;
    std::uintptr_t nextHandle = 0x100;
    bool present = true;
};

Stub& S() {
    static Stub stub;
    return stub;
}

// Counts the call before deciding, so refused calls count too. With failNext at 2, the next two
// calls fail and the third goes through. The caller must hold the stub's mutex.
bool Failing(Stub& s, std::uint32_t ref) {
    ++s.calls[ref];
    if (s.failNext[ref] > 0) {
        --s.failNext[ref];
        return true;
    }
    return false;
}

}  // namespace

STUB_API std::uintptr_t QVXCAN_OpenDevice(std::uint32_t type, std::uint32_t index, std::uint32_t) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    ++s.opens;
    // Refused opens are counted above as well. Handles start at 0x100, so a good one is distinct
    // from the 0 that means failure.
    if (type != 77 || index != 0 || !s.present) return 0;
    return s.nextHandle++;
}

STUB_API std::uint32_t QVXCAN_CloseDevice(std::uintptr_t handle) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    ++s.closes;
    return handle ? 1 : 0;
}

STUB_API std::uint32_t QVXCAN_GetReference(std::uintptr_t handle, std::uint32_t ref, void* data) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    // A null handle or buffer is turned away before Failing runs, so it is not counted and uses up
    // no planned failure.
    if (!handle || !data || Failing(s, ref)) return 0;
    if (ref == 205 || ref == 206 || ref == 204) {
        auto* block = static_cast<Block*>(data);
        const std::string& text = ref == 205 ? s.devInfo : s.answers[ref];
        // With nothing to give, 205 and 206 fail, while 204 succeeds with length 0.
        if (ref != 204 && text.empty()) return 0;
        // Text longer than the caller's buffer is cut to fit, and no terminator is added; only 204
        // reports the copied length back.
        const std::size_t n = std::min<std::size_t>(text.size(), block->length);
        std::memcpy(block->bytes, text.data(), n);
        if (ref == 204) block->length = static_cast<std::uint32_t>(n);
        return 1;
    }
    const auto it = s.answers.find(ref);
    if (it == s.answers.end()) return 0;
    // The whole answer is copied, so the caller's buffer must hold as many bytes as the test gave
    // QVXSTUB_SetAnswer.
    std::memcpy(data, it->second.data(), it->second.size());
    return 1;
}

STUB_API std::uint32_t QVXCAN_SetReference(std::uintptr_t handle, std::uint32_t ref, void* data) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    if (!handle || !data || Failing(s, ref)) return 0;
    // Outside 203 the call carries no length, so the size follows from the code: 520 bytes for 5,
    // 8 for 208, 4 for the rest.
    std::size_t size = 4;
    if (ref == 203) {
        auto* block = static_cast<Block*>(data);
        s.received[ref].assign(static_cast<const char*>(block->bytes), block->length);
        return 1;
    }
    if (ref == 5) size = 520;
    if (ref == 208) size = 8;
    s.received[ref].assign(static_cast<const char*>(data), size);
    return 1;
}

// Scripting ----------------------------------------------------------------------------------

STUB_API void QVXSTUB_Reset(const char* devInfo, int present) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    // A null text becomes empty, which makes code 205 fail. Handle numbering is not restarted
    // here.
    s.devInfo = devInfo ? devInfo : "";
    s.present = present != 0;
    s.answers.clear();
    s.received.clear();
    s.calls.clear();
    s.failNext.clear();
    s.opens = s.closes = 0;
}

STUB_API void QVXSTUB_SetAnswer(std::uint32_t ref, const char* bytes, std::uint32_t length) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    s.answers[ref].assign(bytes, length);
}

STUB_API void QVXSTUB_FailNext(std::uint32_t ref, int times) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    // Replaces what was left of an earlier count; 0 cancels it.
    s.failNext[ref] = times;
}

// Bytes of the last set call of that code; the length, or -1 when there was none.
STUB_API int QVXSTUB_Received(std::uint32_t ref, char* out, int capacity) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    const auto it = s.received.find(ref);
    if (it == s.received.end()) return -1;
    std::memcpy(out, it->second.data(), std::min<std::size_t>(it->second.size(), capacity));
    // The full length, even when the copy was cut to `capacity`.
    return static_cast<int>(it->second.size());
}

STUB_API int QVXSTUB_Calls(std::uint32_t ref) {
    Stub& s = S();
    std::lock_guard lock(s.m);
    return s.calls[ref];
}

STUB_API int QVXSTUB_Opens() {
    Stub& s = S();
    std::lock_guard lock(s.m);
    return s.opens;
}
