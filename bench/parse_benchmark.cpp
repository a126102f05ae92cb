/*
 * Measures two steps on generated DBC text: parsing files of 750 to 30,000 frames, and building a
 * decode database from the largest parsed model. The files are cached by frame count, so repeated
 * runs of a case and both cases at 30,000 frames share one file. Both cases first confirm that the
 * parse is complete, and in the build case parsing stays outside the timed loop.
 */
#include "bench_support.h"
#include "dbc_decode_builder.h"
#include "dbc_parser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace
{

constexpr int kSignalsPerFrame = 10;

// The identifier word of frame n: standard while it fits 11 bits, extended after that.
std::string FrameId(int frame)
{
    const std::uint32_t id = static_cast<std::uint32_t>(0x100 + frame);
    // Frame 1791 gets 0x7FF, the last standard identifier; frame 1792 gets 0x800 with bit 31 set,
    // written as 2147485696. The 750-frame file therefore has standard identifiers alone.
    return std::to_string(id <= 0x7FF ? id : 0x80000000u + id);
}

// Per signal: six Intel nibbles in bytes 0 to 2, four 10-bit Motorola signals in bytes 3 to 7.
std::string SignalLine(int frame, int signal)
{
    std::string layout;
    if (signal < 6)
    {
        layout = std::to_string(4 * signal) + "|4@1+";
    }
    else
    {
        // The coordinate counts bits from the top of byte 0, and a Motorola start bit is the
        // signal's highest bit. Signal 7 has coordinate 34, two bits into byte 4, so it starts at
        // 4 * 8 + 7 - 2 = 37. Signal 9 ends at coordinate 63, the last bit.
        const int coordinate = 24 + 10 * (signal - 6);
        const int startBit = (coordinate / 8) * 8 + 7 - coordinate % 8;
        layout = std::to_string(startBit) + "|10@0-";
    }
    return " SG_ Frame" + std::to_string(frame) + "_MeasurementValue" + std::to_string(signal) +
           " : " + layout +
           " (0.03125,-273.15) [-289.15|1000.5] \"degCelsius\" "
           "Gateway,Dashboard,Logger,Telematics\n";
}

// Frames with ten signals each; a comment on the frame and on one signal, and a value table,
// for every third frame, all after the last frame as DBC tools write them.
std::string GenerateDbcText(int frames)
{
    std::string text =
        "VERSION \"benchmark\"\n\nNS_ :\n\tCM_\n\tVAL_\n\nBS_:\n\nBU_: Ecu Gateway Dashboard\n\n";
    for (int frame = 0; frame < frames; ++frame)
    {
        text += "BO_ " + FrameId(frame) + " EngineFrame" + std::to_string(frame) + ": 8 Ecu\n";
        for (int signal = 0; signal < kSignalsPerFrame; ++signal)
        {
            text += SignalLine(frame, signal);
        }
        text += "\n";
    }
    for (int frame = 0; frame < frames; frame += 3)
    {
        const std::string id = FrameId(frame);
        const std::string signal = "Frame" + std::to_string(frame) + "_MeasurementValue3";
        text += "CM_ BO_ " + id + " \"Generated frame " + std::to_string(frame) + "\";\n";
        text += "CM_ SG_ " + id + " " + signal + " \"Temperature at sensor 3\";\n";
        text +=
            "VAL_ " + id + " " + signal + " 0 \"Off\" 1 \"On\" 14 \"Error\" 15 \"Unavailable\";\n";
    }
    return text;
}

const TemporaryDbcFile& GeneratedFile(int frames)
{
    static std::map<int, std::unique_ptr<TemporaryDbcFile>> files;
    // The subscript creates an empty slot for a new count, and the file is made when the slot is
    // empty. References handed out stay valid, since the map keeps each file behind its own
    // pointer until the program ends.
    std::unique_ptr<TemporaryDbcFile>& file = files[frames];
    if (!file)
    {
        file = std::make_unique<TemporaryDbcFile>(GenerateDbcText(frames));
    }
    return *file;
}

bool ParsesCompletely(const DbcParseResult& result, int frames)
{
    return !result.HasErrors() && result.database.frames.size() == static_cast<std::size_t>(frames);
}

void BM_ParseGeneratedFile(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const DbcParser parser;
    const TemporaryDbcFile& file = GeneratedFile(frames);
    if (!ParsesCompletely(parser.ParseFileWithDiagnostics(file.Path()), frames))
    {
        state.SkipWithError("generated file does not parse");
        return;
    }
    for (auto _ : state)
    {
        DbcParseResult result = parser.ParseFileWithDiagnostics(file.Path());
        benchmark::DoNotOptimize(result);
    }
    const auto bytes = static_cast<double>(file.Bytes());
    state.SetBytesProcessed(state.iterations() * file.Bytes());
    state.counters["MB"] = bytes / 1e6;
    // An iteration-invariant rate gives gigabytes per second, and inverting it gives nanoseconds
    // per byte: 1,000,000 bytes in 5 ms are 0.2, inverted 5.
    state.counters["ns_per_byte"] = benchmark::Counter(
        bytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseGeneratedFile)
    ->Arg(750)
    ->Arg(2000)
    ->Arg(6000)
    ->Arg(30000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// Equal to the largest argument above, so the build case reuses that file.
constexpr int kLargestFrames = 30000;

void BM_BuildParsedModel(benchmark::State& state)
{
    const DbcParseResult parsed =
        DbcParser().ParseFileWithDiagnostics(GeneratedFile(kLargestFrames).Path());
    if (!ParsesCompletely(parsed, kLargestFrames))
    {
        state.SkipWithError("generated file does not parse");
        return;
    }
    const DbcDecodeBuilder builder;
    for (auto _ : state)
    {
        // The database is destroyed at the end of each pass, so its release is timed too.
        DecodeDatabase database = builder.Build(parsed.database);
        benchmark::DoNotOptimize(database);
    }
    state.SetItemsProcessed(state.iterations() * kLargestFrames);
}
BENCHMARK(BM_BuildParsedModel)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace
