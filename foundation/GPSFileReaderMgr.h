#pragma once
// Process-wide cache of GPS track readers: each file is read once per run, and a
// file that failed stays failed (null) until the program restarts. Files are
// told apart by their canonical path, so two spellings of one file share a
// reader and two different files never do. Used on the user-interface thread.
#include "foundation/GPXFileReader.h"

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
    // ownership; callers never delete it.
    IGPSFileReader* GetReader(const std::wstring& path);

private:
    std::map<std::string, std::unique_ptr<IGPSFileReader>> readers_;
};
