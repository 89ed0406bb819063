#pragma once
// What the GI debug view draws after a camera: a wire box around the selected object's bounds,
// and in the screen's corner the system's GI texture with a border and, over it, the object's
// realtime lightmap UV layout in wireframe. Three small materials made once from the shaders
// "Unlit/Color", "Hidden/GIDebug/TextureUV" and "Hidden/GIDebug/UV1sAsPositions" (hidden and
// never saved); without a shader the drawing that needs it is left out. Every drawing puts back
// the device state it changes.
//
// Threads: main thread, inside the frame's rendering.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/GI/Enlighten/GITextures.h"

namespace morix
{
class MeshRenderer;
class Object;
class Texture;

// The wire colour of bounds and layouts, and the border colour of a texture shown at its own size.
inline constexpr ColorRGBA kGIDebugWireColor{125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f};
inline constexpr ColorRGBA kGIDebugOwnSizeBorderColor{242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f};

// Each sets its material up and activates its first pass: the pass's vertex channels, or -1.
int32_t SetupGIDebugColorMaterial(const ColorRGBA& color);
int32_t SetupGIDebugTextureMaterial(Texture* texture, GITextureType kind, const Vector4f& scaleOffset, const Vector4f& lightmapDecode);
int32_t SetupGIDebugUVLayoutMaterial(const ColorRGBA& color, const Vector4f& scaleOffset, int32_t uvSet);
// The device's "morix_LightmapST" and "morix_DynamicLightmapST".
void SetLightmapScaleOffsetBuiltins(const Vector4f& scaleOffset);

// The twelve edges of the box grown by 1 %, as lines: lower face, upper face, verticals.
void DrawWireBox(const AABB& box);
// The box in world space with the wire colour.
void DrawGIDebugBounds(const AABB& box);
void DrawRendererUVLayout(int32_t uvSet, MeshRenderer* renderer);
void DrawTerrainUVLayout(int32_t uvSet, Object* terrain);

// The rectangles of a w x h texture on a screen of screenWidth x screenHeight: fitted into the
// screen less a 10-pixel margin times scale (scale > 0), or at its own size; false when the
// screen leaves no room.
bool GetGIDebugTextureRects(int32_t textureWidth, int32_t textureHeight, int32_t screenWidth, int32_t screenHeight, float scale,
                            RectInt& border, RectInt& image);
// The texture in the corner with its border; with scale > 0 the selected object's layout over it.
void DrawGIDebugTexture(Texture* texture, int32_t uvSet, Object* selected, GITextureType kind, float scale);
} // namespace morix
