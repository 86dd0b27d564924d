/*
 * Flattens a NetBoardInfo into a BoardInfoRecord: the serial text becomes wide and two Further
 * entries become separate fields.
 */
#include "app/comm/NetDevInfo.h"

#include "app/Utility.h"

BoardInfoRecord ToBoardInfoRecord(const NetBoardInfo& info) {
    BoardInfoRecord out;
    out.HwVersion = info.HwVersion;
    out.FwVersion = info.FwVersion;
    out.SerialNo = AnsiToWide(info.SerialNo);
    out.Extra0 = info.Further[0];
    out.Extra1 = info.Further[1];
    return out;
}
