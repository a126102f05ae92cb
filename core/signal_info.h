#pragma once

#include "attributes.h"
#include "multiplexing.h"
#include "value_descriptions.h"

#include <cstdint>
#include <string>
#include <vector>

struct SignalInfo
{
    Multiplexing multiplexing;
    std::string name;
    // Bit n is bit n mod 8 of payload byte n div 8; the least significant bit
    // for Intel, the most significant for Motorola.
    std::uint32_t startBit = 0;
    std::uint32_t length = 0;
    bool isLittleEndian = true;
    bool isSigned = false;
    double factor = 1.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string unit;
    std::vector<std::string> receivers;
    ValueDescriptions valueDescriptions;
    std::string comment;
    AttributeMap attributes;
};
