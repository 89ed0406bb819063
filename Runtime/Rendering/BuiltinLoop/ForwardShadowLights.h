#pragma once
// What the forward path keeps per light whose shadows visible objects receive: the light's
// shadow texture as a value record, its shadow matrices and split data copied whole from the
// rendered map or the camera's cache, and the union of its receivers' bounds; the per-camera
// cache of shadow maps already rendered this frame; and the shadow constants set before an
// object is drawn with a shadowed light.
//
// Threads: records are built on the main thread and read by the draw jobs; the constants are
// written by the thread that draws.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class RenderTexture;
class ShaderPassContext;
class Texture;
struct BuiltinShaderParamValues;
struct LightRenderData;
struct VisibleLight;

// A texture as the light lists copy it around. Texture id 0: none.
struct LightTextureInfo
{
    int32_t textureId = 0;
    int32_t dimension = 0;
    int32_t secondValue = 0;
    int32_t thirdValue = 0;
    float texelSizeX = 0.0f;
    float texelSizeY = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
    Vector4f decodeValues;
};
static_assert(sizeof(LightTextureInfo) == 48, "a light texture record is 48 bytes");

// Null sets only the texture id (0); the other fields stay as they were.
void FillLightTextureInfo(LightTextureInfo& info, const Texture* texture);

// The matrices and split data of one rendered shadow map, copied as one record wherever it
// goes.
struct ShadowMapData
{
    Matrix4x4f worldToShadow[4];
    Vector4f splitSpheres[4];
    Vector4f splitNear;
    Vector4f splitFar;
    int32_t cascadeCount = 0;
};

// One cached shadow map of a camera: a directional light with cascades keeps its screen-space
// mask here in place of the map.
struct CameraShadowMapEntry
{
    RenderTexture* shadowMap = nullptr;
    LightTextureInfo texture;
    ShadowMapData data;
    bool screenSpaceMask = false;
};

// The camera's shadow maps already rendered this frame, by light instance ID. The first map
// stored for a light stays: a later store for it changes nothing.
class CameraShadowMapCache
{
public:
    const CameraShadowMapEntry* Find(InstanceID light) const;
    // False (nothing changed) when the light has an entry already.
    bool Store(InstanceID light, const CameraShadowMapEntry& entry);
    // Every map goes back through release (may be null: forgotten only).
    void Clear(void (*release)(RenderTexture* texture));
    size_t GetCount() const { return m_Entries.size(); }

private:
    std::map<InstanceID, CameraShadowMapEntry, std::less<InstanceID>,
             LabelledAllocator<std::pair<const InstanceID, CameraShadowMapEntry>, kMemRenderer>>
        m_Entries;
};

// A light whose shadows visible objects receive.
struct ForwardShadowLight
{
    const VisibleLight* light = nullptr;
    LightTextureInfo shadowTexture;
    RenderTexture* screenSpaceShadows = nullptr;
    ShadowMapData shadowData;
    Vector3f receiverMin;
    Vector3f receiverMax;
    const CameraShadowMapEntry* cachedMap = nullptr;
    void* preparedJob = nullptr;
    bool releaseScreenSpaceShadows = false;
    // The light's texture is a screen-space mask (sampled under "SHADOWS_SCREEN").
    bool screenSpaceMask = false;
    // A map drawn here that no camera cache took: given back when the call ends.
    RenderTexture* ownedMap = nullptr;
};

// Adds the light with the receiver's bounds, or grows its bounds when it is in the list. A
// non-directional light whose range begins beyond the shadow distance in front of the camera
// is not added; false then.
bool AddShadowReceiver(const AABB& receiverBounds, const VisibleLight& light, const Matrix4x4f& worldToCamera,
                       dynamic_array<ForwardShadowLight>& lights, float shadowDistance);
// The receiver bounds a shadow map is prepared for: 0.01 larger on every side.
AABB GetShadowPreparationBounds(const ForwardShadowLight& light);

// The fade value an object's light block is built with: 1 with a probe proxy volume; with
// shadow masks and shadowmask mode 1, 1 - clamp01(distance * scale + offset); else 0.
float ComputeLightBlockFade(bool usesProxyVolume, bool lightmapsUseShadowMask, int32_t shadowmaskMode, float distance, float fadeScale,
                            float fadeOffset);

// What the shadow constants are computed from besides the light.
struct ForwardShadowFadeInputs
{
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    float farPlane = 0.0f;
};
// The camera's shadow fade (CalculateLightShadowFade): x = 1 - strength; y = far / distance;
// with a fade distance d above 0, z = 1 / (0.2 s) and w = -(d - 0.2 s) / (0.2 s) for the shadow
// distance s; else y = +infinity, z = 0, w = 1.
Vector4f ComputeShadowFadeVector(float strength, const ForwardShadowFadeInputs& inputs);
// The shadow built-ins of one light before an object is drawn with it; the map goes to the
// context's store as "_ShadowMapTexture".
bool SetForwardLightShadowConstants(const ForwardShadowFadeInputs& inputs, const LightRenderData& light, const LightTextureInfo& shadowMap,
                                    const Matrix4x4f& worldToShadow, ShaderPassContext& context, BuiltinShaderParamValues& values);
} // namespace morix
