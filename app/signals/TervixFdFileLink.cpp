/*
 * Forwards each call to the protocol singleton and looks up the current device anew every time, so
 * a change of device takes effect with the next request.
 */
#include "app/signals/TervixFdFileLink.h"

#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/config/IDeviceMgr.h"

bool CTervixFdFileLink::DeviceTakesFiles() { return GetDeviceMgr()->Connection().DeviceFiles; }

bool CTervixFdFileLink::SendRequest(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length) {
    const std::wstring mac = GetDeviceMgr()->GetCurDevice().Mac;
    return CTERVIXFDNetProtocol::GetInstance().SendRequest(mac, cmd, sub, payload, length) != 0;
}

bool CTervixFdFileLink::RequestWithResponse(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload,
                                            int length, std::vector<std::uint8_t>& answer) {
    const std::wstring mac = GetDeviceMgr()->GetCurDevice().Mac;
    NetBytes bytes;
    const bool ok = CTERVIXFDNetProtocol::GetInstance().RequestWithResponse(mac, cmd, sub, payload, length, bytes) != 0;
    answer.assign(bytes.begin(), bytes.end());
    // A request that succeeds without any bytes still counts as failed. `answer` has been replaced
    // either way, so a caller's old content does not survive.
    return ok && !answer.empty();
}
