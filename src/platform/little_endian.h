// Integers in the byte order of every file the program reads and writes:
// the least significant byte first, whatever the host.
#pragma once

#include <stdint.h>

constexpr uint16_t LoadLittleEndian16(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

constexpr void StoreLittleEndian16(uint8_t* b, uint16_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
}

constexpr uint32_t LoadLittleEndian32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

constexpr void StoreLittleEndian32(uint8_t* b, uint32_t v) {
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
