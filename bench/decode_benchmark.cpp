/*
 * Times the decoding of one fixed eight-byte frame for three layouts: mixed byte orders,
 * multiplexed, and purely Motorola. These cases build a one-frame database and pass it with a
 * payload to DecodeLoop, which checks the decode before timing it. A fourth case fills result
 * records for the Motorola layout from values decoded beforehand, so its distance from the full
 * decode shows what the decoder spends beyond building its result. A payload's identifier must
 * match the canId of its definition.
 */
#include "bench_support.h"
#include "dbc_decoder.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{

DecodeSignal MakeSignal(const char* name, ByteOrder order, std::uint32_t startBit,
                        std::uint32_t length, ValueType type = ValueType::Unsigned,
                        double factor = 1.0, double offset = 0.0)
{
    DecodeSignal signal;
    signal.name = name;
    signal.byteOrder = order;
    signal.startBit = startBit;
    signal.length = length;
    signal.valueType = type;
    signal.factor = factor;
    signal.offset = offset;
    // Limits far outside what these signals of at most 16 bits can reach, so no value falls out of
    // range.
    signal.minimum = -1e9;
    signal.maximum = 1e9;
    return signal;
}

// Eight signals over eight bytes, Intel and Motorola mixed.
DecodeFrame TypicalFrame()
{
    DecodeFrame frame;
    frame.name = "EngineData";
    frame.canId = 0x100;
    frame.dlc = 8;
    // Each bit of the eight bytes belongs to one signal: in byte 6 Gear takes the low nibble and
    // Mode the high one, in byte 7 Brake takes bit 0 and Counter the seven bits above it.
    frame.signals = {
        MakeSignal("EngineSpeed", ByteOrder::Intel, 0, 16, ValueType::Unsigned, 0.125),
        MakeSignal("CoolantTemp", ByteOrder::Intel, 16, 8, ValueType::Unsigned, 1.0, -40.0),
        MakeSignal("Throttle", ByteOrder::Motorola, 31, 8, ValueType::Unsigned, 0.4),
        MakeSignal("Torque", ByteOrder::Motorola, 39, 16, ValueType::Signed, 0.5),
        MakeSignal("Gear", ByteOrder::Intel, 48, 4),
        MakeSignal("Mode", ByteOrder::Motorola, 55, 4),
        MakeSignal("Brake", ByteOrder::Intel, 56, 1),
        MakeSignal("Counter", ByteOrder::Motorola, 63, 7),
    };
    return frame;
}

// One selector, four branches of three signals each and one unconditional signal.
DecodeFrame MultiplexedFrame()
{
    static const char* const names[4][3] = {
        {"A0", "B0", "C0"}, {"A1", "B1", "C1"}, {"A2", "B2", "C2"}, {"A3", "B3", "C3"}};
    DecodeFrame frame;
    frame.name = "Multiplexed";
    frame.canId = 0x200;
    frame.dlc = 8;
    DecodeSignal selector = MakeSignal("Selector", ByteOrder::Intel, 0, 8);
    selector.multiplexing.role = MultiplexRole::Selector;
    frame.signals.push_back(selector);
    for (std::uint64_t branch = 0; branch < 4; ++branch)
    {
        // Even branches are Intel and odd ones Motorola, all over the same bytes 1 to 6; the
        // selector value decides which three signals apply.
        const bool intel = branch % 2 == 0;
        const ByteOrder order = intel ? ByteOrder::Intel : ByteOrder::Motorola;
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            // Bytes 1 and 2, 3 and 4, 5 and 6; Motorola start bits name the high byte's bit 7.
            const std::uint32_t startBit = intel ? 8 + 16 * i : 15 + 16 * i;
            DecodeSignal signal =
                MakeSignal(names[branch][i], order, startBit, 16, ValueType::Signed, 0.01);
            signal.multiplexing.role = MultiplexRole::Branch;
            signal.multiplexing.value = branch;
            frame.signals.push_back(signal);
        }
    }
    frame.signals.push_back(MakeSignal("Checksum", ByteOrder::Intel, 56, 8));
    return frame;
}

// Start bit of a Motorola signal whose most significant bit lies at position `coordinate`
// of the big-endian bit string that begins with bit 7 of byte 0.
std::uint32_t MotorolaStartBit(std::uint32_t coordinate)
{
    // Bits in a byte are numbered from 0 at the low end, while the coordinate counts from the high
    // end, hence 7 minus the remainder. Coordinate 12 lies in byte 1, fifth bit from the top: 8 +
    // 7 - 4 = 11.
    return (coordinate / 8) * 8 + 7 - coordinate % 8;
}

// Ten Motorola signals that fill eight bytes, signed and unsigned, scaled and not.
DecodeFrame MotorolaFrame()
{
    struct Layout
    {
        const char* name;
        std::uint32_t length;
        ValueType type;
        double factor;
        double offset;
    };
    static const Layout layouts[] = {
        {"VehicleSpeed", 8, ValueType::Unsigned, 0.5, 0.0},
        {"GearRequest", 4, ValueType::Unsigned, 1.0, 0.0},
        {"DriveMode", 4, ValueType::Unsigned, 1.0, 0.0},
        {"SteeringAngle", 12, ValueType::Signed, 0.1, 0.0},
        {"BrakeLevel", 4, ValueType::Unsigned, 1.0, 0.0},
        {"AccelPedal", 8, ValueType::Unsigned, 0.4, 0.0},
        {"YawRate", 6, ValueType::Signed, 0.25, 0.0},
        {"Flags", 2, ValueType::Unsigned, 1.0, 0.0},
        {"LateralAccel", 10, ValueType::Signed, 0.01, -2.0},
        {"RollingCount", 6, ValueType::Unsigned, 1.0, 0.0},
    };
    DecodeFrame frame;
    frame.name = "ChassisData";
    frame.canId = 0x300;
    frame.dlc = 8;
    std::uint32_t coordinate = 0;
    for (const Layout& layout : layouts)
    {
        frame.signals.push_back(MakeSignal(layout.name, ByteOrder::Motorola,
                                           MotorolaStartBit(coordinate), layout.length, layout.type,
                                           layout.factor, layout.offset));
        // The next signal begins right after this one, so the lengths may add up to 64 at most,
        // which they do exactly. SteeringAngle starts at coordinate 16, bit 23, and runs on into
        // the high nibble of byte 3.
        coordinate += layout.length;
    }
    return frame;
}

// Shared by two cases so that both produce the same values. 0x7B gives a VehicleSpeed of 61.5, and
// the 12 bits 0xF24 give a SteeringAngle of -220 * 0.1 = -22.
const RawCanFrame kMotorolaPayload{0x300, false, {0x7B, 0x31, 0xF2, 0x4C, 0x9D, 0x83, 0x1E, 0x6A}};

void DecodeBenchmark(benchmark::State& state, const DecodeFrame& definition,
                     const RawCanFrame& frame)
{
    DecodeLoop(state, DecodeDatabase({definition}), frame);
}

void BM_DecodeTypicalFrame(benchmark::State& state)
{
    // Bytes 0x10 0x27 read as Intel are 10000, an EngineSpeed of 1250; 0xFF38 read as signed
    // Motorola is -200, a Torque of -100.
    DecodeBenchmark(state, TypicalFrame(),
                    RawCanFrame{0x100, false, {0x10, 0x27, 0x5A, 0x80, 0xFF, 0x38, 0x93, 0xA5}});
}
BENCHMARK(BM_DecodeTypicalFrame);

void BM_DecodeMultiplexedFrame(benchmark::State& state)
{
    // Selector byte 2 picks the third branch, which is Intel: A2 reads 0x1234, which is 46.6 after
    // scaling.
    DecodeBenchmark(state, MultiplexedFrame(),
                    RawCanFrame{0x200, false, {0x02, 0x34, 0x12, 0xCD, 0xAB, 0x01, 0x80, 0x5C}});
}
BENCHMARK(BM_DecodeMultiplexedFrame);

void BM_DecodeMotorolaFrame(benchmark::State& state)
{
    DecodeBenchmark(state, MotorolaFrame(), kMotorolaPayload);
}
BENCHMARK(BM_DecodeMotorolaFrame);

// What a decode of the Motorola frame cannot avoid: its result records with the same
// aliasing definition pointers, keys with names and values, and nothing else.
void BM_DecodeMotorolaFrameResultOnly(benchmark::State& state)
{
    const DecodeDatabase database({MotorolaFrame()});
    const std::shared_ptr<const DecodeFrame> frame = database.FindFrame(FrameKey(0x300, false));
    // Decoded once outside the loop. The loop pairs its signals with the definitions by index, so
    // it must hold one value per signal in definition order.
    const DecodedFrameValue reference = DbcDecoder().Decode(database, kMotorolaPayload);
    for (auto _ : state)
    {
        DecodedFrameValue result;
        result.key = frame->GetKey();
        result.signals.reserve(frame->signals.size());
        for (std::size_t i = 0; i < frame->signals.size(); ++i)
        {
            const DecodeSignal& signal = frame->signals[i];
            const DecodedSignalValue& expected = reference.signals[i];
            DecodedSignalValue& value = result.signals.emplace_back();
            // The aliasing constructor shares ownership of the whole frame while pointing at one
            // signal: a count goes up, nothing is allocated, and the frame lives as long as a
            // value refers to it.
            value.definition = std::shared_ptr<const DecodeSignal>(frame, &signal);
            value.key.frame = result.key;
            value.key.name = signal.name;
            value.rawValue = expected.rawValue;
            value.physicalValue = expected.physicalValue;
            value.valid = true;
            value.status = SignalDecodeStatus::Valid;
        }
        result.definition = frame;
        result.valid = true;
        result.status = FrameDecodeStatus::Valid;
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeMotorolaFrameResultOnly);

} // namespace
