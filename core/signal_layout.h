#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

// Position of the start bit on a bit axis that runs in the signal's byte order;
// a signal of length L covers L consecutive positions from there.
inline std::uint64_t SignalStartCoordinate(std::uint32_t startBit, bool littleEndian)
{
    const std::uint64_t bit = startBit;
    return littleEndian ? bit : (bit / 8) * 8 + 7 - (bit % 8);
}

inline bool IsValidSignalLayout(std::uint32_t startBit, std::uint32_t length, bool littleEndian,
                                std::uint8_t dlc)
{
    if (length == 0 || length > 64)
    {
        return false;
    }
    const std::uint64_t end = SignalStartCoordinate(startBit, littleEndian) + length;
    return end <= static_cast<std::uint64_t>(dlc) * 8;
}

namespace dbc_detail
{

inline std::uint64_t LowBitsMask(std::uint32_t length)
{
    return length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1;
}

// The bits of each byte in the opposite order.
inline std::uint64_t ReverseBitsInBytes(std::uint64_t value)
{
    value = ((value >> 1) & 0x5555555555555555u) | ((value & 0x5555555555555555u) << 1);
    value = ((value >> 2) & 0x3333333333333333u) | ((value & 0x3333333333333333u) << 2);
    return ((value >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((value & 0x0F0F0F0F0F0F0F0Fu) << 4);
}

// The bits a signal covers as a set over the first eight payload bytes, bit n standing for
// bit n of the layout; nullopt when a bit lies beyond them. A length over 64 counts as 64, as
// in a parsed signal.
inline std::optional<std::uint64_t> PayloadBitMask(std::uint32_t startBit, std::uint32_t length,
                                                   bool littleEndian)
{
    const std::uint64_t start = SignalStartCoordinate(startBit, littleEndian);
    const std::uint64_t bits = std::min<std::uint64_t>(length, 64);
    if (bits == 0)
    {
        return std::uint64_t{0};
    }
    if (start + bits > 64)
    {
        return std::nullopt;
    }
    // Positions on the axis of the byte order run through a byte from its other end for
    // Motorola.
    const std::uint64_t positions = LowBitsMask(static_cast<std::uint32_t>(bits)) << start;
    return littleEndian ? positions : ReverseBitsInBytes(positions);
}

// How to read a signal out of eight payload bytes taken as one 64-bit window, little-endian
// for Intel and big-endian for Motorola, worked out once from the signal's layout.
struct SignalExtraction
{
    std::uint32_t windowByte = 0;    // first of the eight payload bytes
    std::uint32_t requiredBytes = 0; // payload bytes up to the signal's last one
    std::uint32_t shift = 0;         // right shift that brings the signal to bit 0
    std::uint64_t mask = 0;
    // False for an unaligned 64-bit signal, which spans nine bytes.
    bool fitsWindow = false;
};

// Only for a layout that fits the payload (IsValidSignalLayout). The window ends inside the
// declared payload where it can, so that a full payload fills it for every signal.
inline SignalExtraction MakeSignalExtraction(std::uint32_t startBit, std::uint32_t length,
                                             bool littleEndian, std::uint8_t dlc)
{
    const std::uint64_t first = SignalStartCoordinate(startBit, littleEndian);
    const std::uint64_t firstByte = first / 8;
    const std::uint64_t lastByte = (first + length - 1) / 8;
    const std::uint64_t lastWindowByte = dlc > 8 ? dlc - 8u : 0u;
    SignalExtraction extraction;
    extraction.windowByte = static_cast<std::uint32_t>(std::min(firstByte, lastWindowByte));
    extraction.requiredBytes = static_cast<std::uint32_t>(lastByte + 1);
    extraction.mask = LowBitsMask(length);
    extraction.fitsWindow = lastByte < extraction.windowByte + 8u;
    if (extraction.fitsWindow)
    {
        const std::uint64_t offset = first - 8u * extraction.windowByte;
        extraction.shift = static_cast<std::uint32_t>(littleEndian ? offset : 64 - offset - length);
    }
    return extraction;
}

} // namespace dbc_detail
