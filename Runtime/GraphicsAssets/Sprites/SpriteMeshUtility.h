#pragma once
// What every sprite-shaped mesh shares: the two-channel vertex storage (position and the first
// texture coordinate, interleaved in stream 0 with a stride of 20), 16-bit indices, the mapping
// of positions to texture coordinates with an atlas's packing flips, the tint as a vertex colour
// in the active colour space, and the four vertex formats sprite draws use.
//
// Threads: the resizes and texture coordinates run wherever their mesh record is owned (the main
// thread, or the job that was handed a unique record); ConvertSpriteColor32 and
// GetSpriteVertexFormat from any thread; SetAllSpriteRenderDataDirty on the main thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
struct MeshSharedData;
class PredefinedVertexLayout;

// Packing rotation of an atlas entry (bits 2-5 of the render data's settings); larger stored
// values write no texture coordinates.
enum SpritePackingRotation : uint32_t
{
    kSpritePackingRotationNone = 0,
    kSpritePackingRotationFlipHorizontal = 1,
    kSpritePackingRotationFlipVertical = 2,
    kSpritePackingRotationRotate180 = 3,
};

// The sprite layout: stride 20, position at byte 0, texture coordinate at byte 12.
inline constexpr uint32_t kSpriteVertexStride = 20;
inline constexpr uint32_t kSpriteTexCoordOffset = 12;

// n vertices holding exactly position and the first texture coordinate, every other channel
// dropped, in the default layout and formats; contents of the common vertices kept. False when
// the storage could not be had (logged by the vertex code).
bool ResizeSpriteVertexData(MeshSharedData& mesh, uint32_t vertexCount);
// 2n index bytes (16-bit indices); storage grows to exactly 2n bytes when smaller.
bool ResizeSpriteIndexData(MeshSharedData& mesh, uint32_t indexCount);

struct SpriteStridedStream
{
    uint8_t* data = nullptr;
    uint32_t stride = 0;
};

struct SpriteTexCoordMapping
{
    // The texture's width and height as floats.
    Vector2f textureSize;
    Vector2f pivot;
    Rectf rect;
    float scale = 1.0f;
    Vector4f uvTransform;
    Rectf textureRect;
    Vector2f textureRectOffset;
    uint32_t packingRotation = kSpritePackingRotationNone;
};

// One texture coordinate per vertex into texCoords until it reaches texCoordEnd, from the
// positions read alongside: u = (x * uvTransform.x + uvTransform.y) / W and
// v = (y * uvTransform.z + uvTransform.w) / H, mirrored inside the packed rectangle for
// rotations 1-3, then times the scale. Rotations above 3 write nothing.
void WriteSpriteTexCoords(SpriteStridedStream positions, SpriteStridedStream texCoords, const uint8_t* texCoordEnd,
                          const SpriteTexCoordMapping& mapping);
// The same for one position.
Vector2f MapSpriteTexCoord(const Vector2f& position, const SpriteTexCoordMapping& mapping);

// The tint as bytes r, g, b, a: in linear colour space r, g and b go from sRGB to linear first
// (alpha stays), then every channel is clamped, scaled by 255, rounded half up.
ColorRGBA32 ConvertSpriteColor32(const ColorRGBA& color);
// The same for a given colour space (kColorSpaceLinear or not), for callers that already know it.
ColorRGBA32 ConvertSpriteColor32(const ColorRGBA& color, bool linearColorSpace);

// The format for a requested channel mask: entry 2 * (tangent) + (normal) of the masks
// 13, 15, 141 and 143 (position, colour and texture coordinate, with normal and tangent).
const PredefinedVertexLayout& GetSpriteVertexFormat(uint32_t requestedChannels);

// Every live sprite's render data rebuilds its texture coordinates and device buffers (after
// textures were reloaded with other sizes). Main thread.
void SetAllSpriteRenderDataDirty();
} // namespace morix
