// The launcher's start heap, in this process's own heap: what the start allocates next lands in the
// advised span, the span becomes huge pages, and after the start the advice is gone and large blocks
// are mapped on their own again.
#include "start_heap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    long anonHugeKilobytes = 0;
    std::string flags;
};

// The mapping of /proc/self/smaps that holds `pointer`.
Mapping mappingOf(const void* pointer)
{
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping mapping;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = start <= address && address < end;
            if (inside) mapping = {start, end, 0, {}};
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            mapping.anonHugeKilobytes = std::atol(line.c_str() + 14);
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            mapping.flags = line.substr(8) + " ";
        }
    }
    return mapping;
}

long vmstat(const std::string& name)
{
    std::ifstream file("/proc/vmstat");
    std::string key;
    long value = 0;
    while (file >> key >> value)
        if (key == name) return value;
    return 0;
}

bool kernelMakesHugePages()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(file, modes);
    return !modes.empty() && modes.find("[never]") == std::string::npos;
}

TEST(StartHeap, TheStartsNextBlocksAreHugePagesUntilItEnds)
{
    if (!kernelMakesHugePages()) GTEST_SKIP() << "this kernel makes no transparent huge pages";
    const long fallbacksBefore = vmstat("thp_fault_fallback");
    StartHeap heap;
    ASSERT_TRUE(heap.begin(2));

    // A window's buffer of the launcher's size, allocated next, begins where the span does.
    constexpr std::size_t bufferSize = 1280 * 800 * 4;
    auto* buffer = static_cast<char*>(std::malloc(bufferSize));
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(heap.begin(2)) << "a second begin changes nothing";
    std::memset(buffer, 0x5a, bufferSize);
    const Mapping span = mappingOf(buffer);
    EXPECT_EQ(span.start % StartHeap::hugePageSize, 0u);
    EXPECT_EQ(span.end - span.start, 2 * StartHeap::hugePageSize);
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(buffer) - span.start, 64u);
    EXPECT_NE(span.flags.find(" hg "), std::string::npos) << span.flags;
    // Touched before its advice, the span would stay in 4 KB pages; a kernel short of free 2 MB
    // blocks may fall back to them too, and counts that.
    if (vmstat("thp_fault_fallback") == fallbacksBefore) {
        EXPECT_EQ(span.anonHugeKilobytes, long(2 * StartHeap::hugePageSize / 1024));
    }

    heap.end();
    const Mapping after = mappingOf(buffer);
    EXPECT_EQ(after.flags.find(" hg "), std::string::npos) << after.flags;
    EXPECT_EQ(std::string(buffer, 4), "ZZZZ");
    heap.end();
    std::free(buffer);

    // After the start a large block (larger than any free space the start left) is mapped on its own
    // again, so that freeing it gives it back.
    void* large = std::malloc(16 << 20);
    EXPECT_GT(reinterpret_cast<std::uintptr_t>(large), reinterpret_cast<std::uintptr_t>(sbrk(0)));
    std::free(large);
}

} // namespace
