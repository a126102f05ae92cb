/*
 * Compares two definition records member by member, so that a check can tell whether a copy kept
 * its content. SameFrame settles the frame's own members and the signal count first, then hands
 * each pair of signals to SameSignal.
 */
#pragma once

#include "frame_info.h"
#include "signal_info.h"

#include <cstddef>

// Field-by-field equality of the definition records, which declare no comparison of their own.
inline bool SameSignal(const SignalInfo& a, const SignalInfo& b)
{
    // Floating-point members are compared exactly, without a tolerance, so a NaN factor or limit
    // makes a signal unequal even to itself.
    return a.multiplexing.role == b.multiplexing.role &&
           a.multiplexing.value == b.multiplexing.value && a.name == b.name &&
           a.startBit == b.startBit && a.length == b.length &&
           a.isLittleEndian == b.isLittleEndian && a.isSigned == b.isSigned &&
           a.factor == b.factor && a.offset == b.offset && a.minimum == b.minimum &&
           a.maximum == b.maximum && a.unit == b.unit && a.receivers == b.receivers &&
           a.valueDescriptions == b.valueDescriptions && a.comment == b.comment &&
           a.attributes == b.attributes;
}

inline bool SameFrame(const FrameInfo& a, const FrameInfo& b)
{
    if (a.name != b.name || a.canId != b.canId || a.isExtended != b.isExtended || a.pgn != b.pgn ||
        a.hasPgn != b.hasPgn || a.dlc != b.dlc || a.transmitter != b.transmitter ||
        a.comment != b.comment || a.frameFormat != b.frameFormat ||
        a.cycleTimeMs != b.cycleTimeMs || a.attributes != b.attributes ||
        a.signals.size() != b.signals.size())
    {
        return false;
    }
    // The sizes are equal here, so one index is valid in both lists. The same signals in another
    // order count as a difference.
    for (std::size_t i = 0; i < a.signals.size(); ++i)
    {
        if (!SameSignal(a.signals[i], b.signals[i]))
        {
            return false;
        }
    }
    return true;
}
