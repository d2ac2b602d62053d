// The time text reader on any text; what it reads must write back to a text that reads the same.
#include "utils/time_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const auto time = parseTimeText(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!time) return 0;
    if (!time->isValid()) std::abort();
    const QString text = toTimeText(*time);
    const auto again = parseTimeText(text);
    // A local time that does not exist (inside a daylight-saving jump) may move once, not twice.
    if (!again || toTimeText(*again) != text) std::abort();
    return 0;
}
