#pragma once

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
