#pragma once
// The cipher of the device handshake: AES-128 on single 16-byte blocks, applied
// three times in a row, under the device key of the settings. The key is never
// logged and never kept longer than one handshake.
#include "platform/WinTypes.h"

#include <array>

using CipherBlock = std::array<BYTE, 16>;

CipherBlock TripleEncrypt(const BYTE key[16], const CipherBlock& block);
CipherBlock TripleDecrypt(const BYTE key[16], const CipherBlock& block);

// d[i] = c[i] XOR c[15 - i]: what the device must prove it can compute.
CipherBlock HandshakeExpected(const CipherBlock& challenge);

// 16 challenge bytes from the system's random source, each 1..255. False when
// the random source fails.
bool MakeChallenge(CipherBlock* challenge);
