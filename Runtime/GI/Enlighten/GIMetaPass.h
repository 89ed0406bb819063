#pragma once
// The albedo and emission of a GI system's surfaces, drawn on the GPU in the system's realtime
// lightmap space: every object of the system's object list is drawn with the meta pass (pass
// type 11) of each of its materials into an off-screen target whose texels are the system's
// lightmap texels (at twice its resolution when the caller asks so); the meta pass places each
// vertex at its lightmap UV, steered by the globals set here. The pixels are read back, dilated
// and halved (GIInputDilation.h) into the caller's buffer: RGBA8 albedo, RGBA half-float
// emission, rows packed.
//
// Threads: main thread (the calling thread's graphics device and the global shader properties).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class ImageBuffer;
class Light;
class MeshRenderer;
class Object;
struct GITexelImage;

// One object of a system: a MeshRenderer or a Terrain, its rectangle in the system's realtime
// lightmap (scale x, scale y, offset x, offset y) and, for a terrain chunk, the chunk's place
// in the terrain's texture space.
#pragma pack(push, 1)
struct GIMetaObject
{
    int32_t instanceID = 0;
    float lightmapScaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    float terrainTextureScale[2] = {1.0f, 1.0f};
    float terrainTextureOffset[2] = {0.0f, 0.0f};
};
#pragma pack(pop)
static_assert(sizeof(GIMetaObject) == 36, "a meta object is 36 packed bytes");

enum GIMetaFlags : uint32_t
{
    GIMetaNone = 0,
    GIMetaAlbedo = 1,
    GIMetaRealtimeEmission = 2,
    GIMetaBakedEmission = 4,
    GIMetaUseBakedUVs = 8,
};

enum class GIMetaPassKind : int32_t
{
    Albedo = 0,
    Emission = 1,
};

// The objects drawn at width x height, read back and (with postProcess) dilated and halved into
// destination; without postProcess width x height texels are copied. False (destination
// untouched) without a graphics device other than the null one (albedo only; the emission's
// caller has just made that check), without a temporary target or when the read-back fails.
bool ExtractAlbedo(int32_t width, int32_t height, const dynamic_array<GIMetaObject>& objects, void* destination, int32_t downsampleCount,
                   int32_t dilationCount, GIMetaFlags flags, bool postProcess, const GITexelImage* chartMap);
bool ExtractEmission(int32_t width, int32_t height, const dynamic_array<GIMetaObject>& objects, void* destination, int32_t downsampleCount,
                     int32_t dilationCount, GIMetaFlags flags, bool postProcess, const GITexelImage* chartMap);

// Draws the objects into a temporary target of the image's size and reads it back into the
// image, then draws them again in wireframe, whose lines fill the texels the first drawing
// left uncovered (alpha 0) and no other; the device's matrices, sRGB write, wireframe and frame
// are put back, the back buffer is active afterwards.
bool RenderMetaPassToImage(GIMetaPassKind kind, const dynamic_array<GIMetaObject>& objects, GIMetaFlags flags, ImageBuffer& image, bool swizzle);
// Sets the meta pass's globals and draws the objects (into whatever target is active).
void RenderMetaPassObjects(GIMetaFlags flags, const dynamic_array<GIMetaObject>& objects, GIMetaPassKind kind);
// Every 4-byte texel's A, R, G, B becomes R, G, B, A, in place.
void SwizzleARGBToRGBA(uint8_t* texels, int32_t width, int32_t height);

// Lookups that never load: the registered object of the ID, and that object when its class is
// exactly MeshRenderer, Terrain or Light.
Object* FindLoadedObject(int32_t instanceID);
MeshRenderer* FindMeshRenderer(int32_t instanceID);
Object* FindTerrain(int32_t instanceID);
Light* FindLight(int32_t instanceID);
} // namespace morix
