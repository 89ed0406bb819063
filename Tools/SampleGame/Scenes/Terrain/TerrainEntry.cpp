/*
 * Turns a scene's JSON terrain entry into an immutable ListedTerrain and evaluates the height
 * formula that entry holds. Read fills the record field by field, using Pairs for the lists of
 * points, then checks the values that depend on more than their own type, and hands the record
 * over as shared const. The level builder later finds that record, calls HeightAt for each
 * heightmap sample and takes the paint, trees, grass, wind and probe from the other fields.
 */
#include "Tools/SampleGame/Scenes/Terrain/TerrainEntry.h"

#include <cmath>
#include <string>

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
// The sum is not clamped, so overlapping hills may exceed 1 and a negative ramp may go below 0;
// QuantisedHeights clamps to 0..1 when it builds the heightmap.
double ListedTerrain::HeightAt(double u, double v) const
{
    double h = double(base) + double(ramp.x) * u + double(ramp.y) * v;
    for (const ListedTerrainHill& hill : hills)
    {
        const double du = u - double(hill.center.x), dv = v - double(hill.center.y), r = double(hill.radius);
        // At a distance of one radius a hill adds about 0.607 of its height, at two radii about
        // 0.135. It never quite reaches zero, so every hill touches every sample.
        h += double(hill.height) * std::exp(-(du * du + dv * dv) / (2.0 * r * r));
    }
    return h;
}

namespace TerrainEntryReading
{
// Returns an empty list after reporting a value that is no array or is too long; an empty array is
// accepted.
std::vector<Vector2f> Pairs(SceneReader& read, const JsonValue& object, const char* name, size_t most)
{
    std::vector<Vector2f> out;
    const JsonValue& list = read.Member(object, name);
    // IsArray comes first because rapidjson's Size is only valid on an array.
    if (!list.IsArray() || list.Size() > most)
    {
        read.Failed(std::string("the terrain's \"") + name + "\" is not a list of at most " + std::to_string(most) + " [x, z] pairs");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
    {
        // Zeroed so that the pair has defined values even if Numbers leaves them unwritten.
        float values[2] = {};
        read.Numbers(list[i], name, values, 2);
        out.emplace_back(values[0], values[1]);
    }
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedTerrain out;
    out.enabled = read.BoolOr(value, "enabled", true);
    out.position = read.Vector3Of(value, "position");
    out.size = read.Vector3Of(value, "size");
    out.resolution = read.Whole(value, "resolution", 33, 1025);
    out.pixelError = read.Number(value, "pixelError");
    const JsonValue& heights = read.Member(value, "heights");
    out.base = read.Number(heights, "base");
    out.ramp = read.Vector2Of(heights, "ramp");
    const JsonValue& hills = read.Member(heights, "hills");
    if (!hills.IsArray() || hills.Size() > 8)
        read.Failed("the terrain's \"hills\" is not a list of at most eight hills");
    else
        for (rapidjson::SizeType i = 0; i < hills.Size(); ++i)
            out.hills.push_back({read.Vector2Of(hills[i], "center"), read.Number(hills[i], "radius"), read.Number(hills[i], "height")});
    const JsonValue& layers = read.Member(value, "layers");
    // At least one layer is needed: PaintedWeights writes layer 0's weight at every texel, and it
    // is 1 throughout when there is no second layer.
    if (!layers.IsArray() || layers.Size() < 1 || layers.Size() > 2)
        read.Failed("the terrain's \"layers\" is not a list of one or two layers");
    else
        for (rapidjson::SizeType i = 0; i < layers.Size(); ++i)
            out.layers.push_back(read.ColorOf(read.Member(layers[i], "color"), "color", 4));
    out.alphamapResolution = read.Whole(value, "alphamapResolution", 16, 512);
    const JsonValue& paint = read.Member(value, "paint");
    out.paintThreshold = read.Number(paint, "threshold");
    out.paintBand = read.Number(paint, "band");
    const JsonValue& tree = read.Member(value, "tree");
    out.tree.height = read.Number(tree, "height");
    out.tree.radius = read.Number(tree, "radius");
    out.tree.sides = read.Whole(tree, "sides", 3, 64);
    out.tree.color = read.ColorOf(read.Member(tree, "color"), "color", 4);
    out.tree.billboardColor = read.ColorOf(read.Member(tree, "billboardColor"), "billboardColor", 4);
    out.tree.distance = read.Number(tree, "distance");
    out.tree.billboardDistance = read.Number(tree, "billboardDistance");
    out.tree.crossFade = read.Number(tree, "crossFade");
    out.trees = Pairs(read, value, "trees", 1000);
    const JsonValue& grass = read.Member(value, "grass");
    // Fractions of the detail grid, rounded outwards by the builder: with 128 cells, 0.1 to 0.3
    // covers cells 12 up to, not including, 39.
    read.Numbers(read.Member(grass, "rect"), "rect", out.grass.rect, 4);
    out.grass.detailResolution = read.Whole(grass, "detailResolution", 8, 1024);
    out.grass.patchSamples = read.Whole(grass, "patchSamples", 8, 128);
    out.grass.density = read.Whole(grass, "density", 0, 16);
    out.grass.color = read.ColorOf(read.Member(grass, "color"), "color", 4);
    // x is the least and y the greatest blade width; height below works the same way.
    out.grass.width = read.Vector2Of(grass, "width");
    out.grass.height = read.Vector2Of(grass, "height");
    out.grass.distance = read.Number(grass, "distance");
    const JsonValue& waving = read.Member(grass, "waving");
    out.grass.wavingSpeed = read.Number(waving, "speed");
    out.grass.wavingAmount = read.Number(waving, "amount");
    out.grass.wavingStrength = read.Number(waving, "strength");
    // Wind is optional: without it hasWind stays false and the builder makes no wind zone.
    if (SceneReader::Has(value, "wind"))
    {
        const JsonValue& wind = read.Member(value, "wind");
        out.hasWind = true;
        out.windRotation = read.RotationOf(wind, "rotation");
        out.windMain = read.Number(wind, "main");
        out.windTurbulence = read.Number(wind, "turbulence");
    }
    const JsonValue& probe = read.Member(value, "probe");
    out.probePoints = Pairs(read, probe, "points", 16);
    out.probeRay = read.Vector2Of(probe, "ray");
    // Written as a negated comparison so that NaN is rejected too.
    if (!(out.size.x > 0.0f && out.size.y > 0.0f && out.size.z > 0.0f))
        read.Failed("the terrain's \"size\" is not above 0 on every axis");
    // PaintedWeights divides by the band. With threshold 10 and band 4, layer 1 weighs 0 at height
    // 8, 0.5 at 10 and 1 at 12.
    if (!(out.paintBand > 0.0f))
        read.Failed("the terrain's paint \"band\" is not above 0");
    // The builder divides the two to get patches per side, as 128 / 16 = 8; a remainder would be
    // lost in that integer division.
    if (out.grass.detailResolution % out.grass.patchSamples != 0)
        read.Failed("the terrain's grass \"detailResolution\" is no whole number of \"patchSamples\"");
    return std::make_shared<const ListedTerrain>(std::move(out));
}
} // namespace TerrainEntryReading

const SampleSceneKindReading kTerrainReading = {&TerrainEntryReading::Read};
} // namespace morix
