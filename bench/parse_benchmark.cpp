#include "bench_support.h"
#include "dbc_parser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{

constexpr int kGeneratedFrames = 2000;
constexpr int kSignalsPerFrame = 10;

std::string GenerateDbcText();

const TemporaryDbcFile& GeneratedFile()
{
    static const TemporaryDbcFile file(GenerateDbcText());
    return file;
}

void BM_ParseGeneratedFile(benchmark::State& state)
{
    const DbcParser parser;
    const std::string path = GeneratedFile().Path();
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
    state.SetBytesProcessed(state.iterations() * GeneratedFile().Bytes());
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

} // namespace
