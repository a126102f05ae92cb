/*
 * Holds one frame's definition and owns its signals by value, so a copy duplicates them.
 */
#pragma once

#include "attributes.h"
#include "signal_info.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct FrameInfo
{
    std::string name;
    std::uint32_t canId = 0; // without flag bits, at most 29 bits
    bool isExtended = false;
    // Meaningful only when hasPgn is set, since 0 is itself a valid PGN.
    std::uint32_t pgn = 0;
    bool hasPgn = false;
    std::uint8_t dlc = 0; // payload length in bytes
    std::string transmitter;
    std::string comment;
    std::vector<SignalInfo> signals;
    std::optional<std::string> frameFormat;
    std::optional<std::uint32_t> cycleTimeMs;
    AttributeMap attributes;
};
