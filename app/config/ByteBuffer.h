#pragma once
// The byte buffer the device manager and the network protocols carry
// configuration images, JSON payloads and packet bodies in. Whoever declares
// one owns it; its storage goes with it.
#include <vector>

using ByteBuffer = std::vector<char>;
