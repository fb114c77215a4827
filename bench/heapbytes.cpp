/*
 * Replaces the global operator new and delete to keep a running total of the blocks' usable sizes,
 * which heapBytes() returns.
 */
#include "heapbytes.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

std::size_t held = 0;

std::size_t heldBytes(void *memory)
{
#ifdef _WIN32
    return _msize(memory);
#else
    return malloc_usable_size(memory);
#endif
}

} // namespace

std::size_t heapBytes()
{
    return held;
}

void *operator new(std::size_t size)
{
    // malloc(0) may return null, which would pass for a failure.
    void *memory = std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    held += heldBytes(memory);
    return memory;
}

void operator delete(void *memory) noexcept
{
    if (memory)
        held -= heldBytes(memory);
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    operator delete(memory);
}
