#pragma once
// MatFile: the MAT writer behind a kind-1 handle. Without a time grid each
// variable becomes an n x 2 matrix [time, value] in a MAT 5 file; with a grid
// (DTU_SetCustomTime before the first open) a MAT 7.3 file gets a "Time" column
// and one column per variable, resampled onto the grid and appended per write.
#include "recfiles/recstore/IFile.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class WorkerPool;
}

struct _mat_t;

namespace recstore {

class MatFile : public IFile {
public:
    // A grid this long (rows per write) is refused rather than allocated.
    static constexpr std::int64_t kMaxGridRows = 50000000;

    ~MatFile() override;

    bool Open(const DTU_OpenParams* params) override;
    bool ReadAsFrm(void*, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint8_t*) override { return false; }
    bool Read(void*, std::uint32_t, std::uint32_t*) override { return false; }
    int Write(const void* data, std::uint32_t length) override;
    bool Close() override;
    bool SetCustomTime(std::int32_t step, std::uint64_t start, std::uint64_t end) override;
    // DTU_PARAM_WORKERS: threads that may put the variables of a write together.
    bool SetParam(std::uint32_t id, const void* value) override;

private:
    struct GridColumn;
    // The grid cells of one variable into `out`: cell i holds the last sample
    // (in sample order) whose time lies in cell i's bounds, both included
    // (microseconds); cells without a sample take the value of the filled cell
    // before them (for leading ones, the last row `before` wrote of the column;
    // in a column's first write, the first filled cell, 0 when none is filled).
    // One pass over the samples: the spilled runs, read from `spills` piece by
    // piece, then those in memory. False when a run cannot be read.
    bool FillGrid(const MatSeries& series, const std::vector<std::FILE*>& spills, const GridColumn* before,
                  std::vector<double>& out);
    int WritePairs(const MatVariableSet& set);
    int WriteGrid(const MatVariableSet& set);
    // Once matio wrote the file header, the rest of the file is written here,
    // in the bytes matio writes, every write checked.
    bool StreamOwn();
    // One variable of a write and its place in the file.
    struct PairsPart {
        const std::string* name;
        const MatSeries* series;
        std::uint64_t inMemory;  // samples in memory, after the spilled ones
        std::string head;        // the matrix's bytes before its samples
        std::uint64_t at;        // file offset of the head
    };
    // Variables are put together in groups of about this many bytes, one
    // group per thread at a time, through a buffer of kPairsBuffer.
    static constexpr std::uint64_t kPairsGroupBytes = 4u << 20;
    static constexpr std::size_t kPairsBuffer = 256u << 10;
    // The head of an n x 2 double matrix; false when it cannot hold n samples.
    static bool MatrixHead(const std::string& name, std::uint64_t n, std::string* out);
    // Writes parts [first, last) at their places; 0, or the errno of the failure.
    int WritePairsGroup(const std::vector<PairsPart>& parts, std::size_t first, std::size_t last,
                        const std::vector<std::FILE*>& spills) const;
    // Keeps the first failure's errno for Close; always false.
    bool Fail(int error);
    // Sets aside `bytes` beyond the end of the gridded file (through
    // reserve_); false (errno set) when the disk does not have them.
    bool Reserve(std::uint64_t bytes);

    // A column of the gridded file as HDF5 stores it: deflated chunks of a
    // length fixed by the column's first write.
    struct GridColumn {
        std::uint64_t rows = 0;    // rows in the file
        std::uint32_t chunk = 0;   // rows a chunk holds; 0 before the first write
        std::vector<double> tail;  // the rows of the last chunk while it is not full
        bool any = false;          // a row was written
        double last = 0.0;         // the value of the last row written
    };
    // The most appending `n` values to the column adds to the file: every
    // chunk the append writes (the partly filled one it rewrites included),
    // whole or, with `deflated`, as deflate stores it, and the column's share
    // of the file's index.
    std::uint64_t AppendBound(const GridColumn& column, const double* values, std::size_t n, bool deflated);
    // Sets aside the room an append of `n` values to the column takes; false
    // (errno set) only when even its deflated chunks do not fit.
    bool ReserveAppend(const GridColumn& column, const double* values, std::size_t n);
    // Gives back what is set aside beyond the room the file always keeps.
    void TrimReserve();
    static void Appended(GridColumn& column, const double* values, std::size_t n);

    _mat_t* mat_ = nullptr;
    // The file once matio wrote its header: written here, every write checked.
    int own_ = -1;
    int error_ = 0;  // errno of the first failed write since the open
    int reserve_ = -1;              // the gridded file, for setting room aside
    std::uint64_t reservedEnd_ = 0;  // file offset up to which room is set aside
    bool gridded_ = false;
    unsigned workers_ = 1;
    std::unique_ptr<plat::WorkerPool> pool_;  // made at the first write that can use it
    plat::WorkerPool* lentPool_ = nullptr;     // DTU_PARAM_POOL: the caller's, used instead
    std::vector<double> scratch_;
    std::int32_t step_ = 0;
    std::int64_t rows_ = 0;
    std::uint64_t gridStart_ = 0;
    std::uint64_t nextStart_ = 0;
    // Working areas of the spill reads and the grid fill, kept from variable to variable.
    std::vector<char> filled_;
    std::vector<double> piece_;
    std::map<std::string, GridColumn> columns_;  // of the gridded file, by name
    std::vector<double> chunk_;                  // one chunk while its deflated size is measured
    std::vector<unsigned char> deflated_;
};

}  // namespace recstore
