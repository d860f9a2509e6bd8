#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<std::size_t> allocations{0};
}

std::size_t allocationCount()
{
    return allocations.load();
}

#if defined(__SANITIZE_ADDRESS__)

// AddressSanitizer's allocator stands in for glibc's, and memory from glibc would
// be foreign to it; it tells hooks about every allocation instead. Declared
// here as the sanitizer runtime exports it: GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void *, std::size_t),
                                                         void (*onRelease)(const volatile void *));

namespace {

void countAllocation(const volatile void *, std::size_t)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
}

void ignoreRelease(const volatile void *) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreRelease);

} // namespace

#else

// The test binary defines malloc itself; glibc and libstdc++ then call these
// instead of their own, and they hand the request on to glibc's allocator.
extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
}

extern "C" {

void *malloc(std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, std::size_t size) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

}

#endif
