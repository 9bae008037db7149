// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Counts, per thread, the heap allocations and the blocking mutex locks made between two
// points, so that a test can prove a stretch of code real-time safe. Include this header in
// exactly one source file of a test program: it replaces the global operator new and delete
// and, on Linux builds without a sanitizer, puts a counter in front of pthread_mutex_lock
// (every JUCE CriticalSection and std::mutex ends there).

#include <cstdlib>
#include <new>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    #if defined(__has_feature)
        #if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer) && !__has_feature(memory_sanitizer)
            #define CORVANE_COUNTS_LOCKS 1
        #endif
    #else
        #define CORVANE_COUNTS_LOCKS 1
    #endif
#endif

#if defined(CORVANE_COUNTS_LOCKS)
    #include <atomic>
    #include <dlfcn.h>
    #include <pthread.h>
#endif

namespace corvane::testing
{
struct RealtimeCounts
{
    long allocations = 0;
    long locks = 0;
};

namespace detail
{
inline thread_local bool countingRealtime = false;
inline thread_local RealtimeCounts realtimeCounts;
} // namespace detail

// Whether blocking locks are seen at all in this build (not under a sanitizer, which keeps
// pthread_mutex_lock for itself, and not outside Linux).
constexpr bool canCountLocks() noexcept
{
#if defined(CORVANE_COUNTS_LOCKS)
    return true;
#else
    return false;
#endif
}

// Counts what the calling thread does from here until stopCountingRealtime.
inline void startCountingRealtime() noexcept
{
    detail::realtimeCounts = {};
    detail::countingRealtime = true;
}

inline RealtimeCounts stopCountingRealtime() noexcept
{
    detail::countingRealtime = false;
    return detail::realtimeCounts;
}

// What a callable does on the calling thread.
template <typename Function>
RealtimeCounts countRealtime(Function&& function)
{
    startCountingRealtime();
    function();
    return stopCountingRealtime();
}
} // namespace corvane::testing

namespace corvane::testing::detail
{
inline void* allocate(std::size_t size)
{
    if (countingRealtime)
        ++realtimeCounts.allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

inline void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (countingRealtime)
        ++realtimeCounts.allocations;
    const auto align = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}
} // namespace corvane::testing::detail

void* operator new(std::size_t size) { return corvane::testing::detail::allocate(size); }
void* operator new[](std::size_t size) { return corvane::testing::detail::allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return corvane::testing::detail::allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return corvane::testing::detail::allocateAligned(size, alignment);
}
// The nothrow forms too (std::stable_sort's buffer, for one): left to the library, they would
// go uncounted, and memory from its allocator would reach the free() above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return corvane::testing::detail::allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return corvane::testing::detail::allocate(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return corvane::testing::detail::allocateAligned(size, alignment); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try { return corvane::testing::detail::allocateAligned(size, alignment); } catch (...) { return nullptr; }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

#if defined(CORVANE_COUNTS_LOCKS)
// The C library's own function, found once; this definition in the program comes first.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    using Lock = int (*)(pthread_mutex_t*);
    static std::atomic<Lock> next { nullptr };
    Lock lock = next.load(std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        next.store(lock, std::memory_order_release);
    }
    if (corvane::testing::detail::countingRealtime)
        ++corvane::testing::detail::realtimeCounts.locks;
    return lock(mutex);
}
#endif
