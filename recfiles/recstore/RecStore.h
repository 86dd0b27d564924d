#pragma once
// recstore: reading the loggers' record files (versions 2 and 3) and writing the
// output files of the export engine (plain files, BLF and MAT), all through small
// integer handles. Paths are the file system's bytes, UTF-8, not legacy code-page
// text: the legacy code page lacks letters that folder and file names hold (ä, ø,
// Korean), and a name it cannot hold would open another file or none.
#include <stddef.h>
#include <stdint.h>

#if defined(RECSTORE_BUILD)
#define RECSTORE_API __attribute__((visibility("default")))
#else
#define RECSTORE_API
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

// Handle kinds for DTU_Create (the low byte counts).
enum DTU_Kind {
    DTU_KIND_RECORD_READER = 0,  // either record-file version, chosen when opened
    DTU_KIND_MAT = 1,
    DTU_KIND_BLF = 2,
    DTU_KIND_PLAIN = 3,  // plain binary file, e.g. text output
};

enum { DTU_MAX_HANDLES = 50 };

// Open modes.
enum DTU_OpenMode {
    DTU_MODE_READ = 1,
    DTU_MODE_WRITE = 2,       // create or truncate
    DTU_MODE_READ_WRITE = 3,  // existing file, read and write
};

typedef struct DTU_OpenParams {
    const char* path;  // zero-terminated, UTF-8
    uint8_t mode;      // DTU_OpenMode; any other value reads
} DTU_OpenParams;

// Version-2 file header as handed out after repair.
typedef struct DTU_Ver2Header {
    uint16_t type;
    uint16_t ver;
    uint32_t len;   // payload length: sum of the block data lengths
    uint64_t time;  // recording start, ms since 1970 of the device clock
    uint32_t fst;   // time word of the first frame (in the file: last block offset)
    int32_t lst;    // time word of the last frame (in the file: seconds to add to time)
} DTU_Ver2Header;

// Version-3 file header (len repaired).
typedef struct DTU_Ver3Header {
    uint16_t type;
    uint16_t ver;
    uint8_t reserved[36];
    uint32_t tm_first;
    uint32_t tm_end;
    uint32_t tm_start;
    uint32_t tm_offs;
    uint32_t items;
    uint32_t len;
} DTU_Ver3Header;

// The earliest and the latest frame of a record file as its chain of blocks
// gives them, where its header cannot tell (never brought up to date, a last
// block it leaves unknown, a clock set back past the start, a version-2 word
// that came round): version 2 in 100 us ticks after the start
// DTU_GetVer2HeaderInfo hands out, each word read on from the one before
// (a 64-bit sum of the steps, wraps counted); version 3 in microseconds since
// 1970, UTC.
typedef struct DTU_Span {
    int64_t first;
    int64_t last;
} DTU_Span;

// Ids of DTU_SetParam on a BLF handle.
enum DTU_ParamId {
    DTU_PARAM_APPLICATION = 0,  // value ignored
    DTU_PARAM_START_TIME = 1,   // value: SYSTEMTIME-shaped record of 8 u16 (year, month, day of week, day, h, m, s, ms)
    DTU_PARAM_WRITE_OPTIONS = 2,  // zlib level 6; value ignored
    // Also on a reader handle, after each open: value points to a uint32_t,
    // the threads that may inflate (reader) or deflate (BLF) at once; 0 means
    // one per hardware thread, 1 keeps all the work on the calling thread.
    DTU_PARAM_WORKERS = 3,
    // On a version-3 reader handle, after each open: value points to a
    // uint32_t, the inflated bytes DTU_ReadInPieces hands over at most in one
    // piece (whole blocks, at least one); 0 means 512 KiB.
    DTU_PARAM_PIECE_BYTES = 4,
    // On a version-3 reader handle, and on a BLF or MAT handle after each
    // open: value points to a plat::WorkerPool* (in-process callers only)
    // whose threads inflate (reader), deflate (BLF) or write columns (MAT)
    // instead of a pool of the handle's own; it outlives the handle's use of
    // it (the next such call or open). Null gives the handle its own pool
    // again (DTU_PARAM_WORKERS).
    DTU_PARAM_POOL = 5,
    // On a reader handle, after each open: value points to a DTU_Watch that
    // the reads tell where in the file they are, every MiB or so they pass
    // (a search through damage too, however long it takes); a call that
    // returns 0 stops the read there: it ends with DTU_READ_STOPPED, and so
    // does every read after it until the next open. A null going: no watch.
    DTU_PARAM_WATCH = 6,
};

// What DTU_PARAM_WATCH tells: `at` the file offset a read has come to, of
// `size` bytes; it returns 0 to stop the read. Called on the reading thread.
typedef struct DTU_Watch {
    int (*going)(void* context, uint64_t at, uint64_t size);
    void* context;
} DTU_Watch;

// Ids of DTU_GetParam. On a version-2 reader, DTU_GETPARAM_V2_SECONDS: the
// header's stored seconds offset. On a version-3 reader,
// DTU_GETPARAM_V3_READ_ALL: 1 once the reads since the open delivered the
// file's last records, else 0; a later read then delivers nothing and leaves
// every byte the reads handed over as it is. DTU_GETPARAM_V3_PIECES_KEPT,
// asked in the sink of DTU_ReadInPieces: 1 when the read keeps every piece it
// hands over as it is until the next read (a read of a few pieces), else 0.
// On a version-2 reader, DTU_GETPARAM_V2_RECORD_BYTES, once its first read
// planned the file: the bytes of records its reads deliver in all (fewer
// than the file's where zeros or damage lie in it); false before.
enum {
    DTU_GETPARAM_V2_SECONDS = 0,
    DTU_GETPARAM_V3_READ_ALL = 1,
    DTU_GETPARAM_V3_PIECES_KEPT = 2,
    DTU_GETPARAM_V2_RECORD_BYTES = 3
};

// Why a block of a version-3 record file was not delivered.
enum DTU_DamageKind {
    DTU_DAMAGE_HEADER = 1,      // invalid block header, or a length short of its data; skipped
    DTU_DAMAGE_INFLATE = 2,     // the data do not inflate to the declared length; skipped
    DTU_DAMAGE_CUT = 3,         // the block runs past the end of the file, or the end took it whole
    DTU_DAMAGE_UNREADABLE = 4,  // invalid block header whose length cannot be trusted: the file ends there
    DTU_DAMAGE_LENGTH = 5,      // block length missing, past the data or no whole records; read up to the next block
    DTU_DAMAGE_STALE = 6,       // the file header counts only the blocks before this one; this one and those after are read
    // Version 2: the ring's write position is no whole record inside the block's data. Its frames go out in
    // the order of their times when those tell it (framesLost 0); otherwise the block is skipped.
    DTU_DAMAGE_RING = 7,
    // The blocks hold fewer frames than the file header counts: blocks were cut off at the end of the file or
    // lost inside it. Named where the blocks present end.
    DTU_DAMAGE_MISSING = 8,
    // A run of zero bytes where records or block headers were: data that never reached the card. The records it
    // touched are left out; but for the file's last record, where a sector the card lost from inside it to the end
    // of the file covers only its last bytes: it is read, its data in doubt (framesLost 0).
    DTU_DAMAGE_ZEROS = 9,
    // Records that are no frames: a length or an identifier no frame has, copies of other records of the file,
    // or records read off their grid (bytes overwritten, copied or inserted). Left out with the records their
    // damage may have reached.
    DTU_DAMAGE_RECORDS = 10,
    // A block the file holds twice: the copy is left out (framesLost counts a block it took the place of).
    DTU_DAMAGE_DUPLICATE = 11,
    // The file header is no header of its version (overwritten): the blocks behind it, which show the version,
    // are read without it. Covers the header's bytes; framesLost 0, a file header holds no frames. Version 2:
    // its start time is lost, and the file's name tells none either.
    DTU_DAMAGE_FILE_HEADER = 12,
    // The card refused to read from `offset` on (an input/output error: a flaky card reader, a card pulled):
    // what was read before it is handed on, nothing from it on. No end of the data; framesLost unknown,
    // `length` the bytes not read.
    DTU_DAMAGE_READ = 13,
    // Version 2: the file header of a second recording joined to the first (`length` 24). Its frames, which
    // count from its own start, are given on the first one's clock; framesLost 0, or those left out when its
    // times cannot be given so (a recording that began before the first, or too long after it).
    DTU_DAMAGE_JOINED = 14,
    // Version 2: the file header's start time is lost, and the file's name gives it to the second (`offset` 8,
    // `length` 8); framesLost 0.
    DTU_DAMAGE_START = 15,
    // Version 2: the file header's seconds word is no setting a logger makes (`offset` 20, `length` 4) and is not
    // added to its start; framesLost 0.
    DTU_DAMAGE_SECONDS = 16,
    // Version 2: the file header is lost with the recording's start, and the file's name tells none (`offset` 0,
    // `length` 24): every frame's time counts from the earliest frame read, handed out on the loggers' clock's
    // first day (1970-01-01 00:00 UTC, the header's start 8 hours less the earliest frame's time); framesLost 0.
    DTU_DAMAGE_NO_START = 17,
    // Version 2: two of the file's clusters (the first, its header with it, and a later one, or two later ones)
    // swapped on the card (named at each, `length` a cluster): the records on the chain prove where each belongs,
    // and both are read in their place; framesLost 0.
    DTU_DAMAGE_SWAPPED = 18,
};

enum { DTU_FRAMES_UNKNOWN = 0xFFFFFFFFu };
// DTU_DamagedBlock flags: framesLost is the least that was lost (the file
// cannot tell whether more was).
enum { DTU_LOST_AT_LEAST = 1 };
// DTU_DamagedBlock flags of a block written twice (DTU_DAMAGE_DUPLICATE): what proved the copy.
enum {
    DTU_COPY_RETRIED = 2,      // right behind its like: a retried write (or a bus repeating a block at its edge)
    DTU_COPY_UNCOUNTED = 4,    // past the blocks the file header counts, or the one block it does not
    DTU_COPY_PUT_IN = 8,       // between blocks that go on from each other in time without it
    DTU_COPY_PAST_END = 16,    // behind the recording's last block or last time, as the header gives them
    DTU_COPY_BEFORE_LIKE = 32, // its like lies out of its place, before it: that one was put in
    DTU_COPY_CARD = 64,        // a card's copy: whole sectors after its like, beginning and ending on them
    DTU_COPY_LEAP = 128,       // a leap forward no bus makes from the block before it
};

// One damaged range of a record file, as DTU_GetDamagedBlock hands it out.
// Between the damaged ranges every byte of the file is a header or a frame
// handed on.
typedef struct DTU_DamagedBlock {
    uint32_t block;       // position of the block in the file, counted from 1
    uint32_t kind;        // DTU_DamageKind
    uint64_t offset;      // file offset where the damage begins (a block's header, or its first record touched)
    uint32_t framesLost;  // frame records it held, DTU_FRAMES_UNKNOWN when nothing tells
    uint32_t flags;       // DTU_LOST_AT_LEAST
    uint64_t length;      // bytes of the file it covers; 0 for what lies past the end
} DTU_DamagedBlock;

// One BLF element as DTU_Write takes it: an object beginning with its "LOBJ"
// header in the first 184 bytes, the element tag at byte 184.
enum {
    DTU_BLF_ELEMENT_SIZE = 192,
    DTU_BLF_OBJECT_MAX = 184,
    DTU_BLF_TAG_OFFSET = 184,
    DTU_BLF_TAG_CAN = 0,
    DTU_BLF_TAG_CANFD = 1,
    DTU_BLF_TAG_LIN = 2,
    DTU_BLF_TAG_CAN_ERROR = 3,
};

RECSTORE_API int DTU_Create(uint32_t kind);
RECSTORE_API void DTU_Release(int handle);
RECSTORE_API bool DTU_Open(int handle, const DTU_OpenParams* params);
// False when the file object's written bytes did not all reach the file
// (errno tells why); readers always close cleanly.
RECSTORE_API bool DTU_Close(int handle);
RECSTORE_API uint8_t DTU_IsFileOpened(int handle);
RECSTORE_API uint8_t DTU_GetDataType(int handle);  // 0 version 2 or writer, 1 version 3
RECSTORE_API uint32_t DTU_GetFileSize(int handle);
RECSTORE_API const char* DTU_GetFilePath(int handle);
RECSTORE_API bool DTU_GetVer2HeaderInfo(int handle, DTU_Ver2Header* out);
RECSTORE_API bool DTU_GetVer3HeaderInfo(int handle, DTU_Ver3Header* out);
// False where the file holds no frame a reader reaches (or the handle reads none).
RECSTORE_API bool DTU_GetSpan(int handle, DTU_Span* out);
// The next run of frame records. With *compressed set the records are in
// DTU_GetUnCompressData (valid until the next read, close or release) and the
// caller's buffer is untouched.
RECSTORE_API bool DTU_ReadAsFrm(int handle, void* buffer, uint32_t bufferSize, uint32_t* bytesConsumed,
                                uint32_t* dataLength, uint8_t* compressed);
RECSTORE_API const void* DTU_GetUnCompressData(int handle);
// Receives the records of DTU_ReadInPieces, whole records each time, in file
// order; `expected` is the length the whole read should come to. The bytes
// stay as they are until the sink's second call after it has returned, or
// DTU_ReadInPieces has.
typedef void (*DTU_PieceSink)(void* context, const void* data, uint32_t length, uint32_t expected);

// How a read of frame records ended.
enum DTU_ReadEnd {
    DTU_READ_MORE = 0,     // records delivered; more may follow
    DTU_READ_END = 1,      // no records follow (this read may have delivered the last)
    DTU_READ_REFUSED = 2,  // the card refused to read on: the records before that byte are delivered, no more
    DTU_READ_FAILED = 3,   // the file could not be read (its header, memory): nothing more
    DTU_READ_STOPPED = 4,  // the watch (DTU_PARAM_WATCH) stopped the read: what it delivered is whole, nothing more
};

// What one read did, in one answer.
typedef struct DTU_ReadResult {
    uint32_t end;         // DTU_ReadEnd
    uint32_t damaged;     // damaged ranges named since the open: DTU_GetDamagedBlock 0 .. damaged - 1
    uint32_t length;      // record bytes delivered
    uint32_t consumed;    // file bytes they took
    const void* data;     // without a sink: where they lie, the caller's buffer or the reader's own (valid
                          // until the next read, close or release)
} DTU_ReadResult;

// The next run of frame records. With a sink they go to it in pieces as
// DTU_ReadInPieces hands them (every version); otherwise into `buffer`, or,
// compressed records, into the reader's own area.
RECSTORE_API DTU_ReadResult DTU_ReadRecords(int handle, void* buffer, uint32_t bufferSize, DTU_PieceSink sink,
                                            void* context);
// Delivers exactly the records DTU_ReadAsFrm would deliver with the same
// buffer size, but in pieces of a few MiB, inflated on worker threads while
// the sink works on the piece before: memory stays small however large the
// read. `buffer` (bufferSize bytes) serves reads that cannot go in pieces.
// *dataLength is the total delivered. Version-3 readers only.
RECSTORE_API bool DTU_ReadInPieces(int handle, void* buffer, uint32_t bufferSize, uint32_t* bytesConsumed,
                                   uint32_t* dataLength, DTU_PieceSink sink, void* context);
RECSTORE_API bool DTU_Read(int handle, void* buffer, uint32_t size, uint32_t* count);
// Plain file: bytes. BLF: length / 192 elements. MAT: data is a MatVariableSet*.
RECSTORE_API int DTU_Write(int handle, const void* data, uint32_t length);
// One run of bytes of DTU_WriteGather.
typedef struct DTU_Slice {
    const void* data;
    uint32_t length;
} DTU_Slice;
// Plain file only: the slices' bytes one after the other, as DTU_Write of
// each would write them, in one system call where the system allows (text
// rendered in slices is written without joining it first). Returns the bytes
// written; fewer than the slices hold when a write failed (errno tells why).
RECSTORE_API uint64_t DTU_WriteGather(int handle, const DTU_Slice* slices, uint32_t count);
// The damaged ranges that the reads since the last open came across, in the
// order they were found: index 0, 1, ... until false.
RECSTORE_API bool DTU_GetDamagedBlock(int handle, uint32_t index, DTU_DamagedBlock* out);
RECSTORE_API bool DTU_GetParam(int handle, uint32_t id, uint32_t* out);
RECSTORE_API void DTU_SetParam(int handle, uint32_t id, const void* value);
// MAT only: a time grid of `step` seconds from `start` to `end` (microseconds
// since 1970). Before the first open it selects the gridded (MAT 7.3) form.
RECSTORE_API bool DTU_SetCustomTime(int handle, int32_t step, uint64_t start, uint64_t end);

#ifdef __cplusplus
}  // extern "C"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

// The decoded signals one DTU_Write hands to a MAT handle: per variable name
// (ordered by bytes) the sample times in seconds and the values, of equal length.
// Samples beyond the writer's memory budget wait in `spill`, in runs laid out
// as the file's columns are: a run of `capacity` samples at `offset` holds its
// times (doubles) first and its values `capacity` doubles later; the first
// `count` of each are filled. A column goes to the file without passing
// through memory. A series' samples are its runs in order, then the
// times/values still in memory.
struct MatSpillRun {
    uint64_t offset = 0;
    uint64_t count = 0;
    uint64_t capacity = 0;
    uint32_t file = 0;  // index in MatVariableSet::spills
    uint64_t TimesAt() const { return offset; }
    uint64_t ValuesAt() const { return offset + capacity * sizeof(double); }
};
struct MatSeries {
    std::vector<double> times;
    std::vector<double> values;
    std::vector<MatSpillRun> spilled;
};
struct MatVariableSet {
    std::map<std::string, MatSeries> variables;
    std::vector<FILE*> spills;  // the files the spilled runs lie in
};

static_assert(sizeof(DTU_Ver2Header) == 24, "version-2 header layout");
static_assert(sizeof(DTU_Ver3Header) == 64, "version-3 header layout");
static_assert(sizeof(DTU_DamagedBlock) == 32, "damaged range layout");
#endif
