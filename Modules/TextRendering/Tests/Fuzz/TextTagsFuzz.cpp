// Rich-text tags read from hostile UTF-16 (the input's bytes as little-endian code units). What
// must hold: the list is empty or nests properly, every record lies inside the text, and
// applying the whole list to a format stack leaves exactly its bottom entry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/TextRendering/Markup/TextTagParser.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 14;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    const int32_t count = static_cast<int32_t>(size / 2);
    UTF16String text;
    if (count > 0)
    {
        uint16_t* units = UTF16String::AllocateUnits(static_cast<size_t>(count), kMemUTF16String);
        for (int32_t i = 0; i < count; ++i)
            units[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
        text.TakeOwnership(units, count);
    }
    TextTagList tags(kMemTempAlloc);
    ParseTextTags(text, tags);
    if (!tags.empty() && !ValidateTagNesting(tags))
        std::abort();
    for (const TextTag& tag : tags)
    {
        if (tag.start < 0 || tag.length < 0 || tag.start >= count || tag.length > count - tag.start)
            std::abort();
    }
    TextFormat bottom;
    bottom.size = 13;
    TextFormatStack stack(bottom, &tags);
    for (int32_t k = 0; k <= count; ++k)
        stack.ApplyTagsUpTo(k);
    if (stack.Depth() != 1 || stack.Top().size != 13 || stack.Top().style != 0)
        std::abort();
    return 0;
}
