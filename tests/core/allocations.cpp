/*
 * Replaces the global operator new with one over malloc that throws while a flag, held up by
 * RefusedAllocations, is set.
 */
#include "allocations.h"

#include <cstdlib>
#include <new>

namespace {

bool refusing = false;

} // namespace

RefusedAllocations::RefusedAllocations()
{
    refusing = true;
}

RefusedAllocations::~RefusedAllocations()
{
    refusing = false;
}

void *operator new(std::size_t size)
{
    // malloc(0) may return null, which would pass for a failure.
    void *memory = refusing ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
