/*
 * Draws one batch of shadow casters into whatever shadow map is active on the current device.
 * ShadowCasterBatchJob is the entry: it decides which casters count, by a per-face box test for
 * point lights or by cascade mask bits otherwise, and hands them to DrawShadowCasters. That
 * expands the casters into one sort item per pass, sorts them by key and walks the result,
 * changing device state only where the upper key bits, the fade mode or the bias class change. The
 * job's caster, pass and queue data must be complete beforehand. Device state changed for the
 * draws is put back at the end.
 */
#include "Runtime/Rendering/Shadows/ShadowCasterDrawing.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Shadows/ShadowMapJob.h"
#include "Runtime/Rendering/Shadows/ShadowMapRendering.h"

namespace morix
{
namespace
{
// Per-job arrays stay off the heap below this many bytes.
constexpr size_t kStackArrayBytes = 2000;

// A stack buffer for small counts, temporary memory above.
template<class T, size_t N>
class ScratchArray
{
public:
    // The heap block is raw memory: no element is constructed in it, so callers must write an
    // element before they read it. For the 16-byte sort items the local array holds 2000 / 16 =
    // 125 elements; a request for 126 goes to temporary memory.
    explicit ScratchArray(size_t count)
    {
        if (count * sizeof(T) > sizeof(m_Local))
            m_Heap = static_cast<T*>(MORIX_MALLOC(kMemTempAlloc, count * sizeof(T)));
    }
    ~ScratchArray()
    {
        if (m_Heap != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Heap);
    }
    ScratchArray(const ScratchArray&) = delete;
    ScratchArray& operator=(const ScratchArray&) = delete;
    T* data() { return m_Heap != nullptr ? m_Heap : m_Local; }

private:
    T m_Local[N];
    T* m_Heap = nullptr;
};

// The name is looked up on the first call and the index kept for the process. It starts as -1, and
// callers test for a negative index before touching the built-in vectors.
int32_t LightShadowBiasIndex()
{
    static const int32_t index = [] {
        int32_t found = -1;
        FindBuiltinVectorParam("morix_LightShadowBias", &found);
        return found;
    }();
    return index;
}

bool IsMirrored(const RenderNode& node) { return (node.renderData.transformType & kTransformMirroredBit) != 0; }

bool UsesZeroNormalBias(const RenderNode& node)
{
    const uint32_t type = node.renderData.GetRendererType();
    return type >= 5 && type <= 8;
}
} // namespace

// Mirrored nodes set the top bit, so they sort behind all unmirrored ones and the cull mode has to
// switch at most once during a batch. A pass without a material gets material key 0.
uint64_t MakeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPass& pass, const Matrix4x4f& viewProjection)
{
    uint64_t key = IsMirrored(node) ? (1ull << 63) : 0;
    const uint32_t materialKey = pass.material != nullptr ? static_cast<uint32_t>(pass.material->stateKey) : 0u;
    key |= static_cast<uint64_t>(materialKey & 0x7FFFFFu) << 40;
    key |= static_cast<uint64_t>(static_cast<uint32_t>(node.geometryKey) & 0xFFFFu) << 24;
    const bool staticBatched = IsLoopNodeStaticBatched(node);
    if (!staticBatched)
        key |= static_cast<uint64_t>(static_cast<uint32_t>(pass.subMeshIndex) & 0xFFu) << 16;
    // The low bits only order draws that already share state and geometry. For a box centre with z
    // / w = 0.5 the value is 0.5 x 16383, cut to 8191; a centre in front of the range gives 0, one
    // behind it 16383, and w = 0 is caught before the division.
    uint32_t depth = 0;
    if (staticBatched)
        depth = node.renderData.staticBatchFirstSubMesh;
    else
    {
        const Vector3f c = node.renderData.worldAABB.GetCenter();
        const float z =
            viewProjection.Get(2, 0) * c.x + viewProjection.Get(2, 1) * c.y + viewProjection.Get(2, 2) * c.z + viewProjection.Get(2, 3);
        const float w =
            viewProjection.Get(3, 0) * c.x + viewProjection.Get(3, 1) * c.y + viewProjection.Get(3, 2) * c.z + viewProjection.Get(3, 3);
        const float ratio = w != 0.0f ? std::clamp(z / w, 0.0f, 1.0f) : 0.0f;
        depth = static_cast<uint32_t>(ratio * 16383.0f);
    }
    key |= static_cast<uint64_t>(depth & 0x3FFFu);
    return key;
}

// The caller provides room for every pass of the caster, as nothing here checks the array's end.
// casterIndex is the position in the batch's caster array, while passIndex is a position in the
// whole job's pass array.
void AddShadowCasterSortItems(const ShadowCaster& caster, uint32_t casterIndex, const RenderNodeQueue& nodes,
                              const ShadowCasterPass* passes, const Matrix4x4f& viewProjection, int32_t& count, ShadowCasterSortItem* items)
{
    const RenderNode& node = nodes.GetNode(static_cast<int32_t>(caster.nodeIndex));
    for (uint64_t p = caster.firstPass; p < caster.endPass; ++p)
    {
        ShadowCasterSortItem& item = items[count++];
        item.key = MakeShadowCasterSortKey(node, passes[p], viewProjection);
        item.casterIndex = casterIndex;
        item.passIndex = static_cast<uint32_t>(p);
    }
}

void DrawShadowCasters(int32_t index, const ShadowMapJob& job, ShaderPassContext& context, const ShadowCaster* casters, int32_t casterCount,
                       bool dynamicBatching, const uint32_t* visibility)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr || casterCount <= 0)
        return;
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();

    // Counts the passes of all casters, drawn or not, so the item array is large enough whatever
    // the visibility test lets through.
    size_t passCount = 0;
    for (int32_t i = 0; i < casterCount; ++i)
        passCount += static_cast<size_t>(casters[i].endPass - casters[i].firstPass);
    ScratchArray<ShadowCasterSortItem, kStackArrayBytes / sizeof(ShadowCasterSortItem)> items(std::max<size_t>(passCount, 1));
    int32_t count = 0;
    // The clamp keeps the shift within 32 bits. Cascade 2 gives bit 4, so a caster with mask 5
    // (cascades 0 and 2) is drawn and one with mask 3 is not.
    const uint32_t bit = 1u << std::clamp(index, 0, 31);
    for (int32_t i = 0; i < casterCount; ++i)
    {
        const bool drawn = visibility != nullptr ? (visibility[i] & 1u) != 0 : (casters[i].cascadeMask & bit) != 0;
        if (drawn)
            AddShadowCasterSortItems(casters[i], static_cast<uint32_t>(i), job.queue, job.passes.data(), job.cullData.worldToClip, count,
                                     items.data());
    }
    // std::sort is not stable, so items with equal keys may come out in any order. With no items
    // left the function returns below before it has changed any device state.
    std::sort(items.data(), items.data() + count,
              [](const ShadowCasterSortItem& a, const ShadowCasterSortItem& b) { return a.key < b.key; });
    if (count == 0)
        return;

    device->SetGlobalDepthBias(1.0f, 1.0f);
    RenderNodeBatcher batcher;
    batcher.Init(job.queue, dynamicBatching, true);
    LODFadeTracker fade;
    fade.Begin(batcher, device->GetBuiltinParamValues());

    const int32_t biasIndex = LightShadowBiasIndex();
    Vector4f biasAsSet(0.0f, 0.0f, 0.0f, 0.0f);
    // The bias is read before the loop overwrites it, because the loop switches between two
    // variants of this value and the end of the function writes it back unchanged.
    if (biasIndex >= 0)
        biasAsSet = device->GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(biasIndex));
    Vector4f biasWithoutNormal = biasAsSet;
    biasWithoutNormal.z = 0.0f;

    bool hasPrevious = false;
    uint64_t previousTop = 0;
    int32_t previousFade = 0;
    bool previousZeroBias = false;
    bool mirrored = false;
    ShaderPass* pass = nullptr;
    int32_t passIndex = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ShadowCasterSortItem& item = items.data()[i];
        const ShadowCaster& caster = casters[item.casterIndex];
        const RenderNode& node = job.queue.GetNode(static_cast<int32_t>(caster.nodeIndex));
        const ShadowCasterPass& casterPass = job.passes[item.passIndex];
        if (casterPass.shader == nullptr || casterPass.material == nullptr)
            continue;
        const bool zeroBias = UsesZeroNormalBias(node);
        fade.Update(node.lodFade);
        const int32_t fadeMode = node.lodFade > 0.0f ? 1 : (node.lodFade < 0.0f ? -1 : 0);
        // The shift keeps the mirrored bit and the material key and drops batch group, sub-mesh
        // and depth. Two nodes that differ only in those lower bits therefore stay in one state
        // run and can be gathered by the batcher.
        const uint64_t top = item.key >> 40;
        bool newState = !hasPrevious || top != previousTop || fadeMode != previousFade || zeroBias != previousZeroBias;
        if (newState)
        {
            // Nodes gathered so far belong to the old state, so they must be drawn before the
            // bias, keywords, cull mode or pass change. Without this flush they would be drawn
            // with the next run's settings.
            batcher.Flush();
            if ((!hasPrevious || zeroBias != previousZeroBias) && biasIndex >= 0)
                device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(biasIndex)) =
                    zeroBias ? biasWithoutNormal : biasAsSet;
            LODFadeTracker::SetKeywords(context.keywords, fadeMode != 0 ? 1 : 0);
            if (!hasPrevious || IsMirrored(node) != mirrored)
            {
                mirrored = IsMirrored(node);
                device->SetForcedCullMode(mirrored ? kGfxCullOff : kGfxCullUnforced);
            }
            // A null pass is kept for the whole run: its nodes are skipped by the test below until
            // a later item starts a new state and looks up its own pass.
            pass = casterPass.shader->GetShadowCasterPass(casterPass.subShaderIndex, &passIndex);
            if (pass != nullptr)
                batcher.ApplyPass(context, *casterPass.material, casterPass.shader, pass, passIndex, node.nodeFlags, false);
        }
        hasPrevious = true;
        previousTop = top;
        previousFade = fadeMode;
        previousZeroBias = zeroBias;
        if (pass != nullptr)
            batcher.AddNode(caster.nodeIndex, casterPass.subMeshIndex);
    }
    // The last run has no state change after it to flush it, so it is drawn here, before the
    // matrices, depth bias, cull mode and light bias are put back.
    batcher.FlushEnd();
    device->SetWorldMatrix(savedWorld);
    device->SetViewMatrix(savedView);
    device->SetGlobalDepthBias(0.0f, 0.0f);
    device->SetForcedCullMode(kGfxCullUnforced);
    if (biasIndex >= 0)
        device->GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(biasIndex)) = biasAsSet;
    context.keywords.Disable(kShaderKeywordInstancingOn);
}

void ShadowCasterBatchJob(ShadowCasterBatch& batch, const ShadowMapJob& job)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const bool wireframe = device->GetWireframe();
    device->SetWireframe(false);
    // Point lights build a visibility word per caster for the requested face. Directional lights
    // select by the mask bit of the batch's cascade, and other lights by bit 0, which
    // CollectCasters sets for each caster.
    if (job.lightType == LightType::Point)
    {
        const int32_t face = std::clamp(batch.faceOrCascade, 0, kShadowCubeFaceCount - 1);
        const Matrix4x4f viewProjection = job.faceProjections[face] * job.faceViews[face];
        Plane planes[kFrustumPlaneCount];
        ExtractFrustumPlanes(viewProjection, planes);
        ScratchArray<uint32_t, kStackArrayBytes / sizeof(uint32_t)> visibility(std::max(batch.casterCount, 1));
        for (int32_t i = 0; i < batch.casterCount; ++i)
        {
            // Near and far planes are not tested: a caster behind the light still darkens the
            // faces whose side planes it lies within.
            const AABB& box = *batch.casters[i].bounds;
            bool inside = true;
            for (int p = 0; p < 4 && inside; ++p)
            {
                const Plane& plane = planes[p];
                const Vector3f c = box.GetCenter();
                const Vector3f e = box.GetExtent();
                const float distance = Dot(plane.normal, c) + plane.distance;
                // The box's half size projected onto the plane normal. With normal (1, 0, 0),
                // plane distance 0 and centre x = -2, an extent of 3 gives -2 + 3 = 1 and the box
                // is kept; an extent of 1 gives -1 and it is rejected.
                const float reach = std::fabs(plane.normal.x) * e.x + std::fabs(plane.normal.y) * e.y + std::fabs(plane.normal.z) * e.z;
                inside = distance + reach >= 0.0f;
            }
            visibility.data()[i] = inside ? 1u : 0u;
        }
        DrawShadowCasters(0, job, batch.context, batch.casters, batch.casterCount, batch.dynamicBatching, visibility.data());
    }
    else
        DrawShadowCasters(job.lightType == LightType::Directional ? batch.faceOrCascade : 0, job, batch.context, batch.casters,
                          batch.casterCount, batch.dynamicBatching, nullptr);
    device->SetWireframe(wireframe);
}
} // namespace morix
