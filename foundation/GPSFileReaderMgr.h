#pragma once
// Process-wide cache of GPS track readers: a file is read once and its reader
// kept while the file stays as it was read; a file written since (or made
// readable since it failed) is read again, so a track rewritten at the same
// path never shows the times it held before. Files are told apart by their
// canonical path, so two spellings of one file share a reader and two
// different files never do. Used on the user-interface thread.
#include "foundation/GPXFileReader.h"
#include "platform/FileUtil.h"

#include <map>
#include <memory>
#include <string>

class CGPSFileReaderMgr {
public:
    CGPSFileReaderMgr() = default;
    ~CGPSFileReaderMgr();
    CGPSFileReaderMgr(const CGPSFileReaderMgr&) = delete;
    CGPSFileReaderMgr& operator=(const CGPSFileReaderMgr&) = delete;

    static CGPSFileReaderMgr* GetInstance();

    // The reader of the file, or null when it cannot be loaded. The manager keeps
    // ownership; callers never delete it. It stays valid until the next call for
    // the same file finds the file changed.
    IGPSFileReader* GetReader(const std::wstring& path);

private:
    struct Entry {
        plat::FileStamp stamp;  // of the file as it was read
        std::unique_ptr<IGPSFileReader> reader;
    };
    std::map<std::string, Entry> readers_;
};
