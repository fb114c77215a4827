#pragma once

// This test program's own operator new, which can be made to fail as it does
// when memory has run out.

// While one exists, every allocation through operator new throws std::bad_alloc.
class RefusedAllocations {
public:
    RefusedAllocations();
    ~RefusedAllocations();
    RefusedAllocations(const RefusedAllocations &) = delete;
    RefusedAllocations &operator=(const RefusedAllocations &) = delete;
};
