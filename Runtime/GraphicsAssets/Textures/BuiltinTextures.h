#pragma once
// The engine's built-in textures: small procedural textures made once after the graphics
// device exists (plain colours, a flat normal map, ramps, light and specular lookups, dither
// masks, a random-rotation table) and one default texture per texture dimension. They are
// ordinary texture objects with hide flags (neither saved nor shown); the table only points to
// them and never deletes them.
//
// InitializeBuiltinTextures fills the per-dimension default records that material and shader
// lookups fall back to (DefaultTextures.h) and binds the built-in shader texture properties
// ("white", "bump", "morix_Lightmap", ...) on the current device. A slot whose kind the device
// cannot hold (3D, 2D array, cube array) stays empty; its getter answers null.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Random.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class Texture;
class Texture2D;
class Cubemap;

enum BuiltinTextureSlot : int32_t
{
    kBuiltinTextureNone = 0,
    kBuiltinTextureAny = 1,
    kBuiltinTextureDefault2D = 2,
    kBuiltinTextureDefault3D = 3,
    kBuiltinTextureDefaultCube = 4,
    kBuiltinTextureDefault2DArray = 5,
    kBuiltinTextureDefaultCubeArray = 6,
    kBuiltinTextureNHxRoughness = 7,
    kBuiltinTextureGrayscaleRamp = 8,
    kBuiltinTextureGrey = 9,
    kBuiltinTextureRed = 10,
    kBuiltinTextureNormalMap = 11,
    kBuiltinTextureRandomRotation = 12,
    kBuiltinTextureDitherMask3D = 13,
    kBuiltinTextureDitherMask2D = 14,
    kBuiltinTextureHalo = 15,
    kBuiltinTextureAttenuation = 16,
    kBuiltinTextureBlackCube = 17,
    kBuiltinTextureBlack = 18,
    kBuiltinTextureWhite = 19,
    kBuiltinTextureSlotCount = 20,
};

// Makes everything once; later calls return at once. Needs the current device.
void InitializeBuiltinTextures();
// Empties every slot, resets the seven per-dimension default records (the multisampled one
// keeps its values) and allows a new initialisation. The texture objects are not destroyed.
void CleanupBuiltinTextures();
bool AreBuiltinTexturesInitialized();

// The texture of a slot; null before initialisation, when not made, or outside the table.
Texture* GetBuiltinTexture(int32_t slot);
Texture2D* BuiltinWhiteTexture();
Texture2D* BuiltinBlackTexture();
Cubemap* BuiltinBlackCubeTexture();
Texture2D* BuiltinHaloTexture();
Texture2D* BuiltinAttenuationTexture();
Texture2D* BuiltinDitherMask2DTexture();
Texture* BuiltinDitherMask3DTexture();
// The device texture ids of "MorixBlack" and "MorixBlackCube" (0 before initialisation).
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
// The device texture id of a dimension's slot (0 to 6); 0 when the slot is empty.
TextureID GetDefaultTextureIDForDimension(TextureDimension dimension);

// Binds the built-in shader texture properties to their textures on the current device and
// marks the device's built-in values changed.
void SetBuiltinShaderTextures();

// The random-rotation table's generator: it starts as XorshiftRandom seeded with 0 when the
// process starts and carries on across initialisations (saved and restored by tests).
XorshiftRandomState GetBuiltinRotationRandomState();
void SetBuiltinRotationRandomState(const XorshiftRandomState& state);

// The procedural contents, one texel at a time (the fills of the textures above).
// Dither pattern k (0 to 15) of 4 × 4 bytes, pixel 4 × row + column: 255 on, 0 off.
void MakeDitherPattern(int32_t pattern, uint8_t out[16]);
// The radial halo byte of texel (x, y) of a width × height image.
uint8_t ComputeHaloTexel(int32_t x, int32_t y, int32_t width, int32_t height);
// The attenuation of texel x of a width-wide lookup as a fraction (0 for the last texel).
float ComputeAttenuationTexel(int32_t x, int32_t width);
// The specular lookup of texel (x, y) of a width × height table, in sRGB, 0 to 1.
float ComputeSpecularLookupTexel(int32_t x, int32_t y, int32_t width, int32_t height);
} // namespace morix
