/*
 * Turns the "reflections" value of a listed scene into a ListedReflections: the room first, then
 * the mirror sphere, then one or two probes. The order matters, because each probe is checked
 * against the room's half-size and the sphere's layer. Values that do not fit together go to the
 * reader's Failed, and AddRoom builds the level from the finished entry.
 */
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsEntry.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ReflectionsEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedReflections room;
    const JsonValue& reflections = value;
    const JsonValue& walls = read.Member(reflections, "room");
    room.roomHalfSize = read.Number(walls, "halfSize");
    // Starts at 1, so the room never shares layer 0, which the sphere gets when it lists none; a
    // probe of the room's layer alone then leaves that sphere out.
    room.layer = read.Whole(walls, "layer", 1, 31);
    const JsonValue& colors = read.Member(walls, "walls");
    if (!colors.IsArray() || colors.Size() != 6)
        read.Failed("the scene file's reflection room has not six walls");
    else
        for (rapidjson::SizeType i = 0; i < 6; ++i)
            room.walls[i] = read.ColorOf(colors[i], "walls", 4);
    const JsonValue& sphere = read.Member(reflections, "sphere");
    room.spherePosition = read.Vector3Of(sphere, "position");
    room.sphereRadius = read.Number(sphere, "radius");
    // HasMember may only be asked of an object, hence the IsObject test before it.
    room.sphereLayer = sphere.IsObject() && sphere.HasMember("layer") ? read.Whole(sphere, "layer", 0, 31) : 0;
    const JsonValue& probes = read.Member(reflections, "probes");
    // At most two, as the mirror shader blends just two cubes.
    if (!probes.IsArray() || probes.Size() < 1 || probes.Size() > 2)
        read.Failed("the scene file's reflections have not one or two probes");
    else
        for (rapidjson::SizeType i = 0; i < probes.Size(); ++i)
        {
            ListedReflectionProbe& probe = room.probes.emplace_back();
            probe.position = read.Vector3Of(probes[i], "position");
            probe.boxSize = read.Vector3Of(probes[i], "boxSize");
            probe.resolution = read.Whole(probes[i], "resolution", 16, 2048);
            probe.seesScene = read.BoolOr(probes[i], "seesScene", false);
            probe.shadowDistance = read.NumberOr(probes[i], "shadowDistance", 100.0f);
            if (probes[i].IsObject() && probes[i].HasMember("refreshMode"))
            {
                const std::string mode = read.Text(probes[i], "refreshMode");
                // The index found is stored and later cast to ReflectionProbeRefreshMode, so this
                // order must match that enum: "everyFrame" gives 1.
                const char* const modes[] = {"onAwake", "everyFrame", "viaScripting"};
                const auto found = std::find(std::begin(modes), std::end(modes), mode);
                if (found == std::end(modes))
                    read.Failed("the scene file's reflection probe has an unknown \"refreshMode\"");
                else
                    probe.refreshMode = static_cast<int32_t>(found - std::begin(modes));
            }
            // Written as a negated >= so that NaN fails too.
            if (!(probe.shadowDistance >= 0.0f))
                read.Failed("the scene file's reflection probe has a negative shadow distance");
            // Such a probe's culling mask is ~(1u << sphereLayer); with 0 it would drop everything
            // on layer 0, not the sphere alone.
            if (probe.seesScene && room.sphereLayer == 0)
                read.Failed("the scene file's reflection probe sees the scene but its sphere has no layer of its own");
            const Vector3f& p = probe.position;
            const float h = room.roomHalfSize;
            // The room is centred on the origin and the test is strict: with half-size 4, x = 3.9
            // passes and x = 4 fails.
            if (!(std::fabs(p.x) < h && std::fabs(p.y) < h && std::fabs(p.z) < h))
                read.Failed("the scene file's reflection probe lies outside its room");
        }
    return std::make_shared<const ListedReflections>(std::move(room));
}
} // namespace ReflectionsEntryReading

const SampleSceneKindReading kReflectionsReading = {&ReflectionsEntryReading::Read};
} // namespace morix
