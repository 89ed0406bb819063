/*
 * Turns node, light and colour data into values the passes of the legacy deferred path share,
 * without touching the device. Culling masks go through GetLightExcludedLayers into
 * BuildLightLayerStencilMap; the base pass's references and the lights' tests must use the same
 * resulting map, or the bits won't match. The sort groups items with equal state so that
 * neighbouring draws can be merged. The receiver box starts inverted, grows with each receiver and
 * is padded last.
 */
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace
{
// Lightmap indices 0xFFFE (dynamic only) and 0xFFFF (none) mean no static lightmap.
constexpr uint16_t kFirstUnlightmappedIndex = 0xFFFE;
constexpr float kShadowReceiverPadding = 0.01f;

bool IsStaticBatched(const RenderNode& node) { return node.renderData.staticBatchSubMeshCount > 0; }

uint32_t LightmapPair(const RenderNode& node)
{
    // The second index takes the high half, so it weighs more in the sort: indices 2 and 0xFFFF
    // give 0xFFFF0002.
    return static_cast<uint32_t>(node.renderData.lightmapIndex[0]) | (static_cast<uint32_t>(node.renderData.lightmapIndex[1]) << 16);
}

// The coarse distance bucket: the top byte of the key's bit pattern.
uint8_t DistanceBucket(float sortKey) { return static_cast<uint8_t>(std::bit_cast<uint32_t>(sortKey) >> 24); }
} // namespace

int32_t GetLightExcludedLayers(const VisibleLightList& lights)
{
    // Starts with all layers included. Masks of 0 are skipped, as one of them would exclude all 32
    // layers. Masks -1 and ~256 leave ~256, so the result is 256, layer 8.
    int32_t included = -1;
    for (const VisibleLight& light : lights.entries)
        if (light.cullingMask != 0)
            included &= light.cullingMask;
    return ~included;
}

LightLayerStencilMap BuildLightLayerStencilMap(int32_t excludedLayers)
{
    LightLayerStencilMap map;
    map.words[0] = excludedLayers;
    int32_t count = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        map.words[1 + layer] = -1;
        if ((static_cast<uint32_t>(excludedLayers) & (1u << layer)) == 0)
            continue;
        // Excluded layers 3 and 5 get bits 8 and 4, and the count ends at 2. A fifth excluded
        // layer is counted but keeps -1, so the stencil can't tell its objects apart.
        if (count < kDeferredStencilLayerBits)
            map.words[1 + layer] = 1 << (kDeferredStencilLayerBits - 1 - count);
        ++count;
    }
    map.words[33] = count;
    return map;
}

int32_t LegacyDeferredStencilReference(uint16_t staticLightmapIndex, NodeLightingMode probeMode, int32_t layer,
                                       const LightLayerStencilMap& map)
{
    int32_t reference = kDeferredStencilDrawn;
    if (staticLightmapIndex >= kFirstUnlightmappedIndex && probeMode < kNodeLightingProbesBaked)
        reference |= kDeferredStencilMixedLit;
    // -1 means no bit and must not be OR-ed in. An object without a static lightmap, with a low
    // probe mode and on a layer with bit 8, gets 128 + 64 + 8 = 200.
    const int32_t bit = map.LayerBit(layer);
    if (bit > 0)
        reference |= bit;
    return reference;
}

bool LegacyDeferredDistanceSort(int32_t opaqueSortMode, bool deviceHasHiddenSurfaceRemoval)
{
    // A GPU with hidden-surface removal rejects covered pixels itself, so drawing near objects
    // first gains it little.
    return opaqueSortMode == 1 || (opaqueSortMode == 0 && !deviceHasHiddenSurfaceRemoval);
}

bool CompareLegacyDeferredItems(const LegacyDeferredSortState& state, const LoopDrawItem& a, const LoopDrawItem& b)
{
    if (a.sortingOrder != b.sortingOrder)
        return a.sortingOrder < b.sortingOrder;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    const RenderNodeQueue& queue = *state.queue;
    const RenderNode& nodeA = queue.GetNode(static_cast<int32_t>(a.nodeIndex));
    const RenderNode& nodeB = queue.GetNode(static_cast<int32_t>(b.nodeIndex));
    const bool batchedA = IsStaticBatched(nodeA);
    const bool batchedB = IsStaticBatched(nodeB);
    // Two static-batched items are ordered by material, mesh and first sub-mesh, which puts
    // mergeable ranges side by side. Distance is ignored for them even when distanceSort is set.
    if (batchedA && batchedB)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        // The static batch's combined mesh stands for its root.
        if (nodeA.geometryKey != nodeB.geometryKey)
            return nodeA.geometryKey < nodeB.geometryKey;
        return nodeA.renderData.staticBatchFirstSubMesh < nodeB.renderData.staticBatchFirstSubMesh;
    }
    if (batchedA != batchedB)
        return batchedA;
    if (state.distanceSort)
    {
        // The top byte holds the sign and the upper seven exponent bits, so a bucket covers a
        // factor of four: keys from 2.0 to just under 8.0 share 0x40. Within a bucket, state
        // grouping wins over distance.
        const uint8_t bucketA = DistanceBucket(a.sortKey);
        const uint8_t bucketB = DistanceBucket(b.sortKey);
        if (bucketA != bucketB)
            return bucketA < bucketB;
    }
    const uint32_t lightmapsA = LightmapPair(nodeA);
    const uint32_t lightmapsB = LightmapPair(nodeB);
    if (lightmapsA != lightmapsB)
        return lightmapsA < lightmapsB;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.batchSubKey != b.batchSubKey)
        return a.batchSubKey > b.batchSubKey;
    if (a.sortKey != b.sortKey)
        return a.sortKey > b.sortKey;
    // Items equal in every key compare false both ways, as a strict ordering needs; their relative
    // order is then unspecified.
    return nodeA.secondarySortKey > nodeB.secondarySortKey;
}

void SortLegacyDeferredItems(const LegacyDeferredSortState& state, dynamic_array<LoopDrawItem>& items)
{
    if (state.queue == nullptr)
        return;
    SortDeferredItems(items.data(), items.data() + items.size(),
                      [&state](const LoopDrawItem& a, const LoopDrawItem& b) { return CompareLegacyDeferredItems(state, a, b); });
}

ColorRGBA LegacyDeferredAmbient(const ColorRGBA& ambientSky, bool linearColorSpace)
{
    if (!linearColorSpace)
        return ambientSky;
    return ColorRGBA(GammaToLinearSpace(ambientSky.r), GammaToLinearSpace(ambientSky.g), GammaToLinearSpace(ambientSky.b), ambientSky.a);
}

float NearestCameraDepth(float cameraDepth, const Matrix4x4f& worldToCamera, const Vector3f& extents)
{
    // The sum is the box's half-size along the camera's depth axis. With an unrotated camera,
    // extents (1, 2, 3) and depth 10, the nearest depth is 7.
    return cameraDepth - (std::fabs(worldToCamera.Get(2, 0)) * extents.x + std::fabs(worldToCamera.Get(2, 1)) * extents.y +
                          std::fabs(worldToCamera.Get(2, 2)) * extents.z);
}

ShadowReceiverBounds ShadowReceiverBounds::Empty()
{
    // The inverted box makes the first Grow take over the bounds as they are, with no special
    // case.
    const float inf = std::numeric_limits<float>::infinity();
    return {Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf)};
}

bool ShadowReceiverBounds::IsEmpty() const
{
    const ShadowReceiverBounds empty = Empty();
    return minimum == empty.minimum && maximum == empty.maximum;
}

void ShadowReceiverBounds::Grow(const AABB& bounds)
{
    const Vector3f low = bounds.GetMin();
    const Vector3f high = bounds.GetMax();
    for (int axis = 0; axis < 3; ++axis)
    {
        // fmin and fmax return the other operand when one is NaN, so a NaN bound does not spread
        // into the box.
        minimum[axis] = std::fmin(minimum[axis], low[axis]);
        maximum[axis] = std::fmax(maximum[axis], high[axis]);
    }
}

void ShadowReceiverBounds::PadForLights()
{
    if (IsEmpty())
        return;
    // Gives a flat receiver, such as a ground plane of zero height, some thickness.
    const Vector3f pad(kShadowReceiverPadding, kShadowReceiverPadding, kShadowReceiverPadding);
    minimum = minimum - pad;
    maximum = maximum + pad;
}
GfxStencilState DeferredBaseStencilState(uint8_t readMask)
{
    GfxStencilState stencil;
    stencil.enabled = 1;
    stencil.readMask = readMask;
    stencil.writeMask = kDeferredStencilBaseWriteMask;
    for (GfxStencilFaceState* face : {&stencil.front, &stencil.back})
    {
        face->compare = kGfxCompareAlways;
        face->passOperation = kGfxStencilReplace;
        face->failOperation = kGfxStencilKeep;
        // A fragment hidden by nearer geometry leaves the byte alone, so a pixel keeps the
        // reference of the surface that won the depth test.
        face->depthFailOperation = kGfxStencilKeep;
    }
    return stencil;
}
} // namespace morix
