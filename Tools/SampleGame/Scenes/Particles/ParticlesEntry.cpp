/*
 * Reads a scene's particles JSON into an immutable ListedParticles: a particle system with its
 * tile sheet, a line, a trail and an optional trigger box. Read goes through these parts in turn
 * and leaves the keyed lists to ColorKeys and ValueKeys, which share the same rule for key times.
 * Bad input is reported through the SceneReader, and kParticlesReading exposes Read as the entry
 * point.
 */
#include "Tools/SampleGame/Scenes/Particles/ParticlesEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ParticlesEntryReading
{
// A list of [time, r, g, b] keys, times rising within 0..1.
std::vector<ListedColorKey> ColorKeys(SceneReader& read, const JsonValue& object, const char* name)
{
    std::vector<ListedColorKey> keys;
    const JsonValue& list = read.Member(object, name);
    // Returning here keeps the loop from indexing something that is not an array; the caller gets
    // an empty list.
    if (!list.IsArray() || list.Size() < 1 || list.Size() > 8)
    {
        read.Failed(std::string("the particles' \"") + name + "\" is not a list of one to eight [time, r, g, b] keys");
        return keys;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        // Zeroed so that the time check below works on defined values whatever Numbers stores.
        float values[4] = {};
        read.Numbers(list[i], name, values, 4);
        // The keys carry no alpha, so it is fixed at 1. The key is appended before its time is
        // checked, which keeps keys[i - 1] the previous entry of the file.
        keys.push_back({values[0], ColorRGBA(values[1], values[2], values[3], 1.0f)});
        // Times must rise strictly: 0, 0.5, 0.5 is reported at the third key. The first key need
        // not be at 0 nor the last at 1.
        if (values[0] < 0.0f || values[0] > 1.0f || (i > 0 && values[0] <= keys[i - 1].time))
            read.Failed(std::string("the particles' \"") + name + "\" keys' times do not rise within 0 to 1");
    }
    return keys;
}

// A list of [time, value] keys under the same time rule as ColorKeys, but with no upper limit on
// their number and no check on the value. [[0, 1], [0.5, 3]] gives two keys.
std::vector<ListedValueKey> ValueKeys(SceneReader& read, const JsonValue& object, const char* name)
{
    std::vector<ListedValueKey> keys;
    const JsonValue& list = read.Member(object, name);
    if (!list.IsArray() || list.Size() < 1)
    {
        read.Failed(std::string("the particles' \"") + name + "\" is not a list of [time, value] keys");
        return keys;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        float values[2] = {};
        read.Numbers(list[i], name, values, 2);
        keys.push_back({values[0], values[1]});
        if (values[0] < 0.0f || values[0] > 1.0f || (i > 0 && values[0] <= keys[i - 1].time))
            read.Failed(std::string("the particles' \"") + name + "\" keys' times do not rise within 0 to 1");
    }
    return keys;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedParticles out;
    out.captureFramerate = read.Whole(value, "captureFramerate", 1, 1000);
    const JsonValue& system = read.Member(value, "system");
    // References such as s, and t for the trail, point into out, so assigning through them fills
    // the result.
    ListedParticleSystem& s = out.system;
    s.position = read.Vector3Of(system, "position");
    // Read as a signed whole number from 0 to 0x7FFFFFFF, so the cast to unsigned keeps the value.
    s.seed = static_cast<uint32_t>(read.Whole(system, "seed", 0, 0x7FFFFFFF));
    s.burstCount = read.Whole(system, "burstCount", 1, 1000);
    s.burstTime = read.Number(system, "burstTime");
    s.startLifetime = read.Number(system, "startLifetime");
    s.startSpeed = read.Number(system, "startSpeed");
    s.startSize = read.Number(system, "startSize");
    s.shapeRadius = read.Number(system, "shapeRadius");
    s.colorOverLifetime = ColorKeys(read, system, "colorOverLifetime");
    const JsonValue& sheet = read.Member(system, "sheet");
    s.tilesX = read.Whole(sheet, "tilesX", 1, 16);
    s.tilesY = read.Whole(sheet, "tilesY", 1, 16);
    s.tileTexels = read.Whole(sheet, "tileTexels", 1, 64);
    const JsonValue& tiles = read.Member(sheet, "colors");
    // Depends on tilesX and tilesY being read first: a sheet of 4 by 2 needs 8 colours. With both
    // bounded by 16 the product is at most 256 and cannot overflow.
    if (!tiles.IsArray() || tiles.Size() != static_cast<rapidjson::SizeType>(s.tilesX * s.tilesY))
        read.Failed("the particles' sheet \"colors\" is not one colour per tile");
    else
        for (rapidjson::SizeType i = 0; i < tiles.Size(); ++i)
            s.tileColors.push_back(read.ColorOf(tiles[i], "colors", 3));
    s.frameCurve = ValueKeys(read, sheet, "frameCurve");

    const JsonValue& line = read.Member(value, "line");
    const JsonValue& points = read.Member(line, "points");
    // A line needs two points to have any length.
    if (!points.IsArray() || points.Size() < 2)
        read.Failed("the particles' line \"points\" is not a list of at least two points");
    else
        for (rapidjson::SizeType i = 0; i < points.Size(); ++i)
        {
            float p[3] = {};
            read.Numbers(points[i], "points", p, 3);
            out.line.points.emplace_back(p[0], p[1], p[2]);
        }
    // Widths and colours are separate key lists, so their counts and times need not match each
    // other or the points.
    out.line.widths = ValueKeys(read, line, "widths");
    out.line.colors = ColorKeys(read, line, "colors");

    const JsonValue& trail = read.Member(value, "trail");
    ListedParticlesTrail& t = out.trail;
    t.center = read.Vector3Of(trail, "center");
    t.radius = read.Number(trail, "radius");
    t.startAngle = read.Number(trail, "startAngle");
    t.degreesPerFrame = read.Number(trail, "degreesPerFrame");
    t.cubeSize = read.Number(trail, "cubeSize");
    t.time = read.Number(trail, "time");
    t.minVertexDistance = read.Number(trail, "minVertexDistance");
    t.width = read.Number(trail, "width");
    t.colors = ColorKeys(read, trail, "colors");

    // The trigger is optional, so it is looked up with Has before Member is called; without one,
    // out.trigger stays as constructed and nothing is reported.
    if (SceneReader::Has(value, "trigger"))
    {
        const JsonValue& trigger = read.Member(value, "trigger");
        out.trigger.present = true;
        out.trigger.center = read.Vector3Of(trigger, "center");
        out.trigger.size = read.Vector3Of(trigger, "size");
        // Negated so that a NaN on any axis is reported along with zero and negative sizes.
        if (!(out.trigger.size.x > 0.0f && out.trigger.size.y > 0.0f && out.trigger.size.z > 0.0f))
            read.Failed("the particles' trigger \"size\" is not positive on every axis");
    }
    // Moves the lists into the shared object instead of copying them; out is not used afterwards.
    return std::make_shared<const ListedParticles>(std::move(out));
}
} // namespace ParticlesEntryReading

const SampleSceneKindReading kParticlesReading = {&ParticlesEntryReading::Read};
} // namespace morix
