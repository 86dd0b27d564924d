/*
 * Converts between the caller-facing frame records and VCI_CanFrame, and keeps one process-wide
 * flag for the form callers use. ToVci splits the extended and remote bits of the identifier word
 * into separate flags; IdWordOf folds them back, and FromVci builds its identifier through it.
 */
#include "dbc/sigcodec/FrameForms.h"

#include <atomic>
#include <cstring>

namespace sigcodec {
namespace {
std::atomic<bool> g_vciFrames{false};
}

void SetFrameType(std::uint32_t type) { g_vciFrames = type != 0; }
bool FrameTypeIsVci() { return g_vciFrames; }

VCI_CanFrame ToVci(const SIGCODEC_CanFrame& f) {
    VCI_CanFrame v{};
    v.ID = f.id & SIGCODEC_ID_MASK;
    v.ExternFlag = (f.id & SIGCODEC_ID_EXTENDED) ? 1 : 0;
    v.RemoteFlag = (f.id & SIGCODEC_ID_REMOTE) ? 1 : 0;
    v.DataLen = f.length;
    std::memcpy(v.Data, f.data, 8);
    return v;
}

VCI_CanFrame ToVci(const SIGCODEC_CanFdFrame& f) {
    VCI_CanFrame v{};
    v.ID = f.id & SIGCODEC_ID_MASK;
    v.ExternFlag = (f.id & SIGCODEC_ID_EXTENDED) ? 1 : 0;
    v.RemoteFlag = (f.id & SIGCODEC_ID_REMOTE) ? 1 : 0;
    // A length of 12 becomes 8, so DataLen stays within the eight bytes copied below.
    v.DataLen = f.length > 8 ? 8 : f.length;
    std::memcpy(v.Data, f.data, 8);
    return v;
}

std::uint32_t IdWordOf(const VCI_CanFrame& f) {
    return f.ID | (f.ExternFlag ? std::uint32_t(SIGCODEC_ID_EXTENDED) : 0u) | (f.RemoteFlag ? std::uint32_t(SIGCODEC_ID_REMOTE) : 0u);
}

SIGCODEC_CanFrame FromVci(const VCI_CanFrame& f) {
    SIGCODEC_CanFrame c{};
    c.id = IdWordOf(f);
    c.length = f.DataLen;
    std::memcpy(c.data, f.Data, 8);
    return c;
}

}  // namespace sigcodec
