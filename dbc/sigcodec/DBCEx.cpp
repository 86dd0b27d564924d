/*
 * Rebuilds the pointer list after each load, because a non-merging load frees old messages.
 */
#include "dbc/sigcodec/DBCEx.h"

namespace sigcodec {

bool DBCEx::Load(const std::string& path, bool merge) {
    const bool ok = DBC::Load(path, merge);
    list_.clear();
    for (auto& [id, msg] : Impl().Messages()) list_.push_back(&msg);
    return ok;
}

}  // namespace sigcodec
