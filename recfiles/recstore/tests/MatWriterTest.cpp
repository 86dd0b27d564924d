/*
 * Writes MAT files through the DTU_ calls and reads them back with scipy or h5py, so that the
 * checks rest on what outside readers see. Without a custom time a variable is stored as time and
 * value pairs. With DTU_SetCustomTime called before the open, the file is HDF5 and holds a shared
 * Time column and one value per grid cell for each variable. Load gives one text line per
 * variable, which the tests compare with lines built by Row. The handle must be closed or released
 * before the file is loaded.
 */
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace rectest {

namespace {

// name shape values..., one line per variable, doubles as "%.17g".
const char kLoadV5[] = R"(
import sys, scipy.io
m = scipy.io.loadmat(sys.argv[1])
for k in sorted(x for x in m if not x.startswith('__')):
    v = m[k]
    print(k, str(v.dtype), 'x'.join(map(str, v.shape)), *['%.17g' % x for x in v.flatten(order='F')])
)";

// Prints no shape, unlike the script above. The keys are sorted by character code, so Time comes
// before the lower-case names the tests use.
const char kLoadV73[] = R"(
import sys, h5py
with h5py.File(sys.argv[1], 'r') as f:
    for k in sorted(f.keys()):
        v = f[k][()]
        print(k, str(v.dtype), *['%.17g' % x for x in v.flatten()])
)";

// Uses EXPECT because ASSERT cannot return from a function with a result. When the script fails,
// the lines it did print still go back and the caller's comparison shows what is absent.
std::vector<std::string> Load(const char* script, const std::string& path) {
    auto result = testkit::RunPython(script, {path});
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Seventeen significant digits tell any two doubles apart, and the scripts print with the same
// format, so equal text means equal values.
std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof(text), "%.17g", v);
    return text;
}

// Builds a line as the HDF5 script prints it: name "a" with 1 and 2.5 gives "a float64 1 2.5".
std::string Row(const std::string& name, const std::vector<double>& values) {
    std::string out = name + " float64";
    for (double v : values) out += " " + Num(v);
    return out;
}

// Keeps the samples in the order given and does not sort them by time; the grid tests rely on that
// order.
MatSeries Series(std::vector<std::pair<double, double>> samples) {
    MatSeries series;
    for (auto [t, v] : samples) {
        series.times.push_back(t);
        series.values.push_back(v);
    }
    return series;
}

// Microseconds in a second: the grid's start and end are given in microseconds, the sample times
// in seconds.
constexpr std::uint64_t kUs = 1000000;

// Whether a library whose file name holds `part` is loaded in this process.
bool Loaded(const char* part) {
    // dl_iterate_phdr stops at the first callback that returns non-zero and hands that value back,
    // so 1 means found and 0 means that no loaded object matched. The lambda captures nothing, as
    // it must to serve as a C callback; the name travels through the data pointer.
    auto seen = [](dl_phdr_info* info, size_t, void* data) {
        return info->dlpi_name && std::strstr(info->dlpi_name, static_cast<const char*>(data)) ? 1 : 0;
    };
    return dl_iterate_phdr(seen, const_cast<char*>(part)) != 0;
}

}  // namespace

// A conversion that writes no MAT file carries neither the MAT library nor
// HDF5 and the network and crypto libraries behind it (megabytes of a
// conversion's peak): they load with the first MAT file, which is written whole.
TEST(MatWriter, TheMatLibraryLoadsWithTheFirstMatFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a process of its own: no earlier test loaded it
    // The exit code names the step that failed: 2 for a library loaded too early, 3 for an open or
    // write that failed, 4 for libraries still not loaded after the write.
    EXPECT_EXIT(
        {
            const bool before = Loaded("libmatio") || Loaded("libhdf5") || Loaded("libcrypto");
            int code = 0;
            {  // (the folder goes before the exit, which runs no destructor)
                testkit::TempDir dir;
                const std::string path = dir.file("first.mat");
                Handle mat(DTU_KIND_MAT);
                const bool opened = OpenFile(mat, path, DTU_MODE_WRITE);
                MatVariableSet set;
                set.variables["speed"] = Series({{0.5, 10.25}});
                const bool written = opened && DTU_Write(mat, &set, 4) == 4;
                DTU_Close(mat);
                const bool after = Loaded("libmatio") && Loaded("libhdf5");
                code = before ? 2 : !written ? 3 : !after ? 4 : 0;
            }
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MatWriter, Version5HoldsTimeValuePairsAsNx2Doubles) {
    testkit::TempDir dir;
    std::string path = dir.file("pairs.mat");
    {
        Handle mat(DTU_KIND_MAT);
        ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
        MatVariableSet set;
        set.variables["speed"] = Series({{0.5, 10.25}, {1.5, -3}, {2.25, 0}});
        set.variables["Rpm"] = Series({{7, 1e300}});
        // A series without samples leaves no variable in this form of file, so the expected lines
        // do not name it.
        set.variables["unused"] = MatSeries{};
        // The 4 is not the size of the set; a successful write returns the length it was given,
        // and a null set returns 0.
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
        EXPECT_EQ(DTU_Write(mat, nullptr, 4), 0);
        EXPECT_EQ(DTU_GetFileSize(mat), 0u);
        DTU_Close(mat);
    }
    // The values come column by column: all the times of speed, then all its values. Rpm comes
    // first because capitals sort before small letters.
    EXPECT_EQ(Load(kLoadV5, path), (std::vector<std::string>{
                                       "Rpm float64 1x2 7 1.0000000000000001e+300",
                                       "speed float64 3x2 0.5 1.5 2.25 10.25 -3 0",
                                   }));
}

TEST(MatWriter, GridTimeColumnGrowsWithEachWrite) {
    testkit::TempDir dir;
    std::string path = dir.file("grid.mat");
    {
        Handle mat(DTU_KIND_MAT);
        // From 10 s to 12.5 s in steps of 1 s makes three cells, at 10, 11 and 12 s: the started
        // last cell counts whole.
        ASSERT_TRUE(DTU_SetCustomTime(mat, 1, 10 * kUs, 12 * kUs + kUs / 2));
        ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
        MatVariableSet set;
        set.variables["a"] = Series({{10.5, 1}, {12.2, 3}});
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
        // The next flush starts after the grid: the grid goes on from 13 s.
        ASSERT_TRUE(DTU_SetCustomTime(mat, 1, 13 * kUs + kUs / 5, 15 * kUs));
        // The new range starts at 13.2 s, but cells stay aligned to the first start, so it adds
        // the cells at 13 and 14 s. The samples at 13.5 and 14.5 s fill one each.
        set.variables["a"] = Series({{13.5, 4}, {14.5, 5}});
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
        DTU_Close(mat);
    }
    EXPECT_EQ(Load(kLoadV73, path), (std::vector<std::string>{
                                        Row("Time", {10, 11, 12, 13, 14}),
                                        Row("a", {1, 1, 3, 4, 5}),
                                    }));
}

// The room a gridded write sets aside counts the chunks HDF5 stores: as long
// as the first write's rows give the largest power of two up to 4096 rows a
// chunk, each deflated at level 9, unshuffled.
TEST(MatWriter, GridColumnsAreStoredInTheChunksTheirRoomIsCountedIn) {
    // HDF5 lists the dimensions of a MAT array in reverse, so the row count and the chunk's rows
    // are at index 1.
    const char* script = R"(
import sys, h5py
with h5py.File(sys.argv[1], 'r') as f:
    for k in sorted(f.keys()):
        d = f[k]
        print(k, d.shape[1], d.chunks[1], d.compression, d.compression_opts, d.shuffle)
)";
    // The sizes lie around the steps of the rule: 1, 3, 60, 4095 and 5000 rows give chunks of 1,
    // 2, 32, 2048 and 4096.
    for (const std::uint64_t rows : {1u, 3u, 60u, 4095u, 5000u}) {
        SCOPED_TRACE(rows);
        testkit::TempDir dir;
        const std::string path = dir.file("grid.mat");
        {
            Handle mat(DTU_KIND_MAT);
            ASSERT_TRUE(DTU_SetCustomTime(mat, 1, 10 * kUs, (10 + rows) * kUs));
            ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
            MatVariableSet set;
            set.variables["a"] = Series({{10.5, 1}});
            EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
            ASSERT_TRUE(DTU_SetCustomTime(mat, 1, (10 + rows) * kUs, (10 + 2 * rows) * kUs));
            // The set still holds only the sample at 10.5 s, which lies before this range. That
            // does not matter here, as only the shape and the storage are compared.
            EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
            DTU_Close(mat);
        }
        std::uint64_t chunk = 1;
        while (chunk < 4096 && chunk * 2 <= rows) chunk *= 2;
        // The rows double with the second write but the chunk stays as the first one set it: 60
        // rows, then 120, still in chunks of 32.
        const std::string shape = std::to_string(2 * rows) + " " + std::to_string(chunk) + " gzip 9 False\n";
        EXPECT_EQ(testkit::RunPython(script, {path}).out, "Time " + shape + "a " + shape);
    }
}

TEST(MatWriter, GridCells) {
    struct Case {
        const char* what;
        MatSeries series;
        std::vector<double> expected;  // 6 cells of 1 s from 100 s
    };
    // A cell takes the samples from its start to its end, both included. Cells without one repeat
    // the cell before, and those ahead of the first filled cell take its value. In the first case
    // 102.5 fills cell 2 and 105.5 cell 5, so cells 0 and 1 get 7 from behind and cells 3 and 4
    // carry it on.
    const Case cases[] = {
        {"samples in cells 2 and 5", Series({{102.5, 7}, {105.5, 9}}), {7, 7, 7, 7, 7, 9}},
        {"a boundary sample counts for both cells", Series({{100.5, 1}, {102, 4}, {104.5, 6}}), {1, 4, 4, 4, 6, 6}},
        {"a genuine 0 is a value", Series({{101.5, 5}, {103.5, 0}}), {5, 5, 5, 0, 0, 0}},
        {"the last sample in sample order wins", Series({{100.2, 1}, {100.8, 2}, {100.5, 3}}), {3, 3, 3, 3, 3, 3}},
        {"no samples", MatSeries{}, {0, 0, 0, 0, 0, 0}},
        {"samples outside the grid", Series({{99, 1}, {106.5, 2}}), {0, 0, 0, 0, 0, 0}},
    };
    testkit::TempDir dir;
    std::string path = dir.file("cells.mat");
    MatVariableSet set;
    std::vector<std::string> expected = {Row("Time", {100, 101, 102, 103, 104, 105})};
    // The names v0 to v5 sort in the order of the cases, which lets the lines be matched by
    // position. From v10 on that would no longer hold.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string name = "v" + std::to_string(i);
        set.variables[name] = cases[i].series;
        expected.push_back(Row(name, cases[i].expected));
    }
    {
        Handle mat(DTU_KIND_MAT);
        ASSERT_TRUE(DTU_SetCustomTime(mat, 1, 100 * kUs, 106 * kUs));
        ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
    }
    // No DTU_Close came before: releasing the handle at the end of the scope has to finish the
    // file as well.
    std::vector<std::string> loaded = Load(kLoadV73, path);
    ASSERT_EQ(loaded.size(), expected.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(loaded[i + 1], expected[i + 1]) << cases[i].what;
    EXPECT_EQ(loaded[0], expected[0]);
}

TEST(MatWriter, GridMatchesTheCellByCellDefinition) {
    // Many samples, out of order, some on boundaries, some 0: the one-pass fill
    // gives what comparing every sample with every cell gives.
    const std::int32_t step = 2;
    // About 1.7e15 microseconds, below 2^53, so the conversions to double below are exact and
    // boundary comparisons do not depend on rounding.
    const std::uint64_t start = 1700000000 * kUs;
    const int cells = 40;
    MatSeries series;
    std::uint32_t state = 7;
    for (int i = 0; i < 300; ++i) {
        state = state * 1664525u + 1013904223u;
        // The remainder runs from 0 to 319, so times go from 1 s before the start to 78.75 s after
        // it, inside the 80 s grid. Quarter seconds are exact in binary, so samples do hit cell
        // boundaries.
        double t = 1700000000.0 + (state >> 8) % (cells * step * 4) / 4.0 - 1;  // quarter seconds, some before
        double v = (state >> 20) % 5 == 0 ? 0.0 : static_cast<double>((state >> 12) % 1000) - 500;
        series.times.push_back(t);
        series.values.push_back(v);
    }
    std::vector<double> reference(cells, 0.0);
    std::vector<bool> filled(cells, false);
    for (int c = 0; c < cells; ++c) {
        double lower = static_cast<double>(start + static_cast<std::uint64_t>(c) * step * kUs);
        double upper = static_cast<double>(start + static_cast<std::uint64_t>(c + 1) * step * kUs);
        // Later samples overwrite earlier ones, so the last in sample order wins whatever its
        // time. A sample on a boundary passes the test for both neighbouring cells.
        for (std::size_t s = 0; s < series.times.size(); ++s) {
            double at = series.times[s] * 1000000.0;
            if (at >= lower && at <= upper) {
                reference[c] = series.values[s];
                filled[c] = true;
            }
        }
    }
    // Starts from the first filled cell, so that empty cells ahead of it get its value. The filled
    // flags are needed because a stored 0 looks the same as an empty cell.
    double carried = 0;
    for (int c = 0; c < cells; ++c)
        if (filled[c]) {
            carried = reference[c];
            break;
        }
    for (int c = 0; c < cells; ++c) {
        if (filled[c])
            carried = reference[c];
        else
            reference[c] = carried;
    }

    testkit::TempDir dir;
    std::string path = dir.file("many.mat");
    {
        Handle mat(DTU_KIND_MAT);
        ASSERT_TRUE(DTU_SetCustomTime(mat, step, start, start + cells * step * kUs));
        ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
        MatVariableSet set;
        set.variables["x"] = series;
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
    }
    std::vector<std::string> loaded = Load(kLoadV73, path);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[1], Row("x", reference));
}

TEST(MatWriter, StepsBeyond2147SecondsKeepTheirLength) {
    testkit::TempDir dir;
    std::string path = dir.file("hours.mat");
    const std::uint64_t start = 1700000000 * kUs;
    {
        Handle mat(DTU_KIND_MAT);
        // A step of 3600 s is 3,600,000,000 microseconds, more than a signed 32-bit number holds
        // (2,147,483,647). The range ends one microsecond short of three hours and still gives
        // three cells.
        ASSERT_TRUE(DTU_SetCustomTime(mat, 3600, start, start + 3 * 3600 * kUs - 1));
        ASSERT_TRUE(OpenFile(mat, path, DTU_MODE_WRITE));
        MatVariableSet set;
        // The sample lies 100 s into the second cell; the first cell is filled back from it and
        // the third carries it on.
        set.variables["v"] = Series({{1700003700.0, 2}});
        EXPECT_EQ(DTU_Write(mat, &set, 4), 4);
    }
    EXPECT_EQ(Load(kLoadV73, path), (std::vector<std::string>{Row("Time", {1700000000, 1700003600, 1700007200}),
                                                              Row("v", {2, 2, 2})}));
}

}  // namespace rectest
