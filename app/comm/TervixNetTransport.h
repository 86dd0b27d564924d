#pragma once
// The classic network loggers, over the TERVIX network protocol.
#include "app/comm/NetTransport.h"
#include "app/comm/TERVIXNetProtocol.h"

class CTervixNetTransport final : public CNetTransport<CTERVIXNetProtocol> {
public:
    using CNetTransport::CNetTransport;

    int SetDeviceConfig(const char* data, int length) override;
    int ReadDeviceConfig(ByteBuffer& out) override;
    int GetDeviceLogSize() override;
    BOOL SetRecording(int start) override;
    // The first four status bytes.
    BOOL GetDeviceStatus(DevStatusBytes& out) override;
    BOOL ClearDeviceStorage() override;
    int GetFirmwareUpdateState(int& out) override;
};
