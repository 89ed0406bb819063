/*
 * Sizes sprite mesh storage, fills in texture coordinates, turns tints into colour bytes and picks
 * the vertex format for a draw. A caller sizes the vertices and writes their positions first;
 * WriteSpriteTexCoords then reads those positions and passes each through MapSpriteTexCoord, so it
 * has to run again after positions change. Colour conversion and format choice need no mesh.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"

#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"

namespace morix
{
namespace
{
constexpr uint32_t kSpriteChannels = kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0;

// The formats sprite draws declare, by 2 * (tangent) + (normal).
constexpr uint32_t kSpriteDrawChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;
PredefinedVertexLayout s_SpriteVertexFormat(kSpriteDrawChannels);
PredefinedVertexLayout s_SpriteVertexFormatNormal(kSpriteDrawChannels | kShaderChannelMaskNormal);
PredefinedVertexLayout s_SpriteVertexFormatTangent(kSpriteDrawChannels | kShaderChannelMaskTangent);
PredefinedVertexLayout s_SpriteVertexFormatNormalTangent(kSpriteDrawChannels | kShaderChannelMaskNormal | kShaderChannelMaskTangent);
// The order must match the index GetSpriteVertexFormat computes: a request with only a tangent
// gives 2 and so takes the third entry.
const PredefinedVertexLayout* const kSpriteVertexFormats[4] = {&s_SpriteVertexFormat, &s_SpriteVertexFormatNormal, &s_SpriteVertexFormatTangent,
                                                               &s_SpriteVertexFormatNormalTangent};

float SpriteGammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    // The sRGB curve: 0.5 becomes about 0.214. Values up to 0.04045, negatives included, took the
    // straight segment above.
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    // Only values above 1 and NaN get here. NaN stays NaN through pow and becomes 0 in
    // SpriteColorByte.
    return std::pow(c, 2.2f);
}

uint8_t SpriteColorByte(float c)
{
    // NaN fails both comparisons and becomes 0, like a value below the range.
    const float clamped = c >= 0.0f ? (c <= 1.0f ? c : 1.0f) : 0.0f;
    // The cast truncates, so the added half rounds: 0.5 gives 128.0 and byte 128, while 1.0 gives
    // 255.5 and byte 255, never 256.
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}
} // namespace

bool ResizeSpriteVertexData(MeshSharedData& mesh, uint32_t vertexCount)
{
    return mesh.vertexData.Resize(vertexCount, kSpriteChannels, kShaderChannelMaskAll & ~kSpriteChannels, DefaultStreamLayout,
                                  DefaultChannelFormats);
}

bool ResizeSpriteIndexData(MeshSharedData& mesh, uint32_t indexCount)
{
    // Widened before doubling, so that a large count does not wrap in 32 bits where size_t is 64
    // bits wide.
    const size_t bytes = size_t(indexCount) * 2;
    mesh.indexBuffer.resize_uninitialized(bytes, true);
    mesh.indexFormat = kMeshIndexFormat16;
    return mesh.indexBuffer.size() == bytes;
}

Vector2f MapSpriteTexCoord(const Vector2f& position, const SpriteTexCoordMapping& mapping)
{
    const float W = mapping.textureSize.x;
    const float H = mapping.textureSize.y;
    const Vector4f& t = mapping.uvTransform;
    // A and B are the packed rectangle's lower corner in texture pixels. The transform's y and w
    // place the pivot in the texture, so taking off the pivot's distance from the rectangle's
    // corner leaves that corner.
    const float A = t.y - mapping.rect.width * mapping.pivot.x + mapping.textureRectOffset.x;
    const float B = t.w - mapping.rect.height * mapping.pivot.y + mapping.textureRectOffset.y;
    float u = (position.x * t.x + t.y) / W;
    float v = (position.y * t.z + t.w) / H;
    // Mirrors about the rectangle's middle, still in unscaled texture fractions, which is why the
    // scale comes last. With A = 10, a width of 20 and W = 100, u = 0.1 becomes 0.4 - 0.1 = 0.3.
    if (mapping.packingRotation == kSpritePackingRotationFlipHorizontal || mapping.packingRotation == kSpritePackingRotationRotate180)
        u = (2.0f * A + mapping.textureRect.width) / W - u;
    if (mapping.packingRotation == kSpritePackingRotationFlipVertical || mapping.packingRotation == kSpritePackingRotationRotate180)
        v = (2.0f * B + mapping.textureRect.height) / H - v;
    return Vector2f(u * mapping.scale, v * mapping.scale);
}

void WriteSpriteTexCoords(SpriteStridedStream positions, SpriteStridedStream texCoords, const uint8_t* texCoordEnd,
                          const SpriteTexCoordMapping& mapping)
{
    // A zero stride would keep the loop below from ever reaching its end.
    if (mapping.packingRotation > kSpritePackingRotationRotate180 || texCoords.stride == 0)
        return;
    const uint8_t* position = positions.data;
    // Only the texture coordinates are tested against an end, so the positions must cover at least
    // as many vertices.
    for (uint8_t* out = texCoords.data; out < texCoordEnd; out += texCoords.stride, position += positions.stride)
    {
        float xy[2];
        std::memcpy(xy, position, sizeof(xy));
        const Vector2f uv = MapSpriteTexCoord(Vector2f(xy[0], xy[1]), mapping);
        const float written[2] = {uv.x, uv.y};
        std::memcpy(out, written, sizeof(written));
    }
}

ColorRGBA32 ConvertSpriteColor32(const ColorRGBA& color, bool linearColorSpace)
{
    float r = color.r;
    float g = color.g;
    float b = color.b;
    if (linearColorSpace)
    {
        r = SpriteGammaToLinear(r);
        g = SpriteGammaToLinear(g);
        b = SpriteGammaToLinear(b);
    }
    return ColorRGBA32(SpriteColorByte(r), SpriteColorByte(g), SpriteColorByte(b), SpriteColorByte(color.a));
}

ColorRGBA32 ConvertSpriteColor32(const ColorRGBA& color) { return ConvertSpriteColor32(color, GetActiveColorSpace() == kColorSpaceLinear); }

const PredefinedVertexLayout& GetSpriteVertexFormat(uint32_t requestedChannels)
{
    // Normal and tangent together give 3, neither gives 0; other requested channels do not affect
    // the choice.
    const int entry = ((requestedChannels & kShaderChannelMaskTangent) != 0 ? 2 : 0) + ((requestedChannels & kShaderChannelMaskNormal) != 0 ? 1 : 0);
    return *kSpriteVertexFormats[entry];
}

void SetAllSpriteRenderDataDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    Object::FindAllOfType(&Sprite::s_TypeRecord, sprites, true);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->SetRenderDataDirty();
}
} // namespace morix
