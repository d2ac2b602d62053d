#include "start_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// During the start every block up to 32 MB comes from the heap, and the heap's top is not trimmed.
constexpr int startLargestHeapBlock = 32 << 20;
constexpr int startTrimAbove = 64 << 20;
// After it, glibc's own starting values, held: setting them stops glibc's climb of both (to the
// largest block freed, up to 32 MB), and so a year's sales list no longer stays resident once it is
// gone (the home screen after 20,000 sales: 44 MB instead of 56 MB, as fast).
constexpr int largestHeapBlock = 128 << 10;
constexpr int trimAbove = 128 << 10;

void setHeapThresholds(int largestBlock, int trim)
{
    mallopt(M_MMAP_THRESHOLD, largestBlock);
    mallopt(M_TRIM_THRESHOLD, trim);
}

constexpr std::uintptr_t blockHeader = 2 * sizeof(std::size_t);

// Large enough that no free block of the heap's lists can serve it instead of the top.
constexpr std::uintptr_t smallestPlaceholder = 64 << 10;

std::uintptr_t address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

std::uintptr_t alignedUp(std::uintptr_t value, std::uintptr_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

bool StartHeap::begin(std::size_t hugePages)
{
    if (_span) return true;
    if (hugePages == 0) return false;
    setHeapThresholds(startLargestHeapBlock, startTrimAbove);

    // The heap hands out its free top from the bottom up, each block after a header of two words.
    // The span starts at a huge-page boundary above the top's start.
    const auto before = address(sbrk(0));
    const auto topStart = before - static_cast<std::uintptr_t>(mallinfo2().keepcost);
    const std::uintptr_t spanStart = alignedUp(topStart + smallestPlaceholder, hugePageSize);
    const std::size_t spanSize = hugePages * hugePageSize;
    const std::uintptr_t spanEnd = spanStart + spanSize;

    // One block reaching past the span grows the heap's break; its bookkeeping lies outside the span,
    // which must not be touched before it is advised: a single 4 KB page there would keep its 2 MB
    // in 4 KB pages. Freed, the block is the free top again, kept by the trim threshold above.
    // Volatile, so the pair is not optimised away.
    void* volatile grown = std::malloc(spanEnd - topStart);
    const bool inPlace = grown && address(grown) == topStart + blockHeader && address(sbrk(0)) >= spanEnd;
    auto* const span = reinterpret_cast<char*>(spanStart);
    const bool advised = inPlace && madvise(span, spanSize, MADV_HUGEPAGE) == 0;
    std::free(grown);
    // No growth in place (the heap is mapped elsewhere, or another allocator serves malloc).
    if (!advised) {
        setHeapThresholds(largestHeapBlock, trimAbove);
        return false;
    }

    // A placeholder takes the top up to the span, so that what the start allocates next begins there.
    // A block in use takes its request and one word of header (it may use the next block's first).
    _placeholder = std::malloc(spanStart - topStart - sizeof(std::size_t));
    _span = span;
    _spanSize = spanSize;
    return true;
}

void StartHeap::end()
{
    if (!_span) return;
    madvise(_span, _spanSize, MADV_NOHUGEPAGE);
    std::free(_placeholder);
    setHeapThresholds(largestHeapBlock, trimAbove);
    _placeholder = nullptr;
    _span = nullptr;
}
