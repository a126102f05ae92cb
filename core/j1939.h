#pragma once

#include <cstdint>

// The J1939 parameter group number of a 29-bit identifier: PDU1 formats
// (PF below 240) carry a destination address in PS, which is not part of it.
inline std::uint32_t ExtractJ1939Pgn(std::uint32_t canId)
{
    const std::uint32_t pduFormat = (canId >> 16) & 0xFFu;
    const std::uint32_t pgn = (canId >> 8) & 0x3FFFFu;
    return pduFormat <= 239u ? (pgn & 0x3FF00u) : pgn;
}
