// Large blocks on large pages. Decoded screenshots, their bands and the
// strips they are uploaded into are megabytes each, made fresh one after
// another; on 4 KiB pages the system takes a fault for every page, and those
// faults were the main thread's largest cost in an import of screenshots.
// Blocks of 2 MiB and more are aligned to the large-page size and offered to
// the system's transparent large pages, so that each 2 MiB takes one fault.
#include "decode.h"

#ifdef __linux__
#include <sys/mman.h>

#include <cstdlib>

namespace {

void *allocate(size_t size) {
    if (size < APP_LARGE_PAGE_SIZE) return std::malloc(size);
    void *block = nullptr;
    if (posix_memalign(&block, APP_LARGE_PAGE_SIZE, size) != 0) return nullptr;
    // Whole large pages only: a partly used one at the end would be resident in full.
    madvise(block, size & ~(APP_LARGE_PAGE_SIZE - 1), MADV_HUGEPAGE);
    return block;
}

// Zeroed blocks keep the system's lazily provided zero pages.
void *allocate_zeroed(size_t count, size_t size) {
    return std::calloc(count, size);
}

void *reallocate(void *block, size_t size) {
    return std::realloc(block, size);
}

void release(void *block) {
    std::free(block);
}

}  // namespace

bool app_use_large_pages(void) {
    // Every function is the C library's or compatible with it, so blocks SDL
    // allocated before this call are freed and resized as before.
    return SDL_SetMemoryFunctions(allocate, allocate_zeroed, reallocate, release);
}

#else

bool app_use_large_pages(void) {
    return true;
}

#endif
