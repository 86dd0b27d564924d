#pragma once
// FileManager: what one handle owns, its kind and its file object.
#include "recfiles/recstore/IFile.h"

#include <memory>

namespace recstore {

class FileManager {
public:
    explicit FileManager(std::uint8_t kind);

    std::uint8_t kind() const { return kind_; }
    IFile* file() const { return file_.get(); }

    // Open with the version probe of reader handles.
    bool Open(const DTU_OpenParams* params);

private:
    std::uint8_t kind_;
    std::unique_ptr<IFile> file_;  // none for kinds above 3
};

}  // namespace recstore
