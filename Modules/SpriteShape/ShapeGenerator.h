#pragma once
// The generator of one sprite-shape call and its first stages. BuildShapeGenerator bevels
// sharp linear corners and assigns edge sprites, corner types and segments; then
// ComputeSampleHeights, SampleSplineAndFill (the spline as a polyline, and a closed textured
// shape's fill through libtess2), BuildCorners and BuildEdges (ShapeStrips.cpp,
// ShapeCorners.cpp) fill the builders that GenerateShapeMesh writes into the mesh.
//
// Builders: 0 the fill, 1..S the flat sprites in list order, then the corner builders from
// cornerBuilderBase (S + 1; 0 when corners are disabled), one per corner record.
//
// Threads: the thread of the call; nothing is shared.

#include <cstdint>
#include <memory>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/SpriteShape/ShapeMath.h"
#include "Modules/SpriteShape/SpriteShapeInput.h"

namespace morix
{
struct EdgeSegment
{
    uint32_t startPoint = 0;
    uint32_t endPoint = 0;
    uint32_t spriteIndex = 0;
};

struct ShapeVertex
{
    float x, y, z, u, v;
};

struct SubMeshBuilder
{
    dynamic_array<ShapeVertex> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    float pivotY = 0.0f;
    static constexpr bool kTriviallyRelocatable = true;
};

struct ShapeGenerator
{
    float fillTransform[16] = {};
    int32_t splineDetail = 4;
    float cornerAngleThreshold = 0.0f;
    dynamic_array<SubMeshBuilder> builders{kMemTempAlloc};
    dynamic_array<AngleRangeRecord> ranges{kMemTempAlloc};
    dynamic_array<EdgeSegment> segments{kMemTempAlloc};
    dynamic_array<ShapePoint> points{kMemTempAlloc};
    dynamic_array<SpriteInfo> spriteInfos{kMemTempAlloc};
    dynamic_array<SpriteInfo> cornerInfos{kMemTempAlloc};
    dynamic_array<ShapeVec> samples{kMemTempAlloc};
    dynamic_array<float> sampleHeights{kMemTempAlloc};
    // The fill outline, one point per sample (kept for inspection after the fill).
    dynamic_array<ShapeVec> fillOutline{kMemTempAlloc};
    int32_t cornerCounts[kSpriteShapeCornerCount] = {};
    int32_t cornerBuilderBase = 0;
    float fillUnitSize[2] = {1.0f, 1.0f};
    float maxSpriteHeight = 0.0f;
    float fillOffset = 0.0f;
    bool closed = false;
    bool openEnded = true;
    bool disableCorners = false;
    bool adaptiveTiling = false;
    bool endCaps = false;
    bool hasFillTexture = false;
    // Set when a segment would need more tiles than a 16-bit mesh can hold; the driver refuses
    // the shape then.
    bool tooManyTiles = false;
};

// The bevelled points (before the closing copy); sets bevelled when any point was bevelled.
void BevelShapePoints(const dynamic_array<ShapePoint>& input, const GenerationSettings& settings, float maxSpriteHeight,
                      dynamic_array<ShapePoint>& output, bool& bevelled);
// Null when fewer than 2 points remain after bevelling. Runs the edge assignment.
std::unique_ptr<ShapeGenerator> BuildShapeGenerator(const dynamic_array<ShapePoint>& points, const GenerationSettings& settings,
                                                    const dynamic_array<AngleRangeRecord>& ranges, const dynamic_array<SpriteInfo>& spriteInfos,
                                                    const dynamic_array<SpriteInfo>& cornerInfos);
void AssignEdges(ShapeGenerator& generator);
void ComputeSampleHeights(ShapeGenerator& generator);
void SampleSplineAndFill(ShapeGenerator& generator);

// 0..7 for a turn from directionIn to directionOut (0 to 3 clockwise, 4 to 7 counter-clockwise).
int32_t CornerType(const ShapeVec& directionIn, const ShapeVec& directionOut);
// Degrees: 0 along +Y, 90 along +X, -90 along -X, -180 along -Y.
float ShapeHeading(const ShapeVec& direction);
// The flat sprite index for a heading and variant, or -1 when no range covers it.
int32_t SelectAngleRangeSprite(const ShapeGenerator& generator, float heading, int32_t variant);
// Segments the generator walks: points - 1 (the closing copy ends a closed shape's last one).
inline uint32_t ShapeSegmentCount(const ShapeGenerator& generator)
{
    return generator.points.size() > 0 ? static_cast<uint32_t>(generator.points.size() - 1) : 0u;
}
} // namespace morix
