#include "lifetime_checks.h"

#include "check_support.h"
#include "dbc_decode_builder.h"
#include "dbc_parser.h"
#include "thread_check_support.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

constexpr int ThreadCount = 8;
constexpr int Rounds = 40; // even, so that every worker ends holding a copy

// What every thread must see, taken before any thread starts. Addresses and texts only:
// the main thread must hold no share of the storage once it lets the database go.
struct Expected
{
    std::string parse;
    std::vector<RawCanFrame> traffic = SampleTraffic();
    std::vector<std::string> decoded;
    std::vector<const DecodeFrame*> definitions;
    std::string selected;
    std::vector<FrameKey> frameKeys;
    std::vector<const DecodeFrame*> frames;
    std::vector<SignalKey> signalKeys;
    std::vector<const DecodeSignal*> signals;
    std::vector<std::pair<std::uint32_t, const DecodeFrame*>> pgns;
    const std::vector<DecodeFrame>* empty = nullptr;
};

const std::vector<SignalKey> Selection{SignalKey(FrameKey(291, false), "State")};

Expected ExpectedOf(const DecodeDatabase& database, const DbcParseResult& parsed)
{
    Expected expected;
    expected.parse = DescribeParse(parsed);
    for (const RawCanFrame& frame : expected.traffic)
    {
        const DecodedFrameValue decoded = DbcDecoder().Decode(database, frame);
        expected.decoded.push_back(DescribeDecoded(decoded));
        expected.definitions.push_back(decoded.definition.get());
    }
    expected.selected =
        DescribeDecoded(DbcDecoder().Decode(database, expected.traffic.front(), Selection));
    for (const DecodeFrame& frame : database.GetFrames())
    {
        expected.frameKeys.push_back(frame.GetKey());
        expected.frames.push_back(&frame);
        for (const DecodeSignal& signal : frame.signals)
        {
            expected.signalKeys.emplace_back(frame.GetKey(), signal.name);
            expected.signals.push_back(&signal);
        }
    }
    expected.signalKeys.emplace_back(FrameKey(291, true), "Mode");
    expected.signals.push_back(nullptr);
    for (const std::uint32_t pgn : {0u, 61444u, 12345u})
    {
        expected.pgns.emplace_back(pgn, database.FindFrameByPgn(pgn).definition.get());
    }
    expected.empty = &DecodeDatabase().GetFrames();
    return expected;
}

// Workers only record their first mismatch: Qt Test's macros belong to the main thread.
std::string CheckLookups(const DecodeDatabase& database, const Expected& expected)
{
    if (&DecodeDatabase().GetFrames() != expected.empty ||
        database.GetFrames().size() != expected.frames.size())
    {
        return "GetFrames";
    }
    for (std::size_t i = 0; i < expected.frames.size(); ++i)
    {
        if (database.FindFrame(expected.frameKeys[i]).get() != expected.frames[i] ||
            &database.GetFrames()[i] != expected.frames[i])
        {
            return "FindFrame " + std::to_string(i);
        }
    }
    for (std::size_t i = 0; i < expected.signals.size(); ++i)
    {
        if (database.FindSignal(expected.signalKeys[i]).get() != expected.signals[i])
        {
            return "FindSignal " + expected.signalKeys[i].name;
        }
    }
    for (const auto& [pgn, frame] : expected.pgns)
    {
        const PgnLookupResult result = database.FindFrameByPgn(pgn);
        if (result.definition.get() != frame || result.ambiguous)
        {
            return "FindFrameByPgn " + std::to_string(pgn);
        }
    }
    return {};
}

std::string CheckDecoded(const std::vector<DecodedFrameValue>& decoded, const Expected& expected)
{
    for (std::size_t i = 0; i < decoded.size(); ++i)
    {
        if (DescribeDecoded(decoded[i]) != expected.decoded[i] ||
            decoded[i].definition.get() != expected.definitions[i])
        {
            return "Decode " + expected.decoded[i];
        }
    }
    return {};
}

std::string CheckDecodes(const DecodeDatabase& database, const Expected& expected,
                         std::vector<DecodedFrameValue>& kept)
{
    kept.clear();
    for (const RawCanFrame& frame : expected.traffic)
    {
        kept.push_back(DbcDecoder().Decode(database, frame));
        for (const DecodedSignalValue& signal : kept.back().signals)
        {
            if (signal.definition != database.FindSignal(signal.key))
            {
                return "decoded definition of " + signal.key.name;
            }
        }
    }
    const DecodedFrameValue selected =
        DbcDecoder().Decode(database, expected.traffic.front(), Selection);
    if (DescribeDecoded(selected) != expected.selected)
    {
        return "Decode with a selection";
    }
    return CheckDecoded(kept, expected);
}

// The workers and the two points where they meet the main thread. The destructor releases
// the workers before the members' destructors join them, so that every way out of the test,
// a failed check included, ends the threads.
struct Hand
{
    ~Hand() { released.count_down(); }

    std::latch holding{ThreadCount};
    std::latch released{1};
    std::vector<std::jthread> workers;
};

// Copies, looks up and decodes alongside the other workers, then, once the shared object
// is gone, uses what it kept; the last worker to drop its share frees the storage.
std::string RunWorker(const DecodeDatabase& shared, const DbcParser& parser,
                      const std::string& path, const Expected& expected, Hand& hand)
{
    std::string failure;
    if (DescribeParse(parser.ParseFileWithDiagnostics(path)) != expected.parse)
    {
        failure = "concurrent parse";
    }
    DecodeDatabase copy;
    std::vector<DecodedFrameValue> kept;
    for (int round = 0; round < Rounds && failure.empty(); ++round)
    {
        DecodeDatabase local = shared;
        const DecodeDatabase& target = round % 2 == 0 ? shared : local;
        failure = CheckLookups(target, expected);
        if (failure.empty())
        {
            failure = CheckDecodes(target, expected, kept);
        }
        if (round % 2 == 1)
        {
            copy = std::move(local);
        }
    }
    hand.holding.count_down();
    hand.released.wait();
    if (failure.empty())
    {
        failure = CheckLookups(copy, expected);
    }
    copy = DecodeDatabase();
    if (failure.empty())
    {
        failure = CheckDecoded(kept, expected);
    }
    kept.clear();
    return failure;
}

struct ProbeRun
{
    int exitCode = -1;
    std::string output;
};

// A plain fork and exec: Qt's process launcher shares memory with the child in a way
// ThreadSanitizer cannot follow, and it would refuse every later thread of this process.
// The probe's reports go to this process's standard error.
ProbeRun RunProbe(const std::string& program, const std::string& argument)
{
    int ends[2];
    if (::pipe(ends) != 0)
    {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
        ::execl(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ends[1]);
    ProbeRun run;
    char buffer[4096];
    for (ssize_t count = 0; (count = ::read(ends[0], buffer, sizeof buffer)) != 0;)
    {
        if (count < 0 && errno != EINTR)
        {
            break;
        }
        run.output.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    }
    ::close(ends[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
    {
        run.exitCode = WEXITSTATUS(status);
    }
    return run;
}

} // namespace

#if defined(__SANITIZE_THREAD__)
// Qt is not instrumented, so its Test watchdog thread's own handshakes look like races.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libQt6Core.so\nrace:libQt6Test.so\n";
}
#endif

void LifetimeChecks::threadsShareOneDatabase()
{
    const std::string path = FixturePath("sample.dbc");
    const DbcParser parser(DbcParserOptions{true});
    const DbcParseResult parsed = parser.ParseFileWithDiagnostics(path);
    QVERIFY(!parsed.HasErrors());
    DecodeDatabase database = DbcDecodeBuilder().Build(parsed.database);
    const Expected expected = ExpectedOf(database, parsed);
    QCOMPARE(expected.frames.size(), std::size_t{3});
    const std::weak_ptr<const DecodeFrame> watch = database.FindFrame(expected.frameKeys[0]);

    std::vector<std::string> failures(ThreadCount);
    {
        Hand hand;
        for (int i = 0; i < ThreadCount; ++i)
        {
            hand.workers.emplace_back(
                [&, i] { failures[i] = RunWorker(database, parser, path, expected, hand); });
        }
        hand.holding.wait();
        // Every worker now uses only its own copy and results.
        database = DecodeDatabase();
        QVERIFY(!watch.expired());
    } // releases the workers, then joins them
    for (const std::string& failure : failures)
    {
        QVERIFY2(failure.empty(), failure.c_str());
    }
    QVERIFY(watch.expired());
}

void LifetimeChecks::firstUsesRunConcurrently()
{
    const std::string path = FixturePath("sample.dbc");
    const std::string expected = DescribeSampleRun(DbcParser(DbcParserOptions{true}), path);
    const ProbeRun run = RunProbe(DBC_FIRST_USE_PROBE, path);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, expected);
}
