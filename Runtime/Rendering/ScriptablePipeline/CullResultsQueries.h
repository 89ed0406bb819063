#pragma once
// What a scriptable pipeline asks of a cull after ScriptableCull: the visible lights and
// reflection probes as the fixed-layout records managed code reads, the per-object light
// indices and the map from visible-light index to the index drawing uses, and the bounds of
// a light's shadow casters.
//
// The records are written into plain arrays here; the cull binding copies them into the
// managed lists (growing an item array only when it is too short, setting the size and
// bumping the version). Every query waits for the job whose output it reads, so it may be
// called while other culling work still runs.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class ComputeBuffer;
struct CullResults;
struct VisibleLight;

// The managed "VisibleLight" value (116 bytes). A name of its own: the cull's own entries are
// VisibleLight.
struct ScriptVisibleLight
{
    int32_t lightType = 0;
    float finalColor[4] = {};
    float screenRect[4] = {};
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    float range = 0.0f;
    float spotAngle = 0.0f;
    int32_t lightInstanceID = 0;
    // Bit 0 the light's range starts before the near plane, bit 1 it reaches past the far one.
    int32_t flags = 0;
};

// The managed "VisibleReflectionProbe" value (136 bytes).
struct ScriptVisibleReflectionProbe
{
    AABB bounds;
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    float decodeValues[4] = {};
    Vector3f boxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    float blendDistance = 0.0f;
    int32_t importance = 0;
    int32_t boxProjection = 0;
    int32_t probeInstanceID = 0;
    int32_t textureInstanceID = 0;
};

enum ScriptVisibleLightFlags : int32_t
{
    kScriptVisibleLightIntersectsNearPlane = 1 << 0,
    kScriptVisibleLightIntersectsFarPlane = 1 << 1,
};

// Values of probeSortMode.
enum ReflectionProbeSortMode : int32_t
{
    kReflectionProbeSortNone = 0,
    kReflectionProbeSortImportance = 1,
    kReflectionProbeSortSize = 2,
    kReflectionProbeSortImportanceThenSize = 3,
};

void ConvertVisibleLight(const VisibleLight& light, ScriptVisibleLight& out);
// The visible lights whose off-screen byte equals offscreen, in visible-light order.
void CollectVisibleLights(CullResults& results, bool offscreen, dynamic_array<ScriptVisibleLight>& out);
// The visible probes in the order probeSortMode asks (stable): 1 ascending importance, 3
// ascending importance then larger first, any other non-zero larger first; size is the
// squared length of the bounds' extent.
void CollectVisibleReflectionProbes(ReflectionProbeSortMode probeSortMode, CullResults& results,
                                    dynamic_array<ScriptVisibleReflectionProbe>& out);

int32_t GetLightIndicesCount(CullResults& results);
// Uploads the visible-light index of every per-object entry, 4 bytes each, at offset 0; a null
// buffer or one smaller than that is refused with an error and nothing uploaded.
void FillLightIndices(CullResults& results, ComputeBuffer* buffer);
// One entry per visible light (the identity until SetLightIndexMap replaces it).
void GetLightIndexMap(CullResults& results, dynamic_array<int32_t>& out);
// Replaces the map and remaps the per-object entries: an entry whose light maps to a negative
// index is dropped, the others take the mapped index; the per-object offsets are rebuilt and
// keep their off-screen flag bit. An array with fewer elements than visible lights is refused
// with an error and changes nothing.
void SetLightIndexMap(CullResults& results, const int32_t* map, int32_t count);
// The world box of the light's shadow casters; false (with the zero box) for a light without
// casters, and, with an error, for an index outside the visible lights.
bool GetShadowCasterBounds(CullResults& results, int32_t visibleLightIndex, AABB& out);

// Waits for the light's caster job; null when the index is outside the visible lights or the
// light has no shadow-caster record.
const struct ShadowedLightRecord* GetShadowCasterRecord(CullResults& results, int32_t visibleLightIndex);
// Whether the record's five caster lists hold any caster.
bool HasShadowCasters(const ShadowedLightRecord& record);
} // namespace morix
