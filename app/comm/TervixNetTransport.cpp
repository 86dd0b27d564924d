/*
 * Forwards the classic loggers' transport calls to the TERVIX protocol, adding the device's MAC
 * text from Mac() to each.
 */
#include "app/comm/TervixNetTransport.h"

#include <cstring>

int CTervixNetTransport::SetDeviceConfig(const char* data, int length) {
    return m_protocol.SetDeviceConfig(reinterpret_cast<const std::uint8_t*>(data), length, Mac());
}

int CTervixNetTransport::ReadDeviceConfig(ByteBuffer& out) {
    NetBytes bytes;
    if (!m_protocol.ReadDeviceConfig(bytes, Mac())) return 0;
    out.assign(bytes.begin(), bytes.end());
    return 1;
}

// Fetches the whole log to learn its size; 0 stands for a failed fetch as well as for an empty
// log.
int CTervixNetTransport::GetDeviceLogSize() {
    NetBytes log;
    return m_protocol.FetchDeviceLog(log, Mac()) ? static_cast<int>(log.size()) : 0;
}

BOOL CTervixNetTransport::SetRecording(int start) { return m_protocol.SetRecording(start, Mac()); }

BOOL CTervixNetTransport::GetDeviceStatus(DevStatusBytes& out) {
    // The bytes are collected locally, so out.Bytes changes only when the request succeeds.
    std::uint8_t four[4];
    if (!m_protocol.GetDeviceStatus(four, Mac(), &out.CleanStateKnown)) return FALSE;
    std::memcpy(out.Bytes, four, 4);
    return TRUE;
}

BOOL CTervixNetTransport::ClearDeviceStorage() { return m_protocol.ClearDeviceStorage(Mac()); }

int CTervixNetTransport::GetFirmwareUpdateState(int& out) { return m_protocol.GetFirmwareUpdateState(&out, Mac()); }
