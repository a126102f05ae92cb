// Runs the first parse, the first GetFrames of an empty database and the first decode of
// a fresh process in several threads at once, so that every one-time initialisation
// meets its first concurrent use. Prints the one result every thread agreed on.

#include "thread_check_support.h"

#include <cstdio>
#include <exception>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int ThreadCount = 8;

std::string RunGuarded(const DbcParser& parser, const std::string& path)
{
    try
    {
        return DescribeSampleRun(parser, path);
    }
    catch (const std::exception& error)
    {
        return std::string("exception: ") + error.what();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: first_use_probe <sample.dbc>\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const DbcParser parser(DbcParserOptions{true});
    std::vector<std::string> results(ThreadCount);
    std::latch start(ThreadCount);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < ThreadCount; ++i)
        {
            threads.emplace_back(
                [&, i]
                {
                    start.arrive_and_wait();
                    results[i] = RunGuarded(parser, path);
                });
        }
    }
    for (const std::string& result : results)
    {
        if (result != results.front())
        {
            std::fputs("threads disagree\n", stderr);
            return 1;
        }
    }
    std::fputs(results.front().c_str(), stdout);
    return 0;
}
