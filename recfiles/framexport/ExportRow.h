#pragma once
// What the factory needs to know of one output format; each exporter defines
// its row beside its code and TransFactory.cpp lists them all.
#include "recfiles/framexport/DiSample.h"
#include "recfiles/framexport/FrameXport.h"

#include <memory>

namespace framexport {

class CExport;

// The recstore handle kind an exporter writes through.
enum ExportHandleKind { kExportHandlePlain = 1, kExportHandleMat = 2, kExportHandleBlf = 3 };

struct ExportRow {
    FrameXportType type;
    const wchar_t* extension;  // of the frame outputs; digital inputs go to ".txt"
    ExportHandleKind handleKind;
    std::unique_ptr<CExport> (*create)();
    // How the format's digital-input file reads its records.
    DiReading digitalInput{};
};

// A row's factory: a new exporter of class E.
template <typename E>
std::unique_ptr<CExport> MakeExporter() {
    return std::make_unique<E>();
}

}  // namespace framexport
