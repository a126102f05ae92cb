#pragma once

#include <algorithm>
#include <cstdint>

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
