#pragma once
// Keeps a second opener of one device index out, in this process and in any
// other of the same user: an exclusive flock on a lock file named after the
// device ("QVXTERVIX0.lock") in the runtime folder ($XDG_RUNTIME_DIR, else /tmp
// with the user id in the name). The lock goes with the file descriptor, so a
// crashed holder never leaves the device locked.
#include <string>

class CDeviceLock {
public:
    enum Result { LOCKED, BUSY, NO_FILE };

    CDeviceLock() = default;
    ~CDeviceLock() { Release(); }
    CDeviceLock(const CDeviceLock&) = delete;
    CDeviceLock& operator=(const CDeviceLock&) = delete;

    // BUSY when another holder has the name; NO_FILE when the lock file cannot be
    // made (the caller then goes on without a lock).
    Result Acquire(const std::string& name);
    void Release();
    bool IsHeld() const { return fd_ >= 0; }

    static std::string PathFor(const std::string& name);

private:
    int fd_ = -1;
};
