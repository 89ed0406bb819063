/*
 * Parses a projector's JSON value into a typed record, handed back as shared and const so that
 * later readers cannot alter it.
 */
#include "Tools/SampleGame/Scenes/Projector/ProjectorEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ProjectorEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedProjector out;
    const JsonValue& projector = value;
    out.position = read.Vector3Of(projector, "position");
    out.rotation = read.RotationOf(projector, "rotation");
    out.size = read.Number(projector, "orthographicSize");
    // Only the aspect has a fallback here: a projector without one gets 1, a square. The other
    // fields are read by calls that are given no default.
    out.aspect = read.NumberOr(projector, "aspect", 1.0f);
    out.nearClip = read.Number(projector, "near");
    out.farClip = read.Number(projector, "far");
    out.color = read.ColorOf(read.Member(projector, "color"), "color", 4);
    return std::make_shared<const ListedProjector>(std::move(out));
}
} // namespace ProjectorEntryReading

const SampleSceneKindReading kProjectorReading = {&ProjectorEntryReading::Read};
} // namespace morix
