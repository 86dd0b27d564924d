/*
 * Turns the board information of a network device into the USB board record.
 */
#include "app/config/NetDevInfo.h"

#include <algorithm>
#include <cstring>

BoardInfoRecord ToBoardInfoRecord(const NetBoardInfo& info) {
    BoardInfoRecord out{};
    out.hw_Version = info.HwVersion;
    out.fw_Version = info.FwVersion;
    out.dr_Version = info.VersionWords[0];
    out.in_Version = info.VersionWords[1];
    out.can_Num = info.CanCount;
    // Longer text is cut to the field, shorter text is followed by the zeros of out{}.
    std::memcpy(out.str_Serial_Num, info.SerialNo.data(), std::min(info.SerialNo.size(), sizeof(out.str_Serial_Num)));
    std::memcpy(out.str_hw_Type, info.HwType.data(), std::min(info.HwType.size(), sizeof(out.str_hw_Type)));
    for (int i = 0; i < 4; ++i) out.further[i] = info.Further[i];
    return out;
}
