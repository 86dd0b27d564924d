#pragma once
// Private scratch folders for the files the recording jobs write (database files fetched
// from a device, the DBC extract, the seed-and-key library). One folder per program run,
// mode 0700, made with mkdtemp under the system temporary folder; each job gets a fresh
// sub-folder of it, so that two fetches never overwrite each other's files and nobody
// else can swap them underneath.
#include <string>

class SignalTempDir {
public:
    // The run's folder (created on first use, removed at exit), without a trailing '/';
    // empty when it cannot be made.
    static std::string SessionFolder();
    // A new sub-folder of the run's folder, mode 0700; empty on failure.
    static std::string NewJobFolder();
    // The name as a file name inside a folder: no separators, not "." or "..", not
    // empty, no control characters. Names from devices are checked with it.
    static bool IsPlainFileName(const std::string& name);
};
