#pragma once
// The rules of the legacy deferred lighting path that its passes share: the stencil bits the
// base pass writes and the lights test, the map from excluded light layers to stencil bits, the
// order the opaque items are drawn in, the ambient constant in the active colour space and the
// shadow-receiver box the lights' shadows are fitted to.
//
// Stencil byte of a pixel: bit 7 an object was drawn here; bit 6 the object has no static
// lightmap and a probe mode below 2 (mixed lights light only such pixels); bit 4 the scratch
// bit of a light volume's stencil test (never written by the base pass, whose write mask 207
// leaves bits 4 and 5 alone); bits 0 to 3 one per excluded layer.
//
// Threads: any (pure functions of their inputs).

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"

namespace morix
{
class RenderNodeQueue;
struct VisibleLightList;

constexpr uint8_t kDeferredStencilDrawn = 128;
constexpr uint8_t kDeferredStencilMixedLit = 64;
constexpr uint8_t kDeferredStencilVolumeScratch = 16;
constexpr uint8_t kDeferredStencilBaseWriteMask = 207;
constexpr int32_t kDeferredStencilLayerBits = 4;

// The stencil both deferred paths draw their opaque objects with: every drawn pixel takes the
// reference in the bits of the base write mask, front and back faces alike.
GfxStencilState DeferredBaseStencilState(uint8_t readMask);

// Words: 0 the excluded-layer mask; 1 + L the stencil bit of layer L (bit 3 for the first
// excluded layer counted from bit 0 up, then 2, 1, 0) or -1; 33 the number of excluded layers,
// not capped at four (a fifth excluded layer gets no bit).
struct LightLayerStencilMap
{
    int32_t words[34] = {};

    int32_t ExcludedMask() const { return words[0]; }
    int32_t LayerBit(int32_t layer) const { return layer >= 0 && layer < 32 ? words[1 + layer] : -1; }
    int32_t ExcludedCount() const { return words[33]; }
};

// The layers at least one visible light leaves out: NOT of the AND of every non-zero culling
// mask (0 when every mask is 0 or -1).
int32_t GetLightExcludedLayers(const VisibleLightList& lights);
LightLayerStencilMap BuildLightLayerStencilMap(int32_t excludedLayers);

// The base pass's stencil reference of a node: 128, or 192 without a static lightmap (index
// 0xFFFE or 0xFFFF) and a probe mode below 2; plus the stencil bit of its layer when it has one.
int32_t LegacyDeferredStencilReference(uint16_t staticLightmapIndex, NodeLightingMode probeMode, int32_t layer,
                                       const LightLayerStencilMap& map);

struct LegacyDeferredSortState
{
    bool distanceSort = false;
    const RenderNodeQueue* queue = nullptr;
};

// Distance sorting: opaque sort mode 1, or 0 on a device without hidden-surface removal.
bool LegacyDeferredDistanceSort(int32_t opaqueSortMode, bool deviceHasHiddenSurfaceRemoval);
// True when a sorts before b: sorting order, queue, the static-batch rules, then (distance
// buckets when sorting by distance) lightmap pair, material, batch sub-key and sort key, the
// last two larger first.
bool CompareLegacyDeferredItems(const LegacyDeferredSortState& state, const LoopDrawItem& a, const LoopDrawItem& b);
// The opaque list sorted in place (unstable).
void SortLegacyDeferredItems(const LegacyDeferredSortState& state, dynamic_array<LoopDrawItem>& items);

// "morix_Ambient": the ambient sky colour, its red, green and blue through the gamma-to-linear
// conversion in the linear colour space (alpha kept).
ColorRGBA LegacyDeferredAmbient(const ColorRGBA& ambientSky, bool linearColorSpace);

// The nearest camera depth of a node's bounds: the item's depth less sum |row3_i| * extent_i.
float NearestCameraDepth(float cameraDepth, const Matrix4x4f& worldToCamera, const Vector3f& extents);

// The shadow receivers' box: empty until grown; grown by 0.01 on every side before the lights
// use it unless still exactly empty.
struct ShadowReceiverBounds
{
    Vector3f minimum;
    Vector3f maximum;

    static ShadowReceiverBounds Empty();
    bool IsEmpty() const;
    void Grow(const AABB& bounds);
    void PadForLights();
};
} // namespace morix
