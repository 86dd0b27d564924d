#pragma once
// Creates the exporter of an output format and the recstore handles it writes through.
#include "recfiles/framexport/Export.h"

#include <memory>

namespace framexport {

class CTransFactory {
public:
    // The source reader's handle kind, beside the exporters' ExportHandleKind.
    enum { kHandleReader = 4 };

    // The row of an output format; null for an unknown one.
    static const ExportRow* Row(int type);
    // Null for an unknown format.
    std::unique_ptr<CExport> CreateExport(int type) const;
    // A recstore handle of the kind (ExportHandleKind or kHandleReader); -1 when none is free or the kind is unknown.
    int CreateHandle(int kind) const;
};

}  // namespace framexport
