#include "foundation/GPSFileReaderMgr.h"

#include "foundation/Utility.h"

#include <filesystem>
#include <system_error>

namespace {

// One key per file: the canonical path where it can be resolved, else the
// absolute path with "." and ".." taken out.
std::string ReaderKey(const std::wstring& path) {
    namespace fs = std::filesystem;
    fs::path native(PathToNative(path));
    std::error_code ec;
    fs::path key = fs::weakly_canonical(native, ec);
    if (ec) {
        key = fs::absolute(native, ec);
        key = (ec ? native : key).lexically_normal();
    }
    return key.native();
}

}  // namespace

CGPSFileReaderMgr::~CGPSFileReaderMgr() { readers_.clear(); }

CGPSFileReaderMgr* CGPSFileReaderMgr::GetInstance() {
    static CGPSFileReaderMgr instance;
    return &instance;
}

IGPSFileReader* CGPSFileReaderMgr::GetReader(const std::wstring& path) {
    std::string key = ReaderKey(path);
    // A file as it was read is not read again; one written since is.
    const plat::FileStamp stamp = plat::FileStampOf(PathToNative(path));
    auto it = readers_.find(key);
    if (it != readers_.end() && it->second.stamp == stamp) return it->second.reader.get();

    auto reader = std::make_unique<CGPXFileReader>();
    if (!reader->Load(path)) reader.reset();
    IGPSFileReader* result = reader.get();
    readers_[std::move(key)] = Entry{stamp, std::move(reader)};
    return result;
}
