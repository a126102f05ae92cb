#include "dbc_decoder.h"
#include "dbc_parser.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace
{

constexpr int kGeneratedFrames = 2000;
constexpr int kSignalsPerFrame = 10;

std::filesystem::path g_generatedFile;
std::uintmax_t g_generatedBytes = 0;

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

void DecodeBenchmark(benchmark::State& state, const DecodeFrame& definition,
                     const RawCanFrame& frame)
{
    const DecodeDatabase database({definition});
    const DbcDecoder decoder;
    if (decoder.Decode(database, frame).status != FrameDecodeStatus::Valid)
    {
        state.SkipWithError("benchmark frame does not decode");
        return;
    }
    for (auto _ : state)
    {
        DecodedFrameValue decoded = decoder.Decode(database, frame);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DecodeTypicalFrame(benchmark::State& state)
{
    DecodeBenchmark(state, TypicalFrame(),
                    RawCanFrame{0x100, false, {0x10, 0x27, 0x5A, 0x80, 0xFF, 0x38, 0x93, 0xA5}});
}
BENCHMARK(BM_DecodeTypicalFrame);

void BM_DecodeMultiplexedFrame(benchmark::State& state)
{
    DecodeBenchmark(state, MultiplexedFrame(),
                    RawCanFrame{0x200, false, {0x02, 0x34, 0x12, 0xCD, 0xAB, 0x01, 0x80, 0x5C}});
}
BENCHMARK(BM_DecodeMultiplexedFrame);

void BM_ParseGeneratedFile(benchmark::State& state)
{
    const DbcParser parser;
    const std::string path = g_generatedFile.string();
    const DbcParseResult check = parser.ParseFileWithDiagnostics(path);
    if (check.HasErrors() || check.database.frames.size() != kGeneratedFrames)
    {
        state.SkipWithError("generated file does not parse");
        return;
    }
    for (auto _ : state)
    {
        DbcParseResult result = parser.ParseFileWithDiagnostics(path);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g_generatedBytes));
    state.SetItemsProcessed(state.iterations() * kGeneratedFrames);
}
BENCHMARK(BM_ParseGeneratedFile)->Unit(benchmark::kMillisecond);

// Per frame: six Intel nibbles in bytes 0 to 2, four 10-bit Motorola signals in bytes 3 to 7,
// a comment and a value table.
std::string GenerateDbcText()
{
    std::string text =
        "VERSION \"benchmark\"\n\nNS_ :\n\tCM_\n\tVAL_\n\nBS_:\n\nBU_: Ecu Gateway\n\n";
    for (int frame = 0; frame < kGeneratedFrames; ++frame)
    {
        const std::string id = std::to_string(frame < 1000 ? 0x100 + frame : 0x80000000u + frame);
        text += "BO_ " + id + " Frame" + std::to_string(frame) + ": 8 Ecu\n";
        for (int signal = 0; signal < kSignalsPerFrame; ++signal)
        {
            std::string layout;
            if (signal < 6)
            {
                layout = std::to_string(4 * signal) + "|4@1+";
            }
            else
            {
                const int coordinate = 24 + 10 * (signal - 6);
                const int startBit = (coordinate / 8) * 8 + 7 - coordinate % 8;
                layout = std::to_string(startBit) + "|10@0-";
            }
            text += " SG_ Signal" + std::to_string(signal) + " : " + layout +
                    " (0.5,-12.25) [-268|243.5] \"unit\" Gateway\n";
        }
        text += "\n";
    }
    for (int frame = 0; frame < kGeneratedFrames; ++frame)
    {
        const std::string id = std::to_string(frame < 1000 ? 0x100 + frame : 0x80000000u + frame);
        text += "CM_ BO_ " + id + " \"Generated frame " + std::to_string(frame) + "\";\n";
        text += "VAL_ " + id + " Signal0 0 \"Off\" 1 \"On\" 15 \"Error\";\n";
    }
    return text;
}

bool WriteGeneratedFile()
{
    g_generatedFile = std::filesystem::temp_directory_path() /
                      ("dbc_benchmark_" + std::to_string(::getpid()) + ".dbc");
    const std::string text = GenerateDbcText();
    std::ofstream file(g_generatedFile, std::ios::binary);
    file << text;
    g_generatedBytes = text.size();
    return static_cast<bool>(file.flush());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv) || !WriteGeneratedFile())
    {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(g_generatedFile, ignored);
    return 0;
}
