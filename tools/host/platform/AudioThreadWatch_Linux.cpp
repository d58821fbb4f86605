// Counts the heap and mutex calls made on a thread while it runs a plug-in's process
// call (glibc: the program's malloc and pthread_mutex_lock stand in front of libc's for
// every module, the plug-in's included).

#include "platform/AudioThreadWatch.h"

#include <atomic>
#include <cstddef>

#include <dlfcn.h>
#include <pthread.h>

extern "C"
{
// glibc's own allocator entry points. The replacements below must call these, since calling malloc
// or free there would recurse.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// The flag belongs to one thread but the totals to the whole process: unwatched threads add
// nothing, while several watched threads add to the same sums.
thread_local bool watching = false;
std::atomic<long> heapCalls { 0 }, lockCalls { 0 }, watchedCalls { 0 };

using LockFunction = int (*) (pthread_mutex_t*);
std::atomic<LockFunction> libcLock { nullptr }, libcTryLock { nullptr };

// Finds the definition that comes after this one in the symbol search order and caches it in slot.
// Threads that arrive together may each look it up, but they store the same pointer.
LockFunction next (std::atomic<LockFunction>& slot, const char* name)
{
    auto f = slot.load();

    if (f == nullptr)
    {
        f = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
        slot = f;
    }

    return f;
}

void countHeap()
{
    if (watching)
        ++heapCalls;
}
} // namespace

extern "C"
{
void* malloc (size_t n)                       { countHeap(); return __libc_malloc (n); }
void* calloc (size_t count, size_t n)         { countHeap(); return __libc_calloc (count, n); }
void* realloc (void* p, size_t n)             { countHeap(); return __libc_realloc (p, n); }
void* memalign (size_t alignment, size_t n)   { countHeap(); return __libc_memalign (alignment, n); }
void* aligned_alloc (size_t alignment, size_t n) { countHeap(); return __libc_memalign (alignment, n); }
// Freeing null does no heap work, so it is not counted.
void free (void* p)                           { if (p != nullptr) countHeap(); __libc_free (p); }

int posix_memalign (void** result, size_t alignment, size_t n)
{
    countHeap();
    *result = __libc_memalign (alignment, n);
    // The result is reported by return value; a null pointer for a request of zero bytes still
    // counts as success.
    return *result != nullptr || n == 0 ? 0 : 12;   // ENOMEM
}

int pthread_mutex_lock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;

    return next (libcLock, "pthread_mutex_lock") (m);
}

// Attempts are counted, whether or not the lock is obtained.
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    if (watching)
        ++lockCalls;

    return next (libcTryLock, "pthread_mutex_trylock") (m);
}
}

AudioThreadWatch::AudioThreadWatch() noexcept
{
    // A plain flag, not a depth: with two watches on one thread, the end of the inner one stops
    // the counting for both.
    watching = true;
    ++watchedCalls;
}

AudioThreadWatch::~AudioThreadWatch()
{
    watching = false;
}

bool AudioThreadWatch::isAvailable() noexcept
{
    return true;
}

AudioThreadWatch::Counts AudioThreadWatch::counts() noexcept
{
    // The totals are never reset, so measure a stretch by subtracting an earlier reading.
    return { watchedCalls.load(), heapCalls.load(), lockCalls.load() };
}
