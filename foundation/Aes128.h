#pragma once
// AES-128 encryption of one 16-byte block (FIPS-197, by mbedTLS): the device
// passwords sent over USB are one block encrypted under the device key.
#include "platform/WinTypes.h"

#include <array>
#include <string>

// The expanded key of one AES-128 key. The caller owns it (on its stack); it holds
// no pointer into itself, so copies stay valid.
struct Aes128Context {
    int rounds = 0;                    // 10 once a key is set, 0 before
    std::array<DWORD, 44> roundKeys{};  // the 4 key words and 40 expanded words
};

// Expands any 16-byte key.
void Aes128Init(Aes128Context* ctx, const BYTE key[16]);

// The device key: [Device] CipherKey (32 hex digits) of "config/device.ini"
// beside the program. False when the file, the key or its 32 digits are missing.
bool GetDeviceCipherKey(BYTE key[16]);

// Expands the device key. False when it is not set; the context is then left
// without a key (rounds 0) and must not be used.
bool Aes128InitFixedKey(Aes128Context* ctx);

// Encrypts one block: no chaining, no padding. in and out may be the same bytes.
void Aes128EncryptBlock(const Aes128Context* ctx, const BYTE in[16], BYTE out[16]);

// The device password form: the first 16 characters, each cut to its low 8 bits,
// zero-padded to one block, encrypted once under the device key, as 32
// upper-case hex digits. Empty when the device key is not set.
std::string EncryptDevicePassword(const std::wstring& password);
