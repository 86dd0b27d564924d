#include "recfiles/framexport/TransFactory.h"

#include "recfiles/framexport/AscExport.h"
#include "recfiles/framexport/BlfExport.h"
#include "recfiles/framexport/CsvDbcExport.h"
#include "recfiles/framexport/CsvExport.h"
#include "recfiles/framexport/CsvMultiExport.h"
#include "recfiles/framexport/MatExport.h"
#include "recfiles/framexport/ProvixExport.h"
#include "recfiles/framexport/RecvixExport.h"
#include "recfiles/framexport/ScopixExport.h"
#include "recfiles/framexport/TrcExport.h"
#include "recfiles/recstore/RecStore.h"

namespace framexport {

std::unique_ptr<CExport> CTransFactory::CreateExport(int type) const {
    switch (type) {
    case kExportScopix: return std::make_unique<CExportForSCOPIX>();
    case kExportRecvix: return std::make_unique<CExportForRECVIX>();
    case kExportCsvMulti: return std::make_unique<CExportForCsvMulti>();
    case kExportCsvSingle: return std::make_unique<CExportForCsvSingle>();
    case kExportTxt: return std::make_unique<CExportForTxt>();
    case kExportAsc: return std::make_unique<CExportForAsc>();
    case kExportProvix: return std::make_unique<CExportForPROVIX>();
    case kExportCsv: return std::make_unique<CExportForCsv>();
    case kExportCsvDbc: return std::make_unique<ExportForCsvDBC>();
    case kExportTrc: return std::make_unique<CExportForTRC>();
    case kExportMat: return std::make_unique<CExportForMAT>();
    case kExportBlf: return std::make_unique<CExportForBLF>();
    default: return nullptr;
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
