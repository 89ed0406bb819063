#pragma once
// The records a sprite-shape request arrives in, their checks, and the working records the
// generator reads: GenerationSettings, the ShapePoint list, the AngleRangeRecord list, the flat
// sprite list and the corner list. SplinePoint and PointMetaData are read in place from the
// scripting side's arrays, so their layouts are fixed (static_asserts below).
//
//     String error;
//     if (!CheckSpriteShapeRequest(request, error)) ...   // the message of the first failure
//     SpriteShapeWorkingSet work;
//     BuildSpriteShapeWorkingSet(request, work);          // settings, points, ranges, sprites
//
// Threads: main thread (sprite and texture lookups resolve instance IDs).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Modules/SpriteShape/ShapeMath.h"

namespace morix
{
constexpr int kSpriteShapeRangeSprites = 64;
constexpr int kSpriteShapeCornerCount = 8;

struct ShapeParams
{
    Matrix4x4f transform;
    InstanceID fillTexture = 0;
    uint32_t fillPixelsPerUnit = 0;
    int32_t splineDetail = 0;
    float cornerAngleThreshold = 0.0f;
    float fillOffset = 0.0f;
    float defaultBevelCutoff = 0.0f;
    float defaultBevelSize = 0.0f;
    bool closed = false;
    bool disableCorners = false;
    bool adaptiveTiling = false;
    bool useSpriteBorders = false;
};

struct SplinePoint
{
    float position[3];
    float leftTangent[3];
    float rightTangent[3];
    int32_t mode;
};
static_assert(sizeof(SplinePoint) == 40);

struct PointMetaData
{
    float height;
    float bevelCutoff;
    float bevelSize;
    int32_t spriteVariant;
    uint8_t corner;
    uint8_t padding[3];
};
static_assert(sizeof(PointMetaData) == 20);

struct AngleRange
{
    float start = 0.0f;
    float end = 0.0f;
    int32_t order = 0;
    dynamic_array<int32_t> sprites{kMemTempAlloc};
    static constexpr bool kTriviallyRelocatable = true;
};

// One request as the binding hands it over; the arrays are views the request does not own.
struct SpriteShapeRequest
{
    ShapeParams params;
    const SplinePoint* points = nullptr;
    size_t pointCount = 0;
    const PointMetaData* metaData = nullptr;
    size_t metaDataCount = 0;
    const AngleRange* angleRanges = nullptr;
    size_t angleRangeCount = 0;
    const InstanceID* sprites = nullptr;
    size_t spriteCount = 0;
    const InstanceID* corners = nullptr;
    size_t cornerCount = 0;
};

struct GenerationSettings
{
    float fillTransform[16] = {};
    float fillTextureSize[4] = {};
    int32_t fillTextureId = 0;
    int32_t fillPixelsPerUnit = 100;
    int32_t splineDetail = 0;
    float cornerAngleThreshold = 0.0f;
    float fillOffset = 0.0f;
    float defaultBevelCutoff = 0.0f;
    float defaultBevelSize = 0.0f;
    bool closed = false;
    bool openEnded = true;
    bool disableCorners = false;
    bool adaptiveTiling = false;
    bool useSpriteBorders = false;
    bool hasFillTexture = false;
};

struct ShapePoint
{
    ShapeVec position;
    ShapeVec leftTangent;
    ShapeVec rightTangent;
    int32_t mode = 0;
    float height = 1.0f;
    float bevelCutoff = 0.0f;
    float bevelSize = 0.0f;
    int32_t spriteVariant = 0;
    uint8_t corner = 0;
    int32_t spriteIndex = 0;
    int32_t cornerType = -1;
    int32_t firstSample = 0;
    int32_t sampleCount = 0;
};

struct AngleRangeRecord
{
    float start0 = 0.0f;
    float start1 = 0.0f;
    float end0 = 0.0f;
    float end1 = 0.0f;
    int32_t order = 0;
    int32_t sprites[kSpriteShapeRangeSprites];
};

struct SpriteInfo
{
    float textureSize[4] = {};
    float uvOffset[4] = {};
    float uvScale[4] = {};
    float border[4] = {};
    float textureRect[4] = {};
    int32_t textureId = 0;
    int32_t cornerType = 0;
    float pixelsPerUnit = 0.0f;
    float pivotY = 0.0f;
};

struct SpriteShapeWorkingSet
{
    GenerationSettings settings;
    dynamic_array<ShapePoint> points{kMemTempAlloc};
    dynamic_array<AngleRangeRecord> ranges{kMemTempAlloc};
    dynamic_array<InstanceID> flatSprites{kMemTempAlloc};
    dynamic_array<InstanceID> corners{kMemTempAlloc};
};

// The checks in their order; false with the first failure's message. The three argument checks
// come first, then the angle ranges' sprite references (a reference outside the sprites array
// or more than 64 sprites in one range would index outside the arrays).
bool CheckSpriteShapeRequest(const SpriteShapeRequest& request, String& error);

// The rotation about Z of a column-major matrix (rotation order ZXY with X and Y dropped) with
// the matrix's translation as the fourth column.
void BuildFillTransform(const Matrix4x4f& transform, float out[16]);
void BuildGenerationSettings(const ShapeParams& params, GenerationSettings& settings);
// One record per input range: cleared for (0, 0); +90, moved down by 360 or split at 180. The
// range's sprites are appended to the flat list, the slots naming the new entries.
void ConvertAngleRange(const AngleRange& range, const InstanceID* sprites, AngleRangeRecord& record, dynamic_array<InstanceID>& flatSprites);
// The request's checked records as the generator's working set.
void BuildSpriteShapeWorkingSet(const SpriteShapeRequest& request, SpriteShapeWorkingSet& work);

// False (the record untouched) for 0 or a sprite that does not load.
bool FetchSpriteInfo(InstanceID sprite, SpriteInfo& info);
} // namespace morix
