#pragma once

// The Windows test programs' cases run on doctest. A program reads its own
// arguments first (the programs under test and the like) and hands the rest to
// doctest, so that its options (-tc, -s, -d ...) work as with any doctest
// program. A check returns whether it passed, so that a case can stop where a
// failure leaves nothing to check after it.

#define DOCTEST_CONFIG_ASSERTS_RETURN_VALUES
#include <doctest/doctest.h>

// Runs the cases with doctest's options from argv[first] on, less those of the
// test suite `excluded` if one is named; returns the program's exit code.
int runCases(int argc, wchar_t *argv[], int first, const char *excluded = nullptr);
