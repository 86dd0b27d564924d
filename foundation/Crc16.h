#pragma once
// CRC-16/MODBUS: the check value that closes the packets of both UDP network
// protocols.
#include "platform/WinTypes.h"

#include <cstdint>

// CRC-16/MODBUS (polynomial 0x8005 reflected, start 0xFFFF, no final XOR) of the
// bytes; 0 for null data or no bytes. Only the low 16 bits of length count, so
// one call covers at most 65535 bytes: the packets it closes stay well below
// that. A length below 0 counts as no bytes.
std::uint16_t Crc16Modbus(const BYTE* data, int length);
