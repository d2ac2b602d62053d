#pragma once

// The heap a start fills, on huge pages.
//
// A start writes a few megabytes of fresh memory: widgets, fonts and, offscreen, the window's buffer.
// The kernel hands fresh memory out a 4 KB page per fault, and where a fault is dear (under a
// hypervisor that shadows the page tables, 11–14 µs each) those faults were a fifth of the start.
// So from begin() to end() the next few megabytes of the heap are 2 MB pages, one fault each; large
// blocks are kept in the heap, so that a window buffer drawn there lands in them too.
//
// A huge page is resident in full once touched, so the span is only as many as the start is sure to
// fill (the caller knows): a page it only began would cost memory for nothing.

#include <cstddef>

class StartHeap {
public:
    static constexpr std::size_t hugePageSize = std::size_t{2} << 20;

    StartHeap() = default;
    StartHeap(const StartHeap&) = delete;
    StartHeap& operator=(const StartHeap&) = delete;

    // Call first in main, before any thread starts. Returns whether a span was advised: false where
    // the heap cannot grow in place (another allocator serves malloc, as under a sanitizer) or the
    // kernel has no huge pages. Either way the program runs as before.
    bool begin(std::size_t hugePages);

    // Withdraws the advice, so that the kernel's background collapsing never fills sparse parts of the
    // heap later, frees the placeholder below the span, and maps large blocks on their own again.
    // Pages already huge stay as they are. Calling it again does nothing.
    void end();

private:
    void* _placeholder = nullptr;
    char* _span = nullptr;
    std::size_t _spanSize = 0;
};
