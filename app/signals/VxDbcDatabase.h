#pragma once
// A DBC file as a signal database over sigbase: one group per message, holding one
// signal per signal of the message; no child groups and no top-level signals.
#include "app/signals/VxDatabase.h"

#include "dbc/sigbase/SigBase.h"

class VxDbcDatabase : public VxDatabase {
public:
    // tellsReading: whether a load says why its reading of the file's texts is in doubt (a file
    // the user chose); a file the program cut from one needs no word of its own.
    explicit VxDbcDatabase(bool tellsReading = true);
    ~VxDbcDatabase() override;

    // Every load starts with an unload, which releases the handle of the load before. A load
    // whose reading of the file's texts is in doubt says why in a warning box (tellsReading).
    bool loadFromFile(const QString& path) override;
    void unload() override;

    SIGBASE_Handle handle() const { return m_handle; }
    // Logs one error sigbase met while reading the file: kinds 2 and 4 as critical,
    // the others as warnings (the load goes on where sigbase goes on).
    void handleDbcError(const _SIGBASEFileError* error);

private:
    void buildSignalTree();
    void releaseHandle();

    SIGBASE_Handle m_handle = 0;
    bool m_tellsReading;
};
