/*
 * Reads a scene's light changes from JSON into a ListedLightChanges and checks them against the
 * scene they belong to. The scene's frame count and lights must already be filled in, since the
 * frame's range and the spot angle's lower bound come from them. Problems are reported through the
 * reader, not through the returned pointer, which is never null.
 */
#include "Tools/SampleGame/Scenes/LightChanges/LightChangesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace LightChangesEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    ListedLightChanges out;
    const JsonValue& changes = value;
    out.atFrame = read.Whole(changes, "atFrame", 1, scene.frames);
    out.ambientLight = read.ColorOf(read.Member(changes, "ambientLight"), "ambientLight", 3);
    // HasMember may only be asked of a JSON object, so the type is tested first.
    out.hasAmbientProbe = changes.IsObject() && changes.HasMember("ambientProbe");
    if (out.hasAmbientProbe)
        out.ambientProbe = read.ColorOf(read.Member(changes, "ambientProbe"), "ambientProbe", 3);
    const JsonValue& point = read.Member(changes, "point");
    out.pointColor = read.ColorOf(read.Member(point, "color"), "color", 3);
    out.pointIntensity = read.Number(point, "intensity");
    out.pointRange = read.Number(point, "range");
    out.spotAngle = read.Number(read.Member(changes, "spot"), "spotAngle");
    const auto first = [&](SampleLightType type) {
        for (const ListedLight& light : scene.lights)
            if (light.type == type)
                return &light;
        // The cast gives both returns of the lambda the same pointer type, which its deduced
        // return type needs.
        return static_cast<const ListedLight*>(nullptr);
    };
    const ListedLight* spot = first(SampleLightType::kSpot);
    // The null tests come first so that the last branch can dereference the spot light. With an
    // inner angle of 20, a changed angle of 20 or 180 fails and 20.5 passes; the negated form also
    // refuses NaN.
    if (first(SampleLightType::kPoint) == nullptr || spot == nullptr)
        read.Failed("the scene file's \"lightChanges\" need a point and a spot light in its scene");
    else if (!(out.spotAngle > spot->innerSpotAngle && out.spotAngle < 180.0f))
        read.Failed("the scene file's changed spot angle is not between the innerSpotAngle and 180");
    if (!(out.pointRange > 0.0f))
        read.Failed("the scene file's changed point range is not positive");
    return std::make_shared<const ListedLightChanges>(std::move(out));
}
} // namespace LightChangesEntryReading

const SampleSceneKindReading kLightChangesReading = {&LightChangesEntryReading::Read};
} // namespace morix
