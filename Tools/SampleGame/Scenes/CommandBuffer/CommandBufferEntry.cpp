/*
 * Turns a scene's "commandBuffer" value into a ListedCommandBuffer, reporting numbers outside
 * their ranges through the reader.
 */
#include "Tools/SampleGame/Scenes/CommandBuffer/CommandBufferEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace CommandBufferEntryReading
{
ListedCommandBuffer ReadCommandBuffer(SceneReader& read, const JsonValue& entry)
{
    ListedCommandBuffer out;
    out.event = read.Whole(entry, "event", 0, 24);
    out.size = read.Whole(entry, "size", 1, 256);
    out.clearColor = read.ColorOf(read.Member(entry, "clearColor"), "clearColor", 4);
    read.Numbers(read.Member(entry, "tint"), "tint", out.tint, 4);
    read.Numbers(read.Member(entry, "rect"), "rect", out.rect, 4);
    // The rect holds two corners, not a corner and a size: 0.5, 0.5, 1, 1 is the upper right
    // quarter. The strict comparisons refuse an empty rect, and negating the whole test also
    // refuses NaN, which fails every comparison.
    if (!(out.rect[0] >= 0.0f && out.rect[0] < out.rect[2] && out.rect[2] <= 1.0f && out.rect[1] >= 0.0f && out.rect[1] < out.rect[3] &&
          out.rect[3] <= 1.0f))
        read.Failed("the scene file's \"commandBuffer\" rect is not x0 < x1, y0 < y1 within 0 to 1");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedCommandBuffer>(ReadCommandBuffer(read, value));
}
} // namespace CommandBufferEntryReading

const SampleSceneKindReading kCommandBufferReading = {&CommandBufferEntryReading::Read};
} // namespace morix
