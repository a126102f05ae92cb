/*
 * Builds by hand a definition model of three frames that checks can use as input or as the
 * expected result. A local helper makes plain 8-bit signals, which are given their details and
 * then copied into their frames. The model is returned by value, so callers can change theirs
 * freely.
 */
#pragma once

#include "dbc_database.h"

#include <cstdint>
#include <string>

// The model that parsing tests/fixtures/sample.dbc with J1939 enabled gives: Standard (291),
// Extended (291, PGN 0) and J1939 (0x18F00442, PGN 0xF004). Header-only, so that programs
// that link no parser can use it too.
inline DbcDatabase SampleModel()
{
    const auto signal = [](const std::string& name, std::uint32_t startBit)
    {
        SignalInfo info;
        info.name = name;
        info.startBit = startBit;
        info.length = 8;
        return info;
    };
    SignalInfo mode = signal("Mode", 0);
    mode.multiplexing.role = MultiplexRole::Selector;
    mode.maximum = 255;
    mode.receivers = {"ReceiverA"};
    mode.comment = "Selector comment";
    // The integer type is part of the key: unsigned 3 here, signed -2 for the signed signal below.
    mode.valueDescriptions[std::uint64_t{3}] = "Selected";
    SignalInfo state = signal("State", 8);
    state.multiplexing = {MultiplexRole::Branch, 3};
    state.factor = 2;
    state.offset = 1;
    state.minimum = 1;
    // The largest raw byte gives 255 * 2 + 1 = 511, and raw 0 gives the minimum of 1.
    state.maximum = 511;
    state.unit = "km/h";
    state.receivers = {"ReceiverA", "ReceiverB"};
    state.comment = "Standard signal comment";
    state.valueDescriptions[std::uint64_t{4}] = "Standard four";
    // Motorola start bit 7 is the top bit of byte 0, so the eight bits fill that byte.
    SignalInfo motorola = signal("State", 7);
    motorola.isLittleEndian = false;
    motorola.isSigned = true;
    motorola.factor = 0.5;
    motorola.offset = -3;
    // Signed raw -128 gives -128 * 0.5 - 3 = -67, and raw 127 gives 60.5.
    motorola.minimum = -67;
    motorola.maximum = 60.5;
    motorola.unit = "deg C";
    motorola.receivers = {"ReceiverB"};
    motorola.comment = "Extended signal comment";
    motorola.valueDescriptions[std::int64_t{-2}] = "Extended minus two";

    FrameInfo standard;
    standard.name = "Standard";
    standard.canId = 291;
    standard.dlc = 2;
    standard.transmitter = "SenderA";
    standard.comment = "Standard frame comment";
    standard.signals = {mode, state};
    FrameInfo extended;
    extended.name = "Extended";
    extended.canId = 291;
    extended.isExtended = true;
    extended.hasPgn = true;
    extended.dlc = 1;
    extended.transmitter = "SenderB";
    extended.comment = "Extended frame comment";
    extended.signals = {motorola};
    FrameInfo j1939;
    j1939.name = "J1939";
    j1939.canId = 0x18F00442;
    j1939.isExtended = true;
    j1939.hasPgn = true;
    // The PGN is the identifier without its low byte and priority bits: 0x18F00442 gives 0xF004.
    j1939.pgn = 0xF004;
    j1939.transmitter = "SenderC";
    DbcDatabase model;
    model.frames = {standard, extended, j1939};
    return model;
}
