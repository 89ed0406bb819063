/*
 * Turns the text printed by the Python model into generator inputs, then checks a generator
 * against the results that follow in the same text. ReadModelShape and CompareWithModel take turns
 * on one stream that is never rewound, so a shape must be compared before the next one is read.
 * Values are recognised by position alone, and the order of the reads here has to match the order
 * in which the model prints. For that reason the comparison loops run over the model's counts and
 * consume its values even where the generator has no counterpart.
 */
#pragma once
// What the sprite-shape tests share: the NumPy model's random shapes read back as the
// generator's working records, the generator run over them, and comparisons within the
// model's tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/SpriteShape/ShapeGenerator.h"
#include "Modules/SpriteShape/ShapeStrips.h"
#include "Modules/SpriteShape/SpriteShapeInput.h"
#include "Modules/SpriteShape/SpriteShapeMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
inline std::string SpriteShapeModelPath() { return std::string(MORIX_SPRITESHAPE_FIXTURES) + "/sprite_shape_reference.py"; }

// The model's random shapes with its results: seed, count and an optional negative control.
inline std::string RunSpriteShapeModel(int seed, int count, const std::string& control = {})
{
    std::vector<std::string> trailing = {std::to_string(seed), std::to_string(count)};
    // An empty control adds no argument at all, so the script receives just the seed and the
    // count.
    if (!control.empty())
        trailing.push_back(control);
    return RunPythonFixture(SpriteShapeModelPath(), {"random"}, "", trailing);
}

// Expects twelve floats: rectangle x, y, width and height, texture width and height, four borders,
// pixels per unit and pivot y. The texture sizes are divisors and must not be zero. cornerType is
// left for the caller to set.
inline SpriteInfo SpriteInfoFromValues(const float* v, int32_t id)
{
    SpriteInfo info;
    for (int k = 0; k < 4; ++k)
        info.textureRect[k] = v[k];
    info.textureSize[0] = info.textureSize[2] = v[4];
    info.textureSize[1] = info.textureSize[3] = v[5];
    for (int k = 0; k < 4; ++k)
        info.border[k] = v[6 + k];
    info.pixelsPerUnit = v[10];
    info.pivotY = v[11];
    info.textureId = id;
    // The UV offset and scale are the rectangle as fractions of the texture: a rectangle at 16, 0
    // of size 32 x 32 in a 64 x 32 texture gives offset 0.25, 0 and scale 0.5, 1.
    info.uvOffset[0] = v[0] / v[4];
    info.uvOffset[1] = v[1] / v[5];
    info.uvScale[0] = v[2] / v[4];
    info.uvScale[1] = v[3] / v[5];
    return info;
}

// One shape of the model's stream as the generator's inputs.
struct ModelShape
{
    // One object can serve a whole stream, because ReadModelShape empties the lists it fills
    // before adding to them.
    SpriteShapeWorkingSet work;
    // Runs parallel to work.flatSprites: entry i describes the sprite at flat position i, so a
    // sprite used by two ranges appears twice.
    dynamic_array<SpriteInfo> spriteInfos{kMemTempAlloc};
    dynamic_array<SpriteInfo> cornerInfos{kMemTempAlloc};
};

// Reads "shape ... corners" into the shape; false at the end of the stream.
inline bool ReadModelShape(std::istringstream& in, ModelShape& shape)
{
    std::string word;
    // A failed read and any word other than "shape" both end the caller's loop.
    if (!(in >> word) || word != "shape")
        return false;
    GenerationSettings& s = shape.work.settings;
    // The flags are read as integers because extracting into a bool fails on anything but 0 and 1.
    int closed = 0, disable = 0, adaptive = 0, borders = 0;
    in >> closed >> s.splineDetail >> s.cornerAngleThreshold >> s.fillOffset >> s.defaultBevelCutoff >> s.defaultBevelSize >> disable >> adaptive >>
        borders;
    s.closed = closed != 0;
    s.openEnded = !s.closed;
    s.disableCorners = disable != 0;
    s.adaptiveTiling = adaptive != 0;
    s.useSpriteBorders = borders != 0;
    size_t count = 0;
    in >> word >> count;
    shape.work.points.clear();
    for (size_t i = 0; i < count; ++i)
    {
        ShapePoint p;
        // Extraction into a uint8_t would take a single character, turning the text 1 into 49,
        // hence the detour through an int.
        int corner = 0;
        in >> p.position.x >> p.position.y >> p.position.z >> p.leftTangent.x >> p.leftTangent.y >> p.leftTangent.z >> p.rightTangent.x >>
            p.rightTangent.y >> p.rightTangent.z >> p.mode >> p.height >> p.bevelCutoff >> p.bevelSize >> p.spriteVariant >> corner;
        p.corner = static_cast<uint8_t>(corner);
        // Points of mode 0 carry no tangents, whatever the stream lists for them; the values are
        // still read to keep the position.
        if (p.mode == 0)
            p.leftTangent = p.rightTangent = ShapeVec();
        shape.work.points.push_back(p);
    }
    in >> word >> count;
    std::vector<SpriteInfo> base;
    for (size_t k = 0; k < count; ++k)
    {
        float v[12];
        int32_t id = 0;
        for (float& value : v)
            in >> value;
        in >> id;
        base.push_back(SpriteInfoFromValues(v, id));
    }
    in >> word >> count;
    // Each base sprite gets its own index as its id. The flat list that ConvertAngleRange fills
    // then holds indices into base, which is how the infos are looked up below.
    std::vector<InstanceID> baseIDs(base.size());
    for (size_t k = 0; k < base.size(); ++k)
        baseIDs[k] = static_cast<InstanceID>(k);
    // Emptied once, ahead of the loop, since all ranges of a shape share one flat list.
    shape.work.ranges.clear();
    shape.work.flatSprites.clear();
    for (size_t r = 0; r < count; ++r)
    {
        AngleRange range;
        size_t sprites = 0;
        in >> range.start >> range.end >> sprites;
        for (size_t k = 0; k < sprites; ++k)
        {
            int32_t index = 0;
            in >> index;
            range.sprites.push_back(index);
        }
        AngleRangeRecord record;
        ConvertAngleRange(range, baseIDs.data(), record, shape.work.flatSprites);
        shape.work.ranges.push_back(record);
    }
    shape.spriteInfos.clear();
    // With flat entries 2, 0, 2 the infos become base[2], base[0], base[2].
    for (InstanceID flat : shape.work.flatSprites)
        shape.spriteInfos.push_back(base[static_cast<size_t>(flat)]);
    in >> word >> count;
    shape.cornerInfos.clear();
    for (size_t k = 0; k < count; ++k)
    {
        float v[12];
        int32_t id = 0;
        for (float& value : v)
            in >> value;
        in >> id;
        SpriteInfo info = SpriteInfoFromValues(v, id);
        // The corner type is the position in the stream, not a value the model prints.
        info.cornerType = static_cast<int32_t>(k);
        shape.cornerInfos.push_back(info);
    }
    return true;
}

// The tolerance is a fixed part plus a share of the expected size: for 100 with an absolute part
// of 1e-4 it is about 0.0011. An expected NaN matches only NaN, and a NaN against a number fails
// because the comparison is false.
inline bool Near(float actual, float expected, float absolute)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    return std::fabs(actual - expected) <= absolute + 1e-5f * std::fabs(expected);
}

// Compares the generator with the model's "expect" block; the first difference as text, empty
// when they agree.
inline std::string CompareWithModel(std::istringstream& in, const ShapeGenerator* g)
{
    std::string word;
    in >> word;
    // Reports lost alignment at once, before values are read into the wrong fields.
    if (word != "expect")
        return "stream out of step: " + word;
    std::ostringstream diff;
    size_t count = 0;
    in >> word;
    // The model prints "none" for input that yields no generator; a null pointer is then the right
    // result, and nothing more of the block needs reading.
    if (word == "none")
        return g == nullptr ? std::string() : "the model has no generator";
    in >> count;
    if (g == nullptr)
        return "no generator";
    if (count != g->points.size())
        diff << "points " << g->points.size() << " model " << count << "; ";
    for (size_t i = 0; i < count; ++i)
    {
        float x = 0, y = 0;
        int32_t mode = 0, sprite = 0, type = 0, first = 0;
        in >> x >> y >> mode >> sprite >> type >> first;
        // The values are already consumed at this point, so skipping is harmless to the stream. A
        // wrong point count or an earlier bad point silences the remaining points, as one shift
        // would make them all differ.
        if (i >= g->points.size() || !diff.str().empty())
            continue;
        const ShapePoint& p = g->points[i];
        if (!Near(p.position.x, x, 1e-4f) || !Near(p.position.y, y, 1e-4f) || p.mode != mode || p.spriteIndex != sprite || p.cornerType != type ||
            p.firstSample != first)
            diff << "point " << i << ": " << p.position.x << "," << p.position.y << " mode " << p.mode << " sprite " << p.spriteIndex << " corner "
                 << p.cornerType << " first " << p.firstSample << " model " << x << "," << y << " " << mode << " " << sprite << " " << type << " "
                 << first << "; ";
    }
    in >> word >> count;
    if (count != g->segments.size())
        diff << "segments " << g->segments.size() << " model " << count << "; ";
    for (size_t k = 0; k < count; ++k)
    {
        uint32_t a = 0, b = 0, c = 0;
        in >> a >> b >> c;
        // Segments hold whole numbers and are compared exactly.
        if (k < g->segments.size() && (g->segments[k].startPoint != a || g->segments[k].endPoint != b || g->segments[k].spriteIndex != c))
            diff << "segment " << k << "; ";
    }
    in >> word >> count;
    if (count != g->samples.size())
        diff << "samples " << g->samples.size() << " model " << count << "; ";
    for (size_t k = 0; k < count; ++k)
    {
        float x = 0, y = 0, h = 0;
        in >> x >> y >> h;
        // sampleHeights is indexed under the bound of samples, which relies on both having the
        // same length. Heights get a tighter tolerance than positions.
        if (k < g->samples.size() && (!Near(g->samples[k].x, x, 1e-4f) || !Near(g->samples[k].y, y, 1e-4f) || !Near(g->sampleHeights[k], h, 1e-5f)))
            diff << "sample " << k << ": " << g->samples[k].x << "," << g->samples[k].y << " model " << x << "," << y << "; ";
    }
    in >> word >> count;
    if (count != g->fillOutline.size())
        diff << "outline " << g->fillOutline.size() << " model " << count << "; ";
    for (size_t k = 0; k < count; ++k)
    {
        float x = 0, y = 0;
        in >> x >> y;
        if (k < g->fillOutline.size() && (!Near(g->fillOutline[k].x, x, 1e-4f) || !Near(g->fillOutline[k].y, y, 1e-4f)))
            diff << "outline " << k << "; ";
    }
    in >> word >> count;
    if (count != g->builders.size())
        diff << "builders " << g->builders.size() << " model " << count << "; ";
    // The count includes builder 0, but its geometry is not in the stream: a count of 3 is
    // followed by blocks for builders 1 and 2.
    for (size_t b = 1; b < count; ++b)
    {
        size_t vertices = 0, indices = 0;
        in >> vertices >> indices;
        // Null when the generator has fewer builders than the model; the loops below then only
        // read past the block.
        const SubMeshBuilder* builder = b < g->builders.size() ? &g->builders[b] : nullptr;
        if (builder != nullptr && (builder->vertices.size() != vertices || builder->indices.size() != indices))
            diff << "builder " << b << " " << builder->vertices.size() << "/" << builder->indices.size() << " model " << vertices << "/" << indices << "; ";
        for (size_t v = 0; v < vertices; ++v)
        {
            float x = 0, y = 0, u = 0, t = 0;
            in >> x >> y >> u >> t;
            if (builder == nullptr || v >= builder->vertices.size())
                continue;
            const ShapeVertex& mine = builder->vertices[v];
            if (!Near(mine.x, x, 1e-4f) || !Near(mine.y, y, 1e-4f) || !Near(mine.u, u, 1e-4f) || !Near(mine.v, t, 1e-4f))
                diff << "builder " << b << " vertex " << v << ": " << mine.x << "," << mine.y << "," << mine.u << "," << mine.v << " model " << x << ","
                     << y << "," << u << "," << t << "; ";
        }
        for (size_t i = 0; i < indices; ++i)
        {
            uint32_t index = 0;
            in >> index;
            // Indices must match exactly and in order, so the same triangles listed in another
            // sequence count as a difference.
            if (builder != nullptr && i < builder->indices.size() && builder->indices[i] != index)
                diff << "builder " << b << " index " << i << "; ";
        }
    }
    return diff.str();
}
} // namespace morix::test
