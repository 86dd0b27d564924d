/*
 * A function-local static makes the run's folder on the first request and deletes the whole tree
 * at exit, so job folders created beneath it need no clean-up of their own.
 */
#include "app/signals/SignalTempDir.h"

#include "platform/QtFileNames.h"

#include <QDir>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct SessionDir {
    std::string path;
    SessionDir() {
        std::string pattern = plat::NativeFromQt(QDir::tempPath()) + "/logstudio-signals-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, terminated buffer.
        buffer.push_back('\0');
        if (mkdtemp(buffer.data())) path = buffer.data();
    }
    ~SessionDir() {
        if (!path.empty()) QDir(plat::QtFromNative(path)).removeRecursively();
    }
};

}  // namespace

std::string SignalTempDir::SessionFolder() {
    static SessionDir dir;
    return dir.path;
}

std::string SignalTempDir::NewJobFolder() {
    const std::string session = SessionFolder();
    // Without this check the pattern would become "/job-XXXXXX", a folder in the file system's
    // root.
    if (session.empty()) return {};
    std::string pattern = session + "/job-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

bool SignalTempDir::IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Read as unsigned, UTF-8 bytes from 0x80 up do not turn negative and fall under the 0x20
    // test.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}
