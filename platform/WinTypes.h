#pragma once
// The small set of fixed-width names the suite's interfaces are written in.
// They keep the documented widths of the device and file records.
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LANGID = std::uint16_t;
using INT64 = std::int64_t;
using UINT64 = std::uint64_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct POINT {
    int x = 0;
    int y = 0;
};
