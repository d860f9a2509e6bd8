#pragma once

#include <cstddef>

// Number of heap allocations made by this process so far: every malloc,
// calloc and realloc, and therefore every operator new, is counted.
std::size_t allocationCount();
