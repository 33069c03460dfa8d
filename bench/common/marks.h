#pragma once

// Time marks that a benchmarked child process sends back to the benchmark that started it.
//
// The parent takes the time just before fork() and passes it in BENCH_FORK_NS, with the write end
// of a pipe in BENCH_REPORT_FD; the child calls Mark() after each step and SendMarks() once at the
// end, so that writing costs nothing while it is being timed. Times are steady_clock (on Linux the
// system-wide CLOCK_MONOTONIC), so parent and child read the same clock. Outside a benchmark (no
// BENCH_REPORT_FD) both do nothing.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace bench {

inline std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline std::vector<std::pair<std::string, std::int64_t>>& PendingMarks()
{
    static std::vector<std::pair<std::string, std::int64_t>> marks;
    return marks;
}

// Notes that the step called `name` has just ended.
inline void Mark(std::string name)
{
    PendingMarks().emplace_back(std::move(name), NowNs());
}

// Writes every mark as "name<TAB>milliseconds since the fork" lines to BENCH_REPORT_FD.
inline void SendMarks()
{
    const char* fd = std::getenv("BENCH_REPORT_FD");
    const char* fork = std::getenv("BENCH_FORK_NS");
    if (!fd || !fork)
        return;
    const std::int64_t forkNs = std::strtoll(fork, nullptr, 10);
    std::string text;
    for (const auto& [name, ns] : PendingMarks())
        text += name + "\t" + std::to_string(double(ns - forkNs) / 1e6) + "\n";
    const int out = std::atoi(fd);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(out, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(out);
    PendingMarks().clear();
}

} // namespace bench
