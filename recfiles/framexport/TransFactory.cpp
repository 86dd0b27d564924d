#include "recfiles/framexport/TransFactory.h"

#include "recfiles/framexport/AscExport.h"
#include "recfiles/framexport/CsvExport.h"
#include "recfiles/framexport/TrcExport.h"
#include "recfiles/recstore/RecStore.h"

namespace framexport {

std::unique_ptr<CExport> CTransFactory::CreateExport(int type) const {
    switch (type) {
    case kExportTxt: return std::make_unique<CExportForTxt>();
    case kExportAsc: return std::make_unique<CExportForAsc>();
    case kExportCsv: return std::make_unique<CExportForCsv>();
    case kExportTrc: return std::make_unique<CExportForTRC>();
    default: return nullptr;  // the binary, project and signal formats come with their exporters
    }
}

int CTransFactory::CreateHandle(int kind) const {
    switch (kind) {
    case kHandlePlain: return DTU_Create(DTU_KIND_PLAIN);
    case kHandleMat: return DTU_Create(DTU_KIND_MAT);
    case kHandleBlf: return DTU_Create(DTU_KIND_BLF);
    case kHandleReader: return DTU_Create(DTU_KIND_RECORD_READER);
    default: return -1;
    }
}

}  // namespace framexport
