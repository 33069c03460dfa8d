/*
 * Turns clock durations into fractional milliseconds and reduces a list of figures to median and
 * extremes.
 */
#pragma once

// Timing helpers shared by the benchmarks.

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median, min, max;
};

// The list must not be empty. An even count averages the middle two: 1, 2, 4, 9 give 3.
inline Stats Summary(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    const double median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace bench
