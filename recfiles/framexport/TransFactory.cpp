/*
 * Finds an export format by its type number in one constant table and lets the row found there
 * build the exporter; a separate switch turns handle kinds into recstore handles.
 */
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

namespace {

// Every output format, in the order of their type numbers.
const ExportRow* const kRows[] = {&kScopixRow, &kRecvixRow, &kCsvMultiRow, &kCsvSingleRow, &kTxtRow, &kAscRow,
                                  &kProvixRow, &kCsvRow,    &kCsvDbcRow,   &kTrcRow,       &kMatRow, &kBlfRow};

}  // namespace

// Compares each row's own type field instead of indexing, so a gap in the numbers or a moved row
// does no harm. The row returned is a shared constant that the caller must not free.
const ExportRow* CTransFactory::Row(int type) {
    for (const ExportRow* row : kRows)
        if (row->type == type) return row;
    return nullptr;
}

std::unique_ptr<CExport> CTransFactory::CreateExport(int type) const {
    const ExportRow* row = Row(type);
    return row ? row->create() : nullptr;
}

// An unknown kind gives -1 without reaching DTU_Create. kHandleReader must differ from the
// exporters' kinds, or two case labels would collide.
int CTransFactory::CreateHandle(int kind) const {
    switch (kind) {
    case kExportHandlePlain: return DTU_Create(DTU_KIND_PLAIN);
    case kExportHandleMat: return DTU_Create(DTU_KIND_MAT);
    case kExportHandleBlf: return DTU_Create(DTU_KIND_BLF);
    case kHandleReader: return DTU_Create(DTU_KIND_RECORD_READER);
    default: return -1;
    }
}

}  // namespace framexport
