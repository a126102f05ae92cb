/*
 * Measures how long the parser takes on a DBC text that consists mostly of attribute statements.
 * The text is generated once, written to a temporary file on first use and kept until the program
 * ends. Before timing, the benchmark parses the file once and demands no diagnostics, 2,000 frames
 * and 15,001 stored assignments, so the generators and kAssignments must change together. The text
 * runs in the order header, frames, definitions, defaults, assignments.
 */
#include "bench_support.h"
#include "dbc_parser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace
{

constexpr int kAttributeFrames = 2000;
constexpr int kSignalsPerAttributeFrame = 4;
// Per frame three frame assignments and four signal assignments, and every other frame
// one more signal assignment, and one database assignment: 15,001 BA_ lines in all.
constexpr int kAssignments = kAttributeFrames * 7 + kAttributeFrames / 2 + 1;

std::string GenerateAttributeText();

const TemporaryDbcFile& AttributeFile()
{
    // A function-local static, so text generation and file writing happen on the first call and
    // later calls reuse the same path.
    static const TemporaryDbcFile file(GenerateAttributeText());
    return file;
}

void BM_ParseAttributeFile(benchmark::State& state)
{
    const DbcParser parser;
    const std::string path = AttributeFile().Path();
    const DbcParseResult check = parser.ParseFileWithDiagnostics(path);
    if (!check.diagnostics.empty() || check.database.frames.size() != kAttributeFrames ||
        check.database.attributeAssignments.size() != kAssignments)
    {
        state.SkipWithError("generated attribute file does not parse cleanly");
        return;
    }
    for (auto _ : state)
    {
        DbcParseResult result = parser.ParseFileWithDiagnostics(path);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * AttributeFile().Bytes());
    state.SetItemsProcessed(state.iterations() * kAssignments);
}
BENCHMARK(BM_ParseAttributeFile)->Unit(benchmark::kMillisecond);

std::string FrameId(int frame)
{
    // Frames 0 to 999 get standard identifiers 256 to 1255; from 1000 on bit 31 marks the
    // identifier as extended, so frame 1000 is written as 2147484648.
    return std::to_string(frame < 1000 ? 0x100 + frame : 0x80000000u + frame);
}

std::string AttributeDefinitionsAndDefaults()
{
    // NodeLayer gets a definition and a default but no assignment; BusType gets all three, so its
    // default "CAN" is replaced by "CAN FD".
    return "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\n"
           "BA_DEF_ BO_ \"VFrameFormat\" ENUM \"StandardCAN\",\"ExtendedCAN\",\"J1939PG\";\n"
           "BA_DEF_ BO_ \"GenMsgSendType\" ENUM \"Cyclic\",\"OnChange\",\"OnRequest\";\n"
           "BA_DEF_ SG_ \"GenSigStartValue\" FLOAT -1e6 1e6;\n"
           "BA_DEF_ SG_ \"SignalLabel\" STRING;\n"
           "BA_DEF_ \"BusType\" STRING;\n"
           "BA_DEF_ BU_ \"NodeLayer\" HEX 0 255;\n"
           "BA_DEF_DEF_ \"GenMsgCycleTime\" 100;\n"
           "BA_DEF_DEF_ \"VFrameFormat\" \"StandardCAN\";\n"
           "BA_DEF_DEF_ \"GenMsgSendType\" \"Cyclic\";\n"
           "BA_DEF_DEF_ \"GenSigStartValue\" 0;\n"
           "BA_DEF_DEF_ \"SignalLabel\" \"\";\n"
           "BA_DEF_DEF_ \"BusType\" \"CAN\";\n"
           "BA_DEF_DEF_ \"NodeLayer\" 0;\n"
           "BA_ \"BusType\" \"CAN FD\";\n";
}

std::string FrameAssignments(int frame)
{
    const std::string id = FrameId(frame);
    // The cycle time stays between 10 and 999, and frame 990 starts again at 10. The frame format
    // index must agree with the split at 1000 in FrameId: a mismatch would add a warning and fail
    // the check before timing.
    std::string text = "BA_ \"GenMsgCycleTime\" BO_ " + id + " " +
                       std::to_string(10 + frame % 990) + ";\nBA_ \"VFrameFormat\" BO_ " + id +
                       (frame < 1000 ? " 0;\n" : " 1;\n") + "BA_ \"GenMsgSendType\" BO_ " + id +
                       " " + std::to_string(frame % 3) + ";\n";
    for (int signal = 0; signal < kSignalsPerAttributeFrame; ++signal)
    {
        text += "BA_ \"GenSigStartValue\" SG_ " + id + " Signal" + std::to_string(signal) + " " +
                std::to_string(signal) + ".5;\n";
    }
    if (frame % 2 == 0)
    {
        // The quotes around label are written with backslashes, so reading this value takes the
        // escape path as well.
        text += "BA_ \"SignalLabel\" SG_ " + id + " Signal0 \"Generated \\\"label\\\" " +
                std::to_string(frame) + "\";\n";
    }
    return text;
}

// Frames of four byte-wide signals, then the definitions, defaults and assignments.
std::string GenerateAttributeText()
{
    std::string text = "VERSION \"attributes\"\n\nNS_ :\n\tBA_DEF_\n\tBA_\n\nBS_:\n\nBU_: Ecu\n\n";
    for (int frame = 0; frame < kAttributeFrames; ++frame)
    {
        text += "BO_ " + FrameId(frame) + " Frame" + std::to_string(frame) + ": 4 Ecu\n";
        for (int signal = 0; signal < kSignalsPerAttributeFrame; ++signal)
        {
            text += " SG_ Signal" + std::to_string(signal) + " : " + std::to_string(8 * signal) +
                    "|8@1+ (1,0) [0|255] \"\" Ecu\n";
        }
    }
    text += AttributeDefinitionsAndDefaults();
    for (int frame = 0; frame < kAttributeFrames; ++frame)
    {
        text += FrameAssignments(frame);
    }
    return text;
}

} // namespace
