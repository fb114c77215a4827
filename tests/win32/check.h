/*
 * Compares values, prints a FAIL line on a mismatch and adds one to a shared count. The macros
 * pass on the source text and line, while checkRect takes its label from the caller. A failure is
 * returned as false and does not stop the caller.
 */
#pragma once

// The checks of the Windows test programs: each failure is printed with its line,
// and counted for the program's exit code.

#include <windows.h>

#include <cstdio>

inline int failures = 0;

#define CHECK(condition) check((condition), #condition, __LINE__)
#define CHECK_EQUAL(actual, expected) checkEqual((actual), (expected), #actual, __LINE__)

inline bool check(bool passed, const char *what, int line)
{
    if (!passed) {
        ++failures;
        std::printf("FAIL line %d: %s\n", line, what);
    }
    return passed;
}

// Both values are cast to long for printing, so their types must convert to it.
template <typename A, typename B>
bool checkEqual(const A &actual, const B &expected, const char *what, int line)
{
    if (actual == expected)
        return true;
    ++failures;
    std::printf("FAIL line %d: %s is %ld, expected %ld\n", line, what, long(actual), long(expected));
    return false;
}

inline bool checkRect(const RECT &actual, const RECT &expected, const char *what)
{
    if (EqualRect(&actual, &expected))
        return true;
    ++failures;
    // Shown as position and size: left 10 and right 110 print a width of 100.
    std::printf("FAIL %s at (%ld, %ld, %ld x %ld), expected (%ld, %ld, %ld x %ld)\n", what, actual.left, actual.top,
                actual.right - actual.left, actual.bottom - actual.top, expected.left, expected.top,
                expected.right - expected.left, expected.bottom - expected.top);
    return false;
}
