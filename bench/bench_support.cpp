/*
 * Provides what the benchmarks share: DBC text in a temporary file, a large model built in memory
 * and a checked decode loop. The file lasts as long as its object, whereas the model is built on
 * first use and then handed out by reference for the rest of the run. DecodeLoop does its check
 * before the timed loop, so the check costs no measured time.
 */
#include "bench_support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

TemporaryDbcFile::TemporaryDbcFile(const std::string& text)
{
    static std::atomic<int> count{0};
    // Process id and a running count make the name, so neither parallel runs nor several objects
    // in one run share a file.
    m_path =
        std::filesystem::temp_directory_path() /
        ("dbc_benchmark_" + std::to_string(::getpid()) + "_" + std::to_string(count++) + ".dbc");
    // Binary mode writes the text unchanged, which keeps m_bytes equal to the file size.
    std::ofstream file(m_path, std::ios::binary);
    file << text;
    if (!file.flush())
    {
        throw std::runtime_error("cannot write " + m_path.string());
    }
    m_bytes = static_cast<std::int64_t>(text.size());
}

TemporaryDbcFile::~TemporaryDbcFile()
{
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

namespace
{

constexpr int kLargeFrames = 30000;
constexpr int kLargeSignals = 280000;

FrameInfo LargeFrame(int index, int signalCount)
{
    FrameInfo frame;
    frame.name = "Frame" + std::to_string(index);
    frame.canId = static_cast<std::uint32_t>(index);
    frame.isExtended = index >= 0x800;
    frame.dlc = 8;
    frame.transmitter = "Ecu";
    frame.comment = "Generated frame " + std::to_string(index);
    for (int signal = 0; signal < signalCount; ++signal)
    {
        SignalInfo info;
        info.name = "Signal" + std::to_string(signal);
        // Six bits each without gaps: a tenth signal starts at bit 54 and ends at bit 59, inside
        // the eight bytes.
        info.startBit = static_cast<std::uint32_t>(6 * signal);
        info.length = 6;
        info.unit = "unit";
        info.receivers = {"Gateway"};
        info.valueDescriptions = {{std::uint64_t{0}, "Off"}, {std::uint64_t{1}, "On"}};
        frame.signals.push_back(std::move(info));
    }
    return frame;
}

DbcDatabase GenerateLargeModel()
{
    // The first frames carry one signal more, so that the counts come out exactly.
    const int perFrame = kLargeSignals / kLargeFrames;
    // 280,000 signals over 30,000 frames are 9 each with 10,000 left, so frames 0 to 9,999 carry
    // ten signals and the others nine.
    const int withExtra = kLargeSignals % kLargeFrames;
    DbcDatabase model;
    model.frames.reserve(kLargeFrames);
    for (int frame = 0; frame < kLargeFrames; ++frame)
    {
        model.frames.push_back(LargeFrame(frame, perFrame + (frame < withExtra ? 1 : 0)));
    }
    return model;
}

} // namespace

const DbcDatabase& LargeModel()
{
    static const DbcDatabase model = GenerateLargeModel();
    return model;
}

void DecodeLoop(benchmark::State& state, const DecodeDatabase& database, const RawCanFrame& frame)
{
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
