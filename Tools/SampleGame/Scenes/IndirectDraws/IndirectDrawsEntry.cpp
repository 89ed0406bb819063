/*
 * Turns the "indirectDraws" value of a scene file into a ListedIndirectDraws, ready for the
 * camera's script.
 */
#include "Tools/SampleGame/Scenes/IndirectDraws/IndirectDrawsEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace IndirectDrawsEntryReading
{
ListedIndirectDraws ReadIndirectDraws(SceneReader& read, const JsonValue& entry)
{
    ListedIndirectDraws out;
    // The instance count is a whole number with limits 1 and 64, so a scene cannot ask for an
    // empty draw.
    out.count = read.Whole(entry, "count", 1, 64);
    out.color = read.ColorOf(read.Member(entry, "color"), "color", 4);
    // Position and scale sit in the nested "quad" object; the step and the released draw's offset
    // are read from the entry itself.
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    out.step = read.Vector3Of(entry, "step");
    out.releasedOffset = read.Vector3Of(entry, "releasedOffset");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedIndirectDraws>(ReadIndirectDraws(read, value));
}
} // namespace IndirectDrawsEntryReading

const SampleSceneKindReading kIndirectDrawsReading = {&IndirectDrawsEntryReading::Read};
} // namespace morix
