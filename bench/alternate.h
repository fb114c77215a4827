#pragma once

// Times two tasks in turn, many times over, and gives the ratio of their medians,
// so that both sides meet the same machine state and drift.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Setup, typename Task>
double timeOnce(Setup &&setup, Task &&task)
{
    setup();
    const auto start = std::chrono::steady_clock::now();
    task();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void noSetup() {}

template <typename SetupA, typename TaskA, typename SetupB, typename TaskB>
double medianRatio(int rounds, SetupA &&setupA, TaskA &&taskA, SetupB &&setupB, TaskB &&taskB)
{
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(timeOnce(setupA, taskA));
        b.push_back(timeOnce(setupB, taskB));
    }
    return median(a) / median(b);
}

inline void printFigure(const char *name, double value, double goal)
{
    std::printf("%s %.2f %.2f\n", name, value, goal);
    std::fflush(stdout);
}

// A figure that must not fall below its goal's range either.
inline void printFigure(const char *name, double value, double lowest, double highest)
{
    std::printf("%s %.2f %.2f-%.2f\n", name, value, lowest, highest);
    std::fflush(stdout);
}
