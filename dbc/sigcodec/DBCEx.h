#pragma once
// The database as the handle lists it: DBC owns the parsed database, DBCEx
// adds the message list in identifier order and its cursor.
#include "dbc/sigcodec/DBCImpl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sigcodec {

class DBC {
public:
    virtual ~DBC() = default;
    virtual bool Load(const std::string& path, bool merge) { return impl_.Load(path, merge); }
    DBCImpl& Impl() { return impl_; }
    const DBCImpl& Impl() const { return impl_; }

private:
    DBCImpl impl_;
};

class DBCEx : public DBC {
public:
    // Loads, then rebuilds the list whether or not the load succeeded.
    bool Load(const std::string& path, bool merge) override;

    const std::vector<DbcMessage*>& List() const { return list_; }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(list_.size()); }
    std::uint32_t& Cursor() { return cursor_; }

private:
    std::vector<DbcMessage*> list_;
    std::uint32_t cursor_ = 0;
};

}  // namespace sigcodec
