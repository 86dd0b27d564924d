#pragma once
// MatFile: the MAT writer behind a kind-1 handle. Without a time grid each
// variable becomes an n x 2 matrix [time, value] in a MAT 5 file; with a grid
// (DTU_SetCustomTime before the first open) a MAT 7.3 file gets a "Time" column
// and one column per variable, resampled onto the grid and appended per write.
#include "recfiles/recstore/IFile.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

private:
    // The grid cells of one variable into `out`: cell i holds the last sample
    // (in sample order) whose time lies in cell i's bounds, both included
    // (microseconds); cells without a sample take the value of the filled cell
    // before them (the first filled cell for leading ones, 0 when none is
    // filled). One pass over the samples: the spilled runs, read from `spill`
    // piece by piece, then those in memory. False when a run cannot be read.
    bool FillGrid(const MatSeries& series, std::FILE* spill, std::vector<double>& out);
    int WritePairs(const MatVariableSet& set);
    int WriteGrid(const MatVariableSet& set);
    // Variables with spilled samples are written here, element by element in
    // the bytes matio writes, the samples streamed from the spill file. Once
    // used, the rest of the file goes this way too (matio only wrote the header).
    bool StreamOwn();
    bool StreamVariable(const std::string& name, const MatSeries& series, std::FILE* spill);
    // Buffered writes to own_; false (errno set) when a write failed.
    bool PutOwn(const void* data, std::size_t size);
    bool FlushOwn();
    // Appends `bytes` bytes at `at` of the spill file to the file.
    bool CopySpilled(std::FILE* spill, std::uint64_t at, std::uint64_t bytes);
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
    std::vector<char> ownBuffer_;
    int error_ = 0;  // errno of the first failed write since the open
    int reserve_ = -1;              // the gridded file, for setting room aside
    std::uint64_t reservedEnd_ = 0;  // file offset up to which room is set aside
    bool gridded_ = false;
    bool copyInKernel_ = true;  // until the system says it cannot copy between these files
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
