/*
 * Checks a sprite-shape request and converts it into the working set for the generator.
 * CheckSpriteShapeRequest must pass first, because the conversion indexes the meta data and sprite
 * arrays without testing them again. BuildSpriteShapeWorkingSet then fills the settings, points,
 * ranges and corners, and ConvertAngleRange gathers the sprites of the ranges into one flat list.
 * FetchSpriteInfo is a separate step that resolves a sprite ID to its rectangle, texture, UV
 * mapping and borders.
 */
#include "Modules/SpriteShape/SpriteShapeInput.h"

#include <cstring>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace morix
{
namespace
{
ShapeVec Vec3(const float* values) { return ShapeVec{values[0], values[1], values[2], 0.0f}; }
} // namespace

bool CheckSpriteShapeRequest(const SpriteShapeRequest& request, String& error)
{
    if (request.metaDataCount != request.pointCount)
    {
        error = "metaData array size must match points array size.";
        return false;
    }
    // Unsigned, so that negative details fail too.
    if (static_cast<uint32_t>(request.params.splineDetail) - 4u > 28u)
    {
        // A detail of 4 gives 0 and 32 gives 28, and both pass; 3 wraps round to 4294967295 and
        // ends here.
        error = "shapeParams.splineDetail must be within 4 - 32.";
        return false;
    }
    // Fewer than eight corners pass, but BuildSpriteShapeWorkingSet uses the list only when it
    // holds exactly eight.
    if (request.cornerCount > static_cast<size_t>(kSpriteShapeCornerCount))
    {
        error = "corners array cannot contain more than 8 elements.";
        return false;
    }
    for (size_t r = 0; r < request.angleRangeCount; ++r)
    {
        const AngleRange& range = request.angleRanges[r];
        // ConvertAngleRange returns early for these ranges without reading their sprites, so their
        // references need no check.
        if (range.start == 0.0f && range.end == 0.0f)
            continue;
        if (range.sprites.size() > static_cast<size_t>(kSpriteShapeRangeSprites))
        {
            error = FormatString("angleRanges[%zu] holds %zu sprites; a range holds at most 64.", r, range.sprites.size());
            return false;
        }
        for (size_t k = 0; k < range.sprites.size(); ++k)
        {
            // The sign is tested before the cast, as a negative index would turn into a huge
            // unsigned one.
            const int32_t index = range.sprites[k];
            if (index < 0 || static_cast<size_t>(index) >= request.spriteCount)
            {
                error = FormatString("angleRanges[%zu] names sprite %d, outside the %zu sprites.", r, index, request.spriteCount);
                return false;
            }
        }
    }
    return true;
}

void BuildFillTransform(const Matrix4x4f& transform, float out[16])
{
    // The matrix is reduced to a rotation and rebuilt from its Z angle alone, so tilt and scale do
    // not reach the output.
    const Quaternionf rotation = MatrixToQuaternion(transform);
    Vector3f euler = QuaternionToEuler(rotation, kOrderZXY);
    euler.x = 0.0f;
    euler.y = 0.0f;
    const Matrix3x3f zOnly = QuaternionToMatrix3x3(EulerToQuaternion(euler, kOrderZXY));
    // The output is column-major: each column takes four floats, and the translation starts at
    // element 12.
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out[column * 4 + row] = zOnly.Get(row, column);
        out[column * 4 + 3] = 0.0f;
    }
    out[12] = transform[12];
    out[13] = transform[13];
    out[14] = transform[14];
    out[15] = 0.0f;
}

void BuildGenerationSettings(const ShapeParams& params, GenerationSettings& settings)
{
    BuildFillTransform(params.transform, settings.fillTransform);
    // The fill fields are reset first, so an ID that is 0 or does not resolve leaves the settings
    // without a fill texture, whatever they held before.
    settings.hasFillTexture = false;
    settings.fillTextureId = 0;
    std::memset(settings.fillTextureSize, 0, sizeof(settings.fillTextureSize));
    if (params.fillTexture != 0)
    {
        if (const Texture* texture = PPtr<Texture>::FromInstanceID(params.fillTexture).Get())
        {
            settings.hasFillTexture = true;
            const float width = static_cast<float>(texture->GetDataWidth());
            const float height = static_cast<float>(texture->GetDataHeight());
            settings.fillTextureSize[0] = width;
            settings.fillTextureSize[1] = height;
            settings.fillTextureSize[2] = width;
            settings.fillTextureSize[3] = height;
            settings.fillTextureId = static_cast<int32_t>(texture->GetTextureID());
        }
    }
    // Zero stands for the default of 100 and so never reaches the generator as a divisor.
    settings.fillPixelsPerUnit = params.fillPixelsPerUnit == 0 ? 100 : static_cast<int32_t>(static_cast<float>(params.fillPixelsPerUnit));
    settings.splineDetail = params.splineDetail;
    settings.cornerAngleThreshold = params.cornerAngleThreshold;
    settings.fillOffset = params.fillOffset;
    settings.defaultBevelCutoff = params.defaultBevelCutoff;
    settings.defaultBevelSize = params.defaultBevelSize;
    settings.closed = params.closed;
    settings.openEnded = !params.closed;
    settings.disableCorners = params.disableCorners;
    settings.adaptiveTiling = params.adaptiveTiling;
    settings.useSpriteBorders = params.useSpriteBorders;
}

// Angles are turned by 90 degrees and kept within 180. 0 to 45 becomes 90 to 135. 100 to 140
// becomes 190 to 230 and moves down to -170 to -130. 60 to 120 becomes 150 to 210 and is split
// into 150 to 180 and -180 to -150, the second part going into start1 and end1.
void ConvertAngleRange(const AngleRange& range, const InstanceID* sprites, AngleRangeRecord& record, dynamic_array<InstanceID>& flatSprites)
{
    record.start0 = record.start1 = record.end0 = record.end1 = 0.0f;
    record.order = 0;
    // -1 marks an empty slot, since 0 is a valid index into the flat list.
    for (int32_t& slot : record.sprites)
        slot = -1;
    if (range.start == 0.0f && range.end == 0.0f)
        return;
    const float s = range.start + 90.0f;
    const float e = range.end + 90.0f;
    record.start0 = s;
    record.end0 = e;
    if (e > 180.0f)
    {
        if (s > 180.0f)
        {
            record.start0 = s - 360.0f;
            record.end0 = e - 360.0f;
        }
        else
        {
            record.end0 = 180.0f;
            record.start1 = -180.0f;
            record.end1 = e - 360.0f;
        }
    }
    record.order = range.order;
    // Limits the loop to the slots of the record, even if the range was not checked.
    const size_t count = range.sprites.size() < static_cast<size_t>(kSpriteShapeRangeSprites) ? range.sprites.size() : kSpriteShapeRangeSprites;
    for (size_t k = 0; k < count; ++k)
    {
        // A sprite used by two ranges is appended twice, so each slot names an entry of its own.
        // The inner index must have passed CheckSpriteShapeRequest.
        flatSprites.push_back(sprites[range.sprites[k]]);
        record.sprites[k] = static_cast<int32_t>(flatSprites.size() - 1);
    }
}

// Expects a new working set: the flat sprite list is only appended to, so entries from an earlier
// request would remain in it.
void BuildSpriteShapeWorkingSet(const SpriteShapeRequest& request, SpriteShapeWorkingSet& work)
{
    BuildGenerationSettings(request.params, work.settings);
    work.points.resize(request.pointCount, true);
    for (size_t i = 0; i < request.pointCount; ++i)
    {
        const SplinePoint& in = request.points[i];
        const PointMetaData& meta = request.metaData[i];
        ShapePoint& out = work.points[i];
        out = ShapePoint();
        out.position = Vec3(in.position);
        out.mode = in.mode;
        // In mode 0 the incoming tangents are ignored and the defaults stay.
        if (in.mode != 0)
        {
            out.leftTangent = Vec3(in.leftTangent);
            out.rightTangent = Vec3(in.rightTangent);
        }
        // A height of 0 means unset and becomes 1, so a zeroed meta data record gives a strip of
        // normal height.
        out.height = meta.height == 0.0f ? 1.0f : meta.height;
        out.bevelCutoff = meta.bevelCutoff;
        out.bevelSize = meta.bevelSize;
        out.spriteVariant = meta.spriteVariant;
        out.corner = meta.corner;
    }
    work.ranges.resize(request.angleRangeCount, true);
    for (size_t r = 0; r < request.angleRangeCount; ++r)
        ConvertAngleRange(request.angleRanges[r], request.sprites, work.ranges[r], work.flatSprites);
    // All or nothing: with three corners given the list stays empty, and no corner infos are
    // fetched.
    work.corners.clear();
    if (request.cornerCount == static_cast<size_t>(kSpriteShapeCornerCount))
        work.corners.assign(request.corners, request.corners + request.cornerCount);
}

bool FetchSpriteInfo(InstanceID spriteID, SpriteInfo& info)
{
    if (spriteID == 0)
        return false;
    const Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
    if (sprite == nullptr)
        return false;
    const SpriteRenderData& data = sprite->GetRenderData();
    const Rectf& rect = data.textureRect;
    info.textureRect[0] = rect.x;
    info.textureRect[1] = rect.y;
    info.textureRect[2] = rect.width;
    info.textureRect[3] = rect.height;
    float width = 0.0f;
    float height = 0.0f;
    // Without a texture, textureId keeps the caller's value and the divisions by zero below give
    // unusable UVs. Callers pass a fresh record, whose ID of 0 makes BuildEdges skip the sprite.
    if (const Texture2D* texture = data.texture.Get())
    {
        info.textureId = static_cast<int32_t>(texture->GetTextureID());
        width = static_cast<float>(texture->GetDataWidth());
        height = static_cast<float>(texture->GetDataHeight());
    }
    info.textureSize[0] = info.textureSize[2] = width;
    info.textureSize[1] = info.textureSize[3] = height;
    // Maps 0 to 1 across the sprite onto its rectangle: x 64 and width 128 in a texture 256 wide
    // give offset 0.25 and scale 0.5, so U 0.5 lands on 0.5.
    info.uvOffset[0] = rect.x / width;
    info.uvOffset[1] = rect.y / height;
    info.uvScale[0] = rect.width / width;
    info.uvScale[1] = rect.height / height;
    // The order is left, bottom, right, top, as MeasuresOf in the strip code reads it.
    const Vector4f& border = sprite->GetBorder();
    info.border[0] = border.x;
    info.border[1] = border.y;
    info.border[2] = border.z;
    info.border[3] = border.w;
    info.pixelsPerUnit = sprite->GetPixelsToUnits();
    info.pivotY = sprite->GetPivot().y;
    return true;
}
} // namespace morix
