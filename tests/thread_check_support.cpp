/*
 * Turns parse results and decoded frames into plain text, so that two runs can be compared as
 * strings. DescribeSampleRun parses a file, builds a decode database from the result and decodes
 * the sample traffic with it, adding each stage's text in that order. The small helpers write
 * numbers, raw values and frame keys the same way wherever they appear.
 */
#include "thread_check_support.h"

#include "dbc_decode_builder.h"
#include "decode_database.h"

#include <charconv>
#include <cstdint>
#include <variant>

namespace
{

std::string NumberText(double value)
{
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // buffer is large enough.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string RawText(const RawSignalValue& value)
{
    return std::visit([](auto number) { return std::to_string(number); }, value);
}

std::string KeyText(const FrameKey& key)
{
    // The suffix keeps equal identifiers apart: 291 gives "291s" as a standard and "291x" as an
    // extended frame.
    return std::to_string(key.canId) + (key.isExtended ? "x" : "s");
}

std::string DescribeSignal(const DecodedSignalValue& signal)
{
    // The description may be null and is then written as "-". A trailing "!" marks an invalid
    // value and "?" a missing definition.
    const std::string* description = signal.GetValueDescription();
    return " " + signal.key.name + "=" + std::to_string(static_cast<int>(signal.status)) + "/" +
           RawText(signal.rawValue) + "/" + NumberText(signal.physicalValue) + "/" +
           (description ? *description : "-") + (signal.valid ? "" : "!") +
           (signal.definition ? "" : "?");
}

} // namespace

std::vector<RawCanFrame> SampleTraffic()
{
    // Mode 3 selects State and Mode 2 does not; the third frame lacks its second byte. 0x18F00499
    // differs from the defined 0x18F00442 in the low byte alone, so the PGN is the same.
    return {
        {291, false, {0x03, 0x04}}, {291, false, {0x02, 0x04}}, {291, false, {0x03}},
        {291, true, {0xFE}},        {0x18F00442, true, {}},     {0x18F00499, true, {}},
        {0x7FF, false, {0x00}},
    };
}

std::string DescribeParse(const DbcParseResult& result)
{
    std::string text;
    for (const DbcDiagnostic& diagnostic : result.diagnostics)
    {
        text +=
            "diagnostic " + std::to_string(diagnostic.lineNumber) + " " + diagnostic.message + "\n";
    }
    for (const FrameInfo& frame : result.database.frames)
    {
        // A frame without a PGN shows "-", which keeps it apart from one whose PGN is 0.
        text += "frame " + frame.name + " " + KeyText({frame.canId, frame.isExtended}) + " pgn " +
                (frame.hasPgn ? std::to_string(frame.pgn) : "-") + " " + frame.comment + ":";
        for (const SignalInfo& signal : frame.signals)
        {
            text += " " + signal.name + "(" + signal.comment + ", " +
                    std::to_string(signal.valueDescriptions.size()) + ")";
        }
        text += "\n";
    }
    return text;
}

std::string DescribeDecoded(const DecodedFrameValue& frame)
{
    std::string text =
        KeyText(frame.key) + " " + (frame.definition ? frame.definition->name : std::string("-")) +
        " " + std::to_string(static_cast<int>(frame.status)) + (frame.valid ? "" : "!") + ":";
    for (const DecodedSignalValue& signal : frame.signals)
    {
        text += DescribeSignal(signal);
    }
    return text + "\n";
}

std::string DescribeSampleRun(const DbcParser& parser, const std::string& path)
{
    // An empty database is read before the parse; moving this line down would change what a fresh
    // process touches first.
    std::string text = "empty " + std::to_string(DecodeDatabase().GetFrames().size()) + "\n";
    const DbcParseResult result = parser.ParseFileWithDiagnostics(path);
    text += DescribeParse(result);
    const DecodeDatabase database = DbcDecodeBuilder().Build(result.database);
    text += "built " + std::to_string(database.GetFrames().size()) + "\n";
    for (const RawCanFrame& frame : SampleTraffic())
    {
        text += DescribeDecoded(DbcDecoder().Decode(database, frame));
    }
    return text;
}
