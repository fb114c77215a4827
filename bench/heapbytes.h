#pragma once

// This benchmark's own operator new, which counts the heap it holds.

#include <cstddef>

// The bytes that allocations through operator new hold now, as the C library gives them.
std::size_t heapBytes();
