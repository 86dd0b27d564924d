#pragma once
// MD5 (RFC 1321, by mbedTLS): the digests of device passwords and of the signal databases
// exchanged with a device, as raw bytes or as hexadecimal text.
#include "platform/WinTypes.h"

#include <array>
#include <cstddef>
#include <string>

// One running digest. It lives on the caller's stack; nothing is shared between calls.
struct Md5Context {
    DWORD state[4];   // A, B, C, D
    DWORD count[2];   // message length in bits, low word first
    BYTE buffer[64];  // bytes of a block not yet complete
    BYTE digest[16];  // set by Md5Final
};

using Md5Digest = std::array<BYTE, 16>;

void Md5Init(Md5Context* ctx);
void Md5Update(Md5Context* ctx, const BYTE* data, std::size_t length);
// Pads, adds the length and leaves the digest in ctx->digest.
void Md5Final(Md5Context* ctx);

// The raw digest of length bytes (null data counts as no bytes).
Md5Digest Md5OfBuffer(const void* data, std::size_t length);

// Digest of the zero-terminated text's bytes (terminator excluded), 32 upper-case
// hex digits. A null text counts as the empty text.
std::string Md5StringHex(const char* text);
// Digest of length bytes, 32 lower-case hex digits. A length below 0 counts as 0.
std::string Md5BufferHex(const char* data, int length);
// Each byte as "%02X" (upper) or "%02x", concatenated: 32 digits.
std::string Md5DigestToHex(const BYTE digest[16], bool upper);
