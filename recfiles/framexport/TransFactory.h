#pragma once
// Creates the exporter of an output format and the recstore handles it writes through.
#include "recfiles/framexport/Export.h"

#include <memory>

namespace framexport {

class CTransFactory {
public:
    enum HandleKind { kHandlePlain = 1, kHandleMat = 2, kHandleBlf = 3, kHandleReader = 4 };

    // Null for an unknown format.
    std::unique_ptr<CExport> CreateExport(int type) const;
    // A recstore handle of the kind; -1 when none is free or the kind is unknown.
    int CreateHandle(int kind) const;
};

}  // namespace framexport
