// DrawRenderers: the build job (filters, pass choice, entries, sort, ranges) and the draw
// bodies (per-object data on change, passes applied on change, callback nodes by queue).
#include "Runtime/Rendering/ScriptablePipeline/DrawRenderers.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardLightingInputs.h"
#include "Runtime/Rendering/BuiltinLoop/ObjectProbeProperties.h"
#include "Runtime/Rendering/BuiltinLoop/PassStateOperations.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Drawing/ForwardDrawState.h"
#include "Runtime/Rendering/Drawing/LODFadeTracker.h"
#include "Runtime/Rendering/Drawing/LoopNodeFields.h"
#include "Runtime/Rendering/Drawing/RenderNodeBatcher.h"
#include "Runtime/Rendering/Lighting/LightProbeSampling.h"
#include "Runtime/Rendering/Lighting/ObjectLightmaps.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"

namespace morix
{
// Carries one draw request from a script record to the device through a reference-counted job.
// PrepareDrawRenderers checks the record, copies what the build needs, takes references and starts
// the build, which writes the job's entries, ranges and final range count. ExecuteDrawRenderers
// waits for that build, walks the ranges in order on the calling thread with a fresh DrawRangeBody
// and shader context for each, then gives up its reference, so a prepared job must not be used
// after it. Sorting by render queue matters beyond looks: the callback nodes are interleaved by
// the queue of the entries as they pass.
static_assert(sizeof(DrawRendererSettings) == 292, "the managed DrawRendererSettings is 292 bytes");
static_assert(offsetof(DrawRendererSettings, cameraPosition) == 64);
static_assert(offsetof(DrawRendererSettings, sortFlags) == 76);
static_assert(offsetof(DrawRendererSettings, sortOrthographic) == 80);
// Two 64-byte matrices follow one another here: 84 + 64 = 148, and 148 + 64 = 212, where the pass
// names begin.
static_assert(offsetof(DrawRendererSettings, previousViewProjection) == 84);
static_assert(offsetof(DrawRendererSettings, nonJitteredViewProjection) == 148);
static_assert(offsetof(DrawRendererSettings, shaderPassNames) == 212);
static_assert(offsetof(DrawRendererSettings, perObjectData) == 276);
static_assert(offsetof(DrawRendererSettings, flags) == 280);
static_assert(offsetof(DrawRendererSettings, overrideMaterial) == 284);
static_assert(offsetof(DrawRendererSettings, overridePassIndex) == 288);
static_assert(sizeof(DrawRenderersFilter) == 12);
// The four state parts are packed without gaps: 68 bytes of blend, 16 of raster to 84, 2 of depth
// to 86 and 14 of stencil to 100, where the reference starts.
static_assert(sizeof(DrawRenderersStateBlock) == 108, "a state block is 108 bytes");
static_assert(offsetof(DrawRenderersStateBlock, rasterState) == 68);
static_assert(offsetof(DrawRenderersStateBlock, depthState) == 84);
static_assert(offsetof(DrawRenderersStateBlock, stencilState) == 86);
static_assert(offsetof(DrawRenderersStateBlock, stencilReference) == 100);
static_assert(offsetof(DrawRenderersStateBlock, mask) == 104);
static_assert(sizeof(DrawRenderersStateOverride) == 112, "a state map entry is 112 bytes");
static_assert(sizeof(ScriptBlendState) == 68 && sizeof(ScriptRasterState) == 16 && sizeof(ScriptDepthState) == 2 &&
              sizeof(ScriptStencilState) == 14);
static_assert(offsetof(ScriptStencilState, front) == 4 && offsetof(ScriptStencilState, back) == 8);
static_assert(offsetof(ScriptRasterState, depthClip) == 12);

namespace
{
// The seed feeds batch keys alone, so another value would change how equal-state entries are
// grouped but not which entries are drawn.
constexpr uint32_t kKeywordHashSeed = 0x8F37154Bu;
constexpr int32_t kNodesPerDrawJob = 256;
constexpr int32_t kMaxDrawJobs = 16;
// This is kNoSortingGroupIndex shifted up by the 12 low bits, so a key is at or above it exactly
// when its group index is 0xFFFFF.
constexpr uint32_t kNoSortingGroupKey = 0xFFFFF000u;
constexpr uint32_t kNoSortingGroupIndex = 0xFFFFFu;
// Node renderer-flags byte 1: bit 1 skinned (always drawn into motion vectors).
constexpr uint8_t kNodeSkinnedBit = 1u << 1;

bool NodeMoved(const RenderNode& node)
{
    const float* now = node.renderData.worldMatrix.m_Data;
    const float* before = node.renderData.previousWorldMatrix.m_Data;
    // All 16 elements are compared, so rotation and scale count as well as translation. A
    // difference of 0.00002 in one element is movement; 0.000005 is not.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(now[i] - before[i]) > 0.00001f)
            return true;
    return false;
}

bool MaterialDisablesPass(const SharedMaterialData& material, int32_t passName)
{
    for (int32_t disabled : material.disabledShaderPasses)
        if (disabled == passName)
            return true;
    return false;
}

// The first pass of the active sub-shader whose "LIGHTMODE" is the name; untagged passes
// answer only to "SRPDEFAULTUNLIT". -1 for none.
int32_t FindPassByName(const SubShader& subShader, int32_t passName, int32_t defaultUnlitName)
{
    for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
    {
        const ShaderPass* pass = subShader.GetPass(p);
        if (pass == nullptr)
            continue;
        const auto found = pass->GetTags().find(kShaderTagLightMode);
        // A pass without the tag is treated as if it carried the default unlit name, so one
        // comparison serves both cases.
        const int32_t lightMode = found != pass->GetTags().end() ? found->second : defaultUnlitName;
        if (lightMode == passName)
            return p;
    }
    return -1;
}

uint32_t KeywordHash(const SharedMaterialData& material)
{
    // The words are copied into a plain array first, so the hash depends on the keyword bits and
    // not on how the set stores them.
    uint64_t words[ShaderKeywordBits::kWordCount];
    for (int i = 0; i < ShaderKeywordBits::kWordCount; ++i)
        words[i] = material.keywords.GetWord(i);
    return XXH32(words, sizeof(words), kKeywordHashSeed);
}

uint32_t NodeSortingGroupKey(const RenderNode& node) { return node.renderData.sortingGroup; }
uint16_t NodeIntermediateOrder(const RenderNode& node) { return node.secondarySortKey; }

uint8_t DistanceHighByte(float distance)
{
    // The top byte of a float holds the sign and the upper seven exponent bits, so each value
    // spans a factor of four. Distances from -2 to just above -8 give 0xC0 and those from -8 to
    // just above -32 give 0xC1; for negative distances a smaller byte therefore means nearer.
    uint32_t bits = 0;
    std::memcpy(&bits, &distance, sizeof(bits));
    return static_cast<uint8_t>(bits >> 24);
}

// Introspective sort: quicksort with median-of-three, heap sort past the depth limit,
// insertion sort for runs of up to 16.
template<class Less>
void InsertionSort(DrawEntry* first, DrawEntry* last, Less& less)
{
    // Empty and one-entry runs fall straight through. Entries move right until the value's place
    // is free, and equal entries are not passed.
    for (DrawEntry* i = first + 1; i < last; ++i)
    {
        DrawEntry value = *i;
        DrawEntry* j = i;
        while (j > first && less(value, *(j - 1)))
        {
            *j = *(j - 1);
            --j;
        }
        *j = value;
    }
}

template<class Less>
void IntroSort(DrawEntry* first, DrawEntry* last, int depth, Less& less)
{
    // The loop keeps working on the left part and recurses into the right one; runs of 16 or fewer
    // leave it for the insertion sort below.
    while (last - first > 16)
    {
        // The budget drops with each partition and is handed on to the recursion. Once it is
        // spent, heap sort takes over, so unlucky pivots cannot make the time quadratic or the
        // recursion deep.
        if (depth-- == 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        DrawEntry* middle = first + (last - first) / 2;
        DrawEntry* back = last - 1;
        // These swaps leave first <= middle <= back. That puts an entry at each end which stops
        // the scans below, as they have no bounds check of their own.
        if (less(*middle, *first))
            std::swap(*middle, *first);
        if (less(*back, *middle))
        {
            std::swap(*back, *middle);
            if (less(*middle, *first))
                std::swap(*middle, *first);
        }
        // The pivot is a copy because the swaps below may move the entry in the middle slot.
        const DrawEntry pivot = *middle;
        DrawEntry* i = first;
        DrawEntry* j = back;
        for (;;)
        {
            // Both scans stop at entries equal to the pivot, which keeps them inside the range and
            // splits runs of equal entries evenly. This needs a strict order: a comparison that
            // called equal entries less would run past the end.
            while (less(*i, pivot))
                ++i;
            while (less(pivot, *j))
                --j;
            if (i >= j)
                break;
            std::swap(*i, *j);
            ++i;
            --j;
        }
        // After the scans meet, [first, j] holds nothing greater than the pivot and [j + 1, last)
        // nothing less. Both parts are non-empty, so each pass shrinks the work.
        IntroSort(j + 1, last, depth, less);
        last = j + 1;
    }
    InsertionSort(first, last, less);
}

constexpr uint8_t kMaxBlendFactor = 10;
constexpr uint8_t kMaxBlendOperation = 35;
constexpr uint8_t kMaxStencilOperation = 7;

bool StencilFaceValid(const ScriptStencilFaceState& face)
{
    // The limits are inclusive, and one bad code rejects the whole face.
    return face.compare <= kGfxCompareAlways && face.passOperation <= kMaxStencilOperation && face.failOperation <= kMaxStencilOperation &&
           face.depthFailOperation <= kMaxStencilOperation;
}

// The parts (RenderStateBlockFlags) whose codes lie outside the device's ranges.
uint32_t InvalidStateParts(const DrawRenderersStateBlock& block)
{
    uint32_t invalid = 0;
    // One bad code in one target marks the whole blend part, since the device object made from it
    // covers all the targets.
    for (const ScriptRenderTargetBlendState& target : block.blendState.renderTargets)
        if (target.writeMask > kGfxColorWriteAll || target.sourceColor > kMaxBlendFactor || target.destinationColor > kMaxBlendFactor ||
            target.sourceAlpha > kMaxBlendFactor || target.destinationAlpha > kMaxBlendFactor ||
            target.colorOperation > kMaxBlendOperation || target.alphaOperation > kMaxBlendOperation)
            invalid |= kRenderStateBlockBlend;
    // isfinite also rejects NaN, which would pass an ordinary range test written with < and >.
    if (block.rasterState.cullMode < kGfxCullOff || block.rasterState.cullMode > kGfxCullBack ||
        !std::isfinite(block.rasterState.slopeScaledDepthBias))
        invalid |= kRenderStateBlockRaster;
    if (block.depthState.depthFunction > kGfxCompareAlways)
        invalid |= kRenderStateBlockDepth;
    if (!StencilFaceValid(block.stencilState.front) || !StencilFaceValid(block.stencilState.back))
        invalid |= kRenderStateBlockStencil;
    // Parts are judged whether or not the block's mask selects them; the caller keeps the bits it
    // cares about.
    return invalid;
}

void BuildDrawRenderersJob(void* userData) { BuildDrawRenderersEntries(*static_cast<DrawRenderersJob*>(userData)); }

// The name lookups run as member initialisers, so building one instance resolves the whole set.
struct PropertyNames
{
    int32_t lightIndicesOffsetAndCount = ShaderPropertyNameToID("morix_LightIndicesOffsetAndCount");
    int32_t lightIndices0 = ShaderPropertyNameToID("morix_4LightIndices0");
    int32_t lightIndices1 = ShaderPropertyNameToID("morix_4LightIndices1");
    int32_t previousVP = ShaderPropertyNameToID("morix_MatrixPreviousVP");
    int32_t nonJitteredVP = ShaderPropertyNameToID("morix_MatrixNonJitteredVP");
    int32_t previousM = ShaderPropertyNameToID("morix_MatrixPreviousM");
    int32_t motionParams = ShaderPropertyNameToID("morix_MotionVectorsParams");
};

const PropertyNames& Names()
{
    // The function-local static is built on first use and once, even if several threads arrive
    // together, so draws pay no string lookup.
    static const PropertyNames names;
    return names;
}

// What the draw bodies read of the lighting beside the cull, taken once per command on the
// main thread: the lightmap table and decode values, the probe set with the ambient probe,
// and the default probe volume.
struct DrawLightingInputs
{
    LightmapTableStorage lightmaps{kMemTempJobAlloc};
    bool hasLightmaps = false;
    Vector4f lightmapDecode;
    Vector4f realtimeLightmapDecode;
    ProbeSamplingContext probes;
    ProbeVolumeData defaultVolume;

    void Fill()
    {
        // FillLightmapTable wants this output, but the draws here have no use for it.
        bool usesShadowMask = false;
        hasLightmaps = FillLightmapTable(lightmaps, usesShadowMask);
        // Without settings both decode vectors keep their default values.
        if (const LightmapSettings* settings = GetLightmapSettings())
        {
            lightmapDecode = settings->GetLightmapDecodeValues();
            realtimeLightmapDecode = settings->GetRealtimeLightmapDecodeValues();
        }
        probes.Init();
        if (const Texture* default3D = GetBuiltinTexture(kBuiltinTextureDefault3D))
            defaultVolume = ProbeVolumeData::MakeDefault(static_cast<int32_t>(default3D->GetTextureID()));
    }
    const LightmapTable& Table() const
    {
        // A static empty table lets the caller hold a reference in either case.
        static const LightmapTable kNoLightmaps;
        return hasLightmaps ? lightmaps.table : kNoLightmaps;
    }
};

// Where each range's walk over the callback nodes starts: the next node to run and the last
// handled queue, as the walk over the entries before the range leaves them. Every callback
// node then runs once, in the range whose entries first pass its queue.
struct CallbackWalk
{
    int32_t next = 0;
    // An entry triggers callbacks only when its queue exceeds this value, so entries sharing a
    // queue check the nodes once.
    int32_t lastQueue = 0;
};

class DrawRangeBody
{
public:
    DrawRangeBody(DrawRenderersJob& job, ShaderPassContext& context, const DrawLightingInputs& lighting)
        : m_Job(job)
        , m_Context(context)
        , m_Queue(job.renderData->mainQueue)
        , m_Lighting(lighting)
    {
        // The device may be null; the blocks that need it test for that, and pass application then
        // goes on without the device state set here.
        m_Device = CurrentGfxDevice();
        SetLightmapGlobals(lighting.lightmapDecode, lighting.realtimeLightmapDecode, context);
        const int32_t perObject = job.settings.perObjectData;
        // The probe keyword follows what this draw asks for: a camera drawn earlier may have
        // left it on in the global keywords, and without probe data its variant reads no harmonics.
        if ((perObject & kPerObjectLightProbe) != 0)
            m_Probes.Start(m_Batcher, context.keywords, lighting.probes.ambient);
        else
            context.keywords.Disable(kShaderKeywordLightprobeSH);
        m_Volumes = job.renderData->probeVolumes.data();
        m_VolumeCount = static_cast<int32_t>(job.renderData->probeVolumes.size());
        m_Batcher.Init(m_Queue, (job.settings.flags & kDrawRendererDynamicBatching) != 0,
                       (job.settings.flags & kDrawRendererInstancing) != 0);
        if (m_Device != nullptr)
        {
            m_Lightmaps.Start(m_Batcher, m_Device->GetBuiltinParamValues());
            m_Fade.Begin(m_Batcher, m_Device->GetBuiltinParamValues());
        }
        // Callback nodes sit behind the renderer nodes in the same queue, so callback k is node
        // m_FirstCallback + k.
        m_FirstCallback = m_Queue.GetRendererNodeCount();
        m_CallbackCount = m_Queue.GetProjectorNodeCount();
        if (m_Device != nullptr)
        {
            // The array runs parallel to job.stateOverrides, so a position in one is valid in the
            // other; StateOverrideFor depends on that.
            m_StateBlocks.resize_uninitialized(job.stateOverrides.size());
            for (size_t i = 0; i < job.stateOverrides.size(); ++i)
                m_StateBlocks[i] = MakeDeviceStateBlock(*m_Device, job.stateOverrides[i].block);
        }
    }

    void Draw(const DrawJobRange& range, CallbackWalk walk, bool lastRange)
    {
        m_Walk = walk;
        for (int32_t i = range.start; i < range.start + range.count; ++i)
        {
            const DrawEntry& entry = m_Job.entries[size_t(i)];
            // Callbacks at or below the entry's queue run before it. With callbacks at 2500 and
            // 3000 and entries at 2000, 2450 and 3000, both run just before the entry at 3000. An
            // entry whose queue is lower than one already passed triggers nothing.
            if (entry.renderQueue > m_Walk.lastQueue)
            {
                RunCallbacksUpTo(entry.renderQueue);
                m_Walk.lastQueue = entry.renderQueue;
            }
            DrawOne(entry);
        }
        // Callbacks beyond the last entry's queue have no entry to trigger them, so the last range
        // runs the rest, up to the end of the filter.
        if (lastRange)
            RunCallbacksUpTo(m_Job.filter.renderQueueMax);
        // Nodes still gathered in the batcher are drawn here; the batcher goes away with the body.
        m_Batcher.FlushEnd();
    }

private:
    void RunCallbacksUpTo(int32_t queue)
    {
        bool flushed = false;
        // For callback nodes the layer field is compared as a render queue. The loop stops at the
        // first higher one, so it counts on the nodes being in ascending order.
        while (m_Walk.next < m_CallbackCount && m_Queue.GetNode(m_FirstCallback + m_Walk.next).layer <= queue)
        {
            // Entries gathered so far must reach the device before the callback draws, or they
            // would land on top of it. One flush is enough for a run of callbacks.
            if (!flushed)
                m_Batcher.Flush();
            flushed = true;
            RunCallbackRenderNode(m_Queue, static_cast<uint32_t>(m_FirstCallback + m_Walk.next));
            // Forgetting the previous entry makes the next one apply its pass again instead of
            // relying on state from before the callback.
            m_HasPrevious = false;
            ++m_Walk.next;
        }
    }

    // Nothing is set again for a range of the same count and lights as the previous object's;
    // before the first object that range counts as empty.
    void SetLightIndices(uint32_t nodeIndex)
    {
        const RendererLightLists& lists = m_Job.renderData->lightLists;
        uint32_t start = 0;
        uint32_t count = 0;
        // A range needs its own offset and the next one, so the array must reach nodeIndex + 1.
        // Without that the object gets no lights.
        if (size_t(nodeIndex) + 1 < lists.offsets.size())
        {
            const uint32_t entryCount = static_cast<uint32_t>(lists.entries.size());
            // The mask strips the off-screen flag bit, and the clamp keeps the range inside the
            // entries. Offsets 4 and 7 give start 4 and count 3.
            start = std::min(lists.offsets[nodeIndex] & kRendererLightListOffsetMask, entryCount);
            const uint32_t end = std::min(lists.offsets[nodeIndex + 1] & kRendererLightListOffsetMask, entryCount);
            count = end > start ? end - start : 0;
        }
        // Unused slots stay zero, so the comparison with the previous object's lights works on
        // whole arrays.
        int32_t indices[8] = {};
        for (uint32_t k = 0; k < std::min<uint32_t>(count, 8); ++k)
            indices[k] = lists.entries[start + k].lightIndex;
        if (count == m_LastLightCount && std::memcmp(indices, m_LastLights, sizeof(indices)) == 0)
            return;
        ShaderPropertyStore& pending = m_Batcher.GetPendingProperties();
        pending.SetVector(Names().lightIndicesOffsetAndCount, Vector4f(float(start), float(count), 0.0f, 0.0f), kShaderPropertyFlagsNone);
        if ((m_Job.settings.perObjectData & kPerObjectLightIndices8) != 0)
        {
            pending.SetVector(Names().lightIndices0, Vector4f(float(indices[0]), float(indices[1]), float(indices[2]), float(indices[3])),
                              kShaderPropertyFlagsNone);
            // The second vector is sent only when a fifth light exists; the count in the first
            // property tells how many slots apply.
            if (count > 4)
                pending.SetVector(Names().lightIndices1,
                                  Vector4f(float(indices[4]), float(indices[5]), float(indices[6]), float(indices[7])),
                                  kShaderPropertyFlagsNone);
        }
        m_LastLightCount = count;
        std::memcpy(m_LastLights, indices, sizeof(indices));
    }

    void SetMotionVectors(const RenderNode& node)
    {
        ShaderPropertyStore& pending = m_Batcher.GetPendingProperties();
        pending.SetMatrix(Names().previousVP, m_Job.settings.previousViewProjection, kShaderPropertyFlagsNone);
        pending.SetMatrix(Names().nonJitteredVP, m_Job.settings.nonJitteredViewProjection, kShaderPropertyFlagsNone);
        // The previous matrix differs per node, so it goes into the pending properties again for
        // each object drawn with motion vectors.
        pending.SetMatrix(Names().previousM, node.renderData.previousWorldMatrix, kShaderPropertyFlagsNone);
        const float skinned = (node.renderData.flags[1] & kNodeSkinnedBit) != 0 ? 1.0f : 0.0f;
        // The second component is 0 for mode 2 and 1 otherwise; the build applies the same test
        // when it keeps unmoved nodes of mode 2.
        const float camera = node.renderData.GetMotionVectorMode() == 2 ? 0.0f : 1.0f;
        pending.SetVector(Names().motionParams, Vector4f(skinned, camera, -0.001f, 0.0f), kShaderPropertyFlagsNone);
    }

    void DrawOne(const DrawEntry& entry)
    {
        const RenderNode& node = m_Queue.GetNode(static_cast<int32_t>(entry.nodeIndex));
        const int32_t perObject = m_Job.settings.perObjectData;
        // The flags are a local copy, because the steps below clear bits for this draw while the
        // node itself is shared and const.
        int32_t nodeFlags = node.nodeFlags;
        // The per-object steps come before the pass decision: they may change keywords or
        // instancing bits, and newPass below has to see the result.
        if ((perObject & (kPerObjectLightIndices | kPerObjectLightIndices8)) != 0)
            SetLightIndices(entry.nodeIndex);
        if ((perObject & kPerObjectLightmaps) != 0)
        {
            m_Lightmaps.Apply(node);
            if (node.renderData.lightmapIndex[0] < 0xFFFEu)
                nodeFlags &= ~kNodeInstancingOptionA;
        }
        if ((perObject & (kPerObjectLightProbe | kPerObjectLightProbeProxyVolume)) != 0)
        {
            const auto mode = static_cast<NodeLightingMode>(GetNodeLightingMode(m_Lighting.probes, node));
            if ((perObject & kPerObjectLightProbe) != 0)
            {
                SphericalHarmonicsL2 nodeSH;
                // Harmonics are gathered just for modes above ambient; for the others the ambient
                // probe passed to Apply is there to be used.
                if (mode > kNodeLightingAmbient)
                    AddNodeProbeSH(m_Lighting.probes, node, static_cast<ProbeSHFlags>(kProbeSHBaked | kProbeSHRealtime), nodeSH.sh);
                m_Probes.Apply(mode, m_Lighting.probes.ambient, nodeSH);
                if (mode >= kNodeLightingProbesBaked)
                    nodeFlags &= ~kNodeInstancingOptionA;
            }
            // The volume is sent again only when the volume index or the mode differs from the
            // last one sent; m_HasVolume forces the first send, since index 0 is a possible value.
            if ((perObject & kPerObjectLightProbeProxyVolume) != 0 &&
                (!m_HasVolume || node.lightProbeProxyVolume != m_LastVolume || mode != m_LastMode))
            {
                m_HasVolume = true;
                m_LastVolume = node.lightProbeProxyVolume;
                m_LastMode = mode;
                const ProbeVolumeData& volume =
                    GetProbeVolumeData(m_Volumes, m_VolumeCount, node.lightProbeProxyVolume, m_Lighting.defaultVolume);
                // The last argument compares addresses, not contents: it is false when the lookup
                // fell back to the default volume.
                SetProbeVolumeProperties(m_Batcher, volume, mode, &volume != &m_Lighting.defaultVolume);
            }
        }
        if ((perObject & kPerObjectReflectionProbes) != 0)
            m_SentProbes.Send(m_Batcher, m_Job.renderData->reflectionProbes, node);
        m_Fade.Update(node.lodFade);
        if ((perObject & kPerObjectMotionVectors) != 0)
            SetMotionVectors(node);

        const bool mirrored = (node.renderData.transformType & kTransformMirroredBit) != 0;
        // Bit 0 is mirroring, 2 a positive fade and 4 a negative one, so a mirrored node fading at
        // -0.3 gives 1 | 4 = 5. Only the sign of the fade counts, so fades of 0.2 and 0.7 can
        // share a pass.
        const int32_t stateWord = (mirrored ? 1 : 0) | (node.lodFade > 0.0f ? 2 : node.lodFade < 0.0f ? 4 : 0);
        const uint32_t lightmaps = GetLoopNodeLightmapIndices(node);
        // A change in the instancing bits matters only while the batcher draws instanced;
        // otherwise it does not force a new pass.
        const bool instancingChanged = m_Batcher.IsDrawingInstanced() && m_Batcher.GetInstancingNodeBits() != (nodeFlags & 6);
        const bool newPass = !m_HasPrevious || entry.material != m_LastMaterial || entry.pass != m_LastPass ||
                             stateWord != m_LastStateWord || lightmaps != m_LastLightmaps || instancingChanged ||
                             !(m_Context.keywords == m_AppliedKeywords);
        if (newPass)
        {
            // Nodes already gathered belong to the old pass and must be drawn before transform
            // sign, keywords or pass change.
            m_Batcher.Flush();
            if (m_Device != nullptr)
                SetWorldTransformSign(*m_Device, mirrored);
            if ((perObject & kPerObjectLightmaps) != 0)
                SetLightmapKeywords(m_Lighting.Table(), {node.renderData.lightmapIndex[0], node.renderData.lightmapIndex[1]}, m_Context);
            // Lightmap and fade keywords are set before ApplyPass, which picks the variant from
            // them.
            LODFadeTracker::SetKeywords(m_Context.keywords, node.lodFade > 0.0f ? 1 : node.lodFade < 0.0f ? -1 : 0);
            m_Batcher.ApplyPass(m_Context, *entry.material, entry.shader, entry.pass, entry.passIndex, nodeFlags, false,
                                StateOverrideFor(entry.shader));
            m_LastMaterial = entry.material;
            m_LastPass = entry.pass;
            m_LastStateWord = stateWord;
            m_LastLightmaps = lightmaps;
            // The set is saved after the lightmap and fade keywords are in. Saved earlier, it
            // would differ from the context at the next node and break every batch.
            m_AppliedKeywords = m_Context.keywords;
            m_HasPrevious = true;
        }
        // Adding comes last, so the node joins the batch of the pass that was just checked or
        // applied.
        m_Batcher.AddNode(entry.nodeIndex, entry.subMesh);
    }

    // The override for the shader's "RenderType" value, else the default one, else none.
    const RenderStateBlock* StateOverrideFor(const Shader* shader) const
    {
        if (m_StateBlocks.empty())
            return nullptr;
        const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
        // A shader without a runtime yields type 0, which FindStateOverride answers with the
        // default entry, if there is one.
        const uint32_t renderType = runtime != nullptr ? static_cast<uint32_t>(runtime->FindTagValue(kShaderTagRenderType, true)) : 0u;
        const DrawRenderersStateOverride* found = FindStateOverride(m_Job.stateOverrides, renderType);
        // The distance of the found entry from the start of the job's array is its index in
        // m_StateBlocks.
        return found != nullptr ? &m_StateBlocks[size_t(found - m_Job.stateOverrides.begin())] : nullptr;
    }

    DrawRenderersJob& m_Job;
    ShaderPassContext& m_Context;
    // The queue lives in the job's render data, which the job's reference keeps alive while this
    // body draws.
    const RenderNodeQueue& m_Queue;
    GfxDevice* m_Device = nullptr;
    RenderNodeBatcher m_Batcher;
    LightmapSTCache m_Lightmaps;
    LODFadeTracker m_Fade;
    int32_t m_FirstCallback = 0;
    int32_t m_CallbackCount = 0;
    CallbackWalk m_Walk;
    bool m_HasPrevious = false;
    const SharedMaterialData* m_LastMaterial = nullptr;
    const ShaderPass* m_LastPass = nullptr;
    // This is the mirror and fade-sign word computed in DrawOne.
    int32_t m_LastStateWord = 0;
    uint32_t m_LastLightmaps = 0;
    // The keywords the current pass's variant was chosen with: a node whose per-object data
    // turns one on or off (the probe keyword) needs the pass applied again.
    ShaderKeywordSet m_AppliedKeywords;
    uint32_t m_LastLightCount = 0;
    int32_t m_LastLights[8] = {};
    // This is a reference to inputs shared by the ranges of one command, so they have to outlive
    // the body.
    const DrawLightingInputs& m_Lighting;
    ProbeStateCache m_Probes;
    const ProbeVolumeData* m_Volumes = nullptr;
    int32_t m_VolumeCount = 0;
    bool m_HasVolume = false;
    int32_t m_LastVolume = 0;
    NodeLightingMode m_LastMode = kNodeLightingNone;
    ReflectionProbeCache m_SentProbes;
    // One per state override, in the job's order.
    dynamic_array<RenderStateBlock> m_StateBlocks{kMemTempJobAlloc};
};
} // namespace

DrawRenderersJob::~DrawRenderersJob()
{
    // These give back the references PrepareDrawRenderers took; either pointer is null if that
    // step was not reached.
    if (renderData != nullptr)
        renderData->Release();
    if (overrideMaterial != nullptr)
        overrideMaterial->Release();
}

void DrawRenderersJob::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last owner. Acquire-release
    // ordering makes the other owners' writes visible before the deletion.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The build job writes into this object, so it must have finished before the memory is given
    // back.
    SyncJobGroup(buildFence);
    DrawRenderersJob* self = this;
    MORIX_DELETE(self, kMemTempJobAlloc);
}

int32_t ComputeDrawRenderersJobCount(int32_t nodeCount, int32_t workerCount)
{
    const int32_t workers = std::max(workerCount, 1);
    // The division rounds up: 1000 nodes give (1000 + 255) / 256 = 4 jobs. The clamp leaves at
    // least one job, even for zero nodes.
    const int32_t wanted = std::clamp((nodeCount + kNodesPerDrawJob - 1) / kNodesPerDrawJob, 1, std::min(kMaxDrawJobs, 2 * workers + 2));
    // The worker count is a final cap: 5000 nodes would want 10 jobs with 4 workers, yet get 4.
    return std::min(workers, wanted);
}

const DrawRenderersStateOverride* FindStateOverride(const dynamic_array<DrawRenderersStateOverride>& overrides, uint32_t renderType)
{
    const DrawRenderersStateOverride* fallback = nullptr;
    for (const DrawRenderersStateOverride& entry : overrides)
    {
        // The first entry with key 0 is only remembered, and the search goes on, because an exact
        // match later in the list wins. With keys 0, 7, 0, type 7 finds the second entry and type
        // 9 the first.
        if (entry.key == 0 && fallback == nullptr)
            fallback = &entry;
        // Type 0 means no type and must not count as an exact match; it ends at the same fallback.
        if (renderType != 0 && entry.key == renderType)
            return &entry;
    }
    return fallback;
}

RenderStateBlock MakeDeviceStateBlock(GfxDevice& device, const DrawRenderersStateBlock& block)
{
    RenderStateBlock states;
    // Mask bits beyond the four known parts are dropped, so they cannot reach the device block.
    states.flags = static_cast<uint32_t>(block.mask) &
                   (kRenderStateBlockBlend | kRenderStateBlockRaster | kRenderStateBlockDepth | kRenderStateBlockStencil);
    // The codes come from script memory: a part holding a code the device does not know is
    // left to the pass.
    const uint32_t invalid = InvalidStateParts(block) & states.flags;
    if (invalid != 0)
    {
        MORIX_LOG_ERROR("DrawRenderers: a render state override holds values out of range (parts 0x%x); the passes keep their own states",
                        invalid);
        states.flags &= ~invalid;
    }
    if ((states.flags & kRenderStateBlockBlend) != 0)
    {
        GfxBlendState blend;
        for (int t = 0; t < kGfxMaxRenderTargets; ++t)
        {
            const ScriptRenderTargetBlendState& from = block.blendState.renderTargets[t];
            GfxRenderTargetBlendState& to = blend.renderTargets[t];
            to.writeMask = from.writeMask;
            to.sourceFactor = from.sourceColor;
            to.destinationFactor = from.destinationColor;
            to.sourceAlphaFactor = from.sourceAlpha;
            to.destinationAlphaFactor = from.destinationAlpha;
            to.operation = from.colorOperation;
            to.alphaOperation = from.alphaOperation;
        }
        // Script flags may hold any byte, so they are reduced to 0 or 1 before they become part of
        // a device state description.
        blend.separateRenderTargetBlend = block.blendState.separateRenderTargetBlend != 0 ? 1 : 0;
        blend.alphaToMask = block.blendState.alphaToMask != 0 ? 1 : 0;
        states.blendState = device.CreateBlendState(blend);
    }
    if ((states.flags & kRenderStateBlockRaster) != 0)
    {
        GfxRasterState raster;
        raster.cullMode = block.rasterState.cullMode;
        raster.depthBias = block.rasterState.depthBias;
        raster.slopeScaledDepthBias = block.rasterState.slopeScaledDepthBias;
        raster.depthClip = block.rasterState.depthClip != 0 ? 1 : 0;
        states.rasterState = device.CreateRasterState(raster);
    }
    if ((states.flags & kRenderStateBlockDepth) != 0)
    {
        GfxDepthState depth;
        depth.depthWrite = block.depthState.depthWrite != 0 ? 1 : 0;
        depth.depthFunction = block.depthState.depthFunction;
        states.depthState = device.CreateDepthState(depth);
    }
    if ((states.flags & kRenderStateBlockStencil) != 0)
    {
        GfxStencilState stencil;
        stencil.enabled = block.stencilState.enabled != 0 ? 1 : 0;
        stencil.readMask = block.stencilState.readMask;
        stencil.writeMask = block.stencilState.writeMask;
        // The paired arrays let one loop copy both faces, front to front and back to back.
        const ScriptStencilFaceState* faces[2] = {&block.stencilState.front, &block.stencilState.back};
        GfxStencilFaceState* targets[2] = {&stencil.front, &stencil.back};
        for (int f = 0; f < 2; ++f)
        {
            targets[f]->compare = faces[f]->compare;
            targets[f]->passOperation = faces[f]->passOperation;
            targets[f]->failOperation = faces[f]->failOperation;
            targets[f]->depthFailOperation = faces[f]->depthFailOperation;
        }
        states.stencilState = device.CreateStencilState(stencil);
        // The reference value is set together with the stencil state, so a block without a stencil
        // part keeps its default.
        states.stencilReference = block.stencilReference;
    }
    return states;
}

// The enabled flags form a chain of keys: the first one that differs decides, and ties fall
// through to the next. Each test must be symmetric in a and b, or the unguarded scans of IntroSort
// lose their footing.
bool DrawEntryLess(const DrawEntry& a, const DrawEntry& b, DrawRendererSortFlags sortFlags, const RenderNodeQueue& queue)
{
    const RenderNode& na = queue.GetNode(static_cast<int32_t>(a.nodeIndex));
    const RenderNode& nb = queue.GetNode(static_cast<int32_t>(b.nodeIndex));
    if ((sortFlags & kDrawSortSortingLayer) != 0 && a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if ((sortFlags & kDrawSortRenderQueue) != 0 && a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if ((sortFlags & kDrawSortBackToFront) != 0)
    {
        // Distances are negative and grow toward the camera, so ascending order draws the far
        // entry first: -25 comes before -9.
        if (a.sortDistance != b.sortDistance)
            return a.sortDistance < b.sortDistance;
        const uint32_t ga = NodeSortingGroupKey(na);
        const uint32_t gb = NodeSortingGroupKey(nb);
        // Group keys are compared if at least one node is grouped. An ungrouped key is the higher
        // one, so at equal distance the grouped node comes first. Two ungrouped nodes skip this
        // step whatever their low bits hold.
        if (!(ga >= kNoSortingGroupKey && gb >= kNoSortingGroupKey) && ga != gb)
            return ga < gb;
        if (NodeIntermediateOrder(na) != NodeIntermediateOrder(nb))
            return NodeIntermediateOrder(na) < NodeIntermediateOrder(nb);
        // Two materials of one node share its distance, so the slot order keeps them in the
        // sequence the renderer lists them.
        if (a.nodeIndex == b.nodeIndex && a.batchKey != b.batchKey && a.materialSlot != b.materialSlot)
            return a.materialSlot < b.materialSlot;
    }
    // Comparing only the high byte treats nearby depths as equal, which leaves room for the state
    // keys below to group entries.
    if ((sortFlags & kDrawSortCoarseFrontToBack) != 0 && DistanceHighByte(a.sortDistance) != DistanceHighByte(b.sortDistance))
        return DistanceHighByte(a.sortDistance) < DistanceHighByte(b.sortDistance);
    // When just one of the two nodes is static batched, it comes first. Keeping the two kinds
    // apart lets each use its own keys without mixing them in one comparison.
    if ((sortFlags & kDrawSortStateChanges) != 0)
    {
        const bool sa = IsLoopNodeStaticBatched(na);
        const bool sb = IsLoopNodeStaticBatched(nb);
        if (sa && sb)
        {
            if (a.batchKey != b.batchKey)
                return a.batchKey < b.batchKey;
            if (GetLoopNodeBatchGroup(na) != GetLoopNodeBatchGroup(nb))
                return GetLoopNodeBatchGroup(na) < GetLoopNodeBatchGroup(nb);
            if (na.renderData.staticBatchFirstSubMesh != nb.renderData.staticBatchFirstSubMesh)
                return na.renderData.staticBatchFirstSubMesh < nb.renderData.staticBatchFirstSubMesh;
        }
        else if (!sa && !sb)
        {
            const uint32_t la = GetLoopNodeLightmapIndices(na);
            const uint32_t lb = GetLoopNodeLightmapIndices(nb);
            if (la != lb)
                return la < lb;
            if (a.batchKey != b.batchKey)
                return a.batchKey < b.batchKey;
            // This key alone is descending in the state block; its high half is the batch group,
            // so entries of one group and sub-mesh end up side by side.
            if (a.subMeshAndMesh != b.subMeshAndMesh)
                return a.subMeshAndMesh > b.subMeshAndMesh;
        }
        else
            return sa;
    }
    // The order is descending here, whereas the back-to-front step above sorts the same value
    // ascending.
    if ((sortFlags & kDrawSortIntermediateOrder) != 0 && NodeIntermediateOrder(na) != NodeIntermediateOrder(nb))
        return NodeIntermediateOrder(na) > NodeIntermediateOrder(nb);
    return a.nodeIndex < b.nodeIndex;
}

namespace
{
// The material's passes that the settings name and it does not disable, in the names' order.
int32_t FindNamedPasses(const SharedMaterialData& material, const SubShader& subShader, const int32_t* passNames, int32_t passNameCount,
                        int32_t defaultUnlit, int32_t (&passIndices)[kDrawRendererPassNameCount])
{
    int32_t passCount = 0;
    for (int32_t n = 0; n < passNameCount; ++n)
    {
        // Disabling is looked up under the requested name, so a disabled default unlit name also
        // hides untagged passes.
        if (MaterialDisablesPass(material, passNames[n]))
            continue;
        const int32_t p = FindPassByName(subShader, passNames[n], defaultUnlit);
        // At most one index is stored per name, so the output cannot outgrow an array with one
        // slot for each name.
        if (p >= 0)
            passIndices[passCount++] = p;
    }
    return passCount;
}

void SortDrawEntries(dynamic_array<DrawEntry>& entries, DrawRendererSortFlags flags, const RenderNodeQueue& queue)
{
    auto less = [&](const DrawEntry& a, const DrawEntry& b) { return DrawEntryLess(a, b, flags, queue); };
    // The budget is twice the base-two logarithm, rounded down: 1000 entries halve nine times
    // before reaching 1, which gives a depth of 18.
    int depth = 0;
    for (size_t n = entries.size(); n > 1; n >>= 1)
        depth += 2;
    IntroSort(entries.data(), entries.data() + entries.size(), depth, less);
}

// At most J ranges of equal size, the last taking the rest.
void SplitIntoJobRanges(DrawRenderersJob& job)
{
    job.ranges.clear();
    const int32_t entryCount = static_cast<int32_t>(job.entries.size());
    const int32_t planned = std::max(job.jobCount, 1);
    // 10 entries for 4 jobs give size 2 and the ranges 2, 2, 2 and 4. 3 entries for 8 jobs give
    // size 1 and just three ranges.
    const int32_t size = std::max(1, entryCount / planned);
    for (int32_t start = 0; start < entryCount && static_cast<int32_t>(job.ranges.size()) < planned; start += size)
    {
        const bool last = static_cast<int32_t>(job.ranges.size()) == planned - 1;
        job.ranges.push_back(DrawJobRange{start, last ? entryCount - start : std::min(size, entryCount - start)});
    }
    if (!job.ranges.empty() && job.ranges.back().start + job.ranges.back().count < entryCount)
        job.ranges.back().count = entryCount - job.ranges.back().start;
    // The planned count becomes the real one. Zero entries leave it at 0, and ExecuteDrawRenderers
    // then draws nothing.
    job.jobCount = static_cast<int32_t>(job.ranges.size());
}
} // namespace

void BuildDrawRenderersEntries(DrawRenderersJob& job)
{
    const RenderNodeQueue& queue = job.renderData->mainQueue;
    const DrawRendererSettings& settings = job.settings;
    int32_t passNames[kDrawRendererPassNameCount];
    int32_t passNameCount = 0;
    // Negative names mark unused slots; the rest are packed together so that later loops run over
    // real names.
    for (int32_t name : settings.shaderPassNames)
        if (name >= 0)
            passNames[passNameCount++] = name;
    const int32_t defaultUnlit = ShaderTagToID("SRPDEFAULTUNLIT");

    Shader* overrideShader = job.overrideMaterial != nullptr ? job.overrideMaterial->shader : nullptr;
    const ShaderRuntime* overrideRuntime = overrideShader != nullptr ? overrideShader->GetRuntime() : nullptr;
    // A negative pass index means the first pass.
    const int32_t overridePass = std::max(job.overridePassIndex, 0);

    const int32_t nodeCount = queue.GetRendererNodeCount();
    for (int32_t nodeIndex = 0; nodeIndex < nodeCount; ++nodeIndex)
    {
        const RenderNode& node = queue.GetNode(nodeIndex);
        // For motion vectors, a node that is not skinned, has not moved and is not in mode 2 is
        // left out.
        if ((settings.perObjectData & kPerObjectMotionVectors) != 0 && (node.renderData.flags[1] & kNodeSkinnedBit) == 0 &&
            !NodeMoved(node) && node.renderData.GetMotionVectorMode() != 2)
            continue;
        // Layer 5 tests bit 5 of the mask; the & 31 keeps the shift within the width of the word.
        if (((job.filter.layerMask >> (uint32_t(node.layer) & 31u)) & 1u) == 0 || node.materials == nullptr)
            continue;

        Vector3f centre = node.renderData.worldAABB.GetCenter();
        uint32_t sortingKey = node.renderData.sortingKey;
        // A grouped node stands at its root group's place and key; the group word then orders
        // the members (the built-in loop does the same).
        const uint32_t groupIndex = node.renderData.sortingGroup >> 12;
        // A group index beyond the table is treated like no group, so the node keeps its own
        // centre and key.
        if (groupIndex != kNoSortingGroupIndex && groupIndex < job.sortingGroups.size())
        {
            centre = job.sortingGroups[groupIndex].centre;
            sortingKey = job.sortingGroups[groupIndex].sortingKey;
        }
        const Matrix4x4f& view = settings.worldToCamera;
        // This is the third row of the view matrix applied to the centre, which is its depth in
        // view space.
        const float depth = view.Get(2, 0) * centre.x + view.Get(2, 1) * centre.y + view.Get(2, 2) * centre.z + view.Get(2, 3);
        // The negated squared distance makes near entries larger: 3 units away gives -9 and 5
        // units gives -25. Subtracting the bias makes an entry sort as if it were farther away.
        const float distance =
            (settings.sortOrthographic != 0 ? depth : -SqrMagnitude(centre - settings.cameraPosition)) - GetLoopNodeSortBias(node);
        const uint32_t blockKey = GetLoopNodePropertyBlockHash(node) & 0xFFFFu;

        for (int32_t slot = 0; slot < node.materialCount; ++slot)
        {
            const RenderNodeMaterial& material = node.materials[slot];
            SharedMaterialData* data = material.sharedData;
            if (data == nullptr || data->shader == nullptr)
                continue;
            Shader* shader = data->shader;
            const ShaderRuntime* runtime = shader->GetRuntime();
            if (runtime == nullptr || runtime->GetActiveSubShaderIndex() < 0)
                continue;
            // A custom queue of 0 or more beats the shader's. The filter sees the queue of the
            // node's own material, also when an override material is drawn.
            const int32_t renderQueue = material.customRenderQueue >= 0 ? material.customRenderQueue : runtime->GetRenderQueue();
            if (renderQueue < job.filter.renderQueueMin || renderQueue > job.filter.renderQueueMax)
                continue;

            const SubShader& subShader = runtime->GetActiveSubShader();
            int32_t passIndices[kDrawRendererPassNameCount];
            // The names are looked up in the node's own shader, so an object without a matching
            // pass stays undrawn even under an override material.
            int32_t passCount = FindNamedPasses(*data, subShader, passNames, passNameCount, defaultUnlit, passIndices);
            if (passCount == 0)
                continue;

            SharedMaterialData* drawnMaterial = data;
            Shader* drawnShader = shader;
            const SubShader* drawnSubShader = &subShader;
            if (job.overrideMaterial != nullptr)
            {
                // An override without a usable sub-shader, or whose pass index is too high, drops
                // the entry instead of falling back to the node's own material.
                if (overrideRuntime == nullptr || overrideRuntime->GetActiveSubShaderIndex() < 0 ||
                    overridePass >= overrideRuntime->GetActiveSubShader().GetPassCount())
                    continue;
                drawnMaterial = job.overrideMaterial;
                drawnShader = overrideShader;
                drawnSubShader = &overrideRuntime->GetActiveSubShader();
                // The override replaces the whole list, so an object that matched several names is
                // still drawn once per slot.
                passIndices[0] = overridePass;
                passCount = 1;
            }
            // The indices arrive in the order of the names; sorting them appends the entries in
            // the shader's own pass order.
            std::sort(passIndices, passIndices + passCount);

            DrawEntry entry;
            entry.shader = drawnShader;
            // The key packs three parts: property block hash in the low 16 bits, state key above,
            // and a byte of keywords and shader on top. The parts 0x1234, 0x56 and 0x78 give
            // 0x78561234. Instanced materials put 0 in the low part, so nodes that differ only in
            // their property block still sort together.
            entry.batchKey = (drawnMaterial->HasFlag(kInstancingEnabled) ? 0u : blockKey) |
                             ((uint32_t(drawnMaterial->stateKey) & 0xFFu) << 16) |
                             (((KeywordHash(*drawnMaterial) ^ uint32_t(drawnShader->GetInstanceID())) & 0xFFu) << 24);
            entry.nodeIndex = static_cast<uint32_t>(nodeIndex);
            entry.renderQueue = static_cast<int16_t>(std::clamp(renderQueue, -32768, 32767));
            // A static-batched node's sub-meshes start at an offset in the combined mesh: slot 2
            // with first sub-mesh 10 draws sub-mesh 12. The plain slot is kept separately for
            // sorting.
            entry.subMesh = static_cast<int16_t>(slot + node.renderData.staticBatchFirstSubMesh);
            entry.materialSlot = static_cast<int16_t>(slot);
            entry.sortingKey = sortingKey;
            entry.sortDistance = distance;
            // The cast through uint16_t stops a negative sub-mesh from spilling into the high
            // half. Sub-mesh 3 of batch group 5 gives 0x00050003.
            entry.subMeshAndMesh = (uint32_t(uint16_t(entry.subMesh))) | (uint32_t(GetLoopNodeBatchGroup(node)) << 16);
            entry.material = drawnMaterial;
            for (int32_t k = 0; k < passCount; ++k)
            {
                entry.pass = drawnSubShader->GetPass(passIndices[k]);
                entry.passIndex = passIndices[k];
                if (entry.pass != nullptr)
                    job.entries.push_back(entry);
            }
        }
    }

    // Without sort flags the entries stay in node, slot and pass order.
    if (settings.sortFlags != 0 && job.entries.size() > 1)
        SortDrawEntries(job.entries, static_cast<DrawRendererSortFlags>(settings.sortFlags), queue);
    // The split has to follow the sort, because ranges are positions in the entry array.
    SplitIntoJobRanges(job);
}

DrawRenderersJob* PrepareDrawRenderers(const DrawRenderersRecord& record, JobBatcher* batcher)
{
    // The pointer comes from script memory: only a live scriptable cull counts.
    if (record.cullResults == nullptr || !IsLiveScriptableCullResults(record.cullResults))
    {
        MORIX_LOG_ERROR("%s", "A valid CullResults must be assigned to DrawRenderers");
        return nullptr;
    }
    CullRenderData* renderData = record.cullResults->PrepareRenderData();
    const int32_t nodeCount = renderData->mainQueue.GetRendererNodeCount();
    // With no renderer nodes there is no job at all, and ExecuteDrawRenderers accepts the null
    // pointer.
    if (nodeCount == 0)
        return nullptr;

    DrawRenderersJob* job = MORIX_NEW(DrawRenderersJob, kMemTempJobAlloc, kMemTempJobAlloc);
    job->settings = record.settings;
    job->filter = record.filter;
    // Settings, filter, overrides and groups are copied into the job, so the build does not read
    // the caller's record while it runs.
    job->stateOverrides.assign(record.stateOverrides.begin(), record.stateOverrides.end());
    if (record.settings.overrideMaterial != 0)
    {
        // If the ID no longer resolves to a material, overrideMaterial stays null and the objects
        // are drawn with their own materials.
        if (Material* material = PPtr<Material>::FromInstanceID(record.settings.overrideMaterial).Get())
        {
            if (SharedMaterialData* data = material->AcquireSharedData())
            {
                // The job now owns the reference acquired above, and its destructor gives it back.
                job->overrideMaterial = data;
                job->overrideCustomQueue = material->GetCustomRenderQueue();
                job->overridePassIndex = record.settings.overridePassIndex;
            }
        }
    }
    job->sortingGroups.assign(record.cullResults->sortingGroups.begin(), record.cullResults->sortingGroups.end());
    // The reference is taken before the build can start and lasts until the job is destroyed, so
    // the nodes that the entries index stay valid.
    renderData->AddRef();
    job->renderData = renderData;
    // This is a plan based on the node count; the build replaces it with the number of ranges it
    // made.
    job->jobCount = ComputeDrawRenderersJobCount(nodeCount, GetJobWorkerCount());
    // The per-object light lists are read by the draws, after the build.
    SyncJobGroup(renderData->lightLists.fence);
    // The job is handed over only after its fields are set, as the build may start at once.
    // Without a batcher it runs right here.
    if (batcher != nullptr)
        batcher->AddOrRunHere(job->buildFence, &BuildDrawRenderersJob, job);
    else
        BuildDrawRenderersEntries(*job);
    return job;
}

void ExecuteDrawRenderers(DrawRenderersJob* job)
{
    if (job == nullptr)
        return;
    // Entries, ranges and jobCount are outputs of the build, so even the test on jobCount below
    // has to wait for it.
    SyncJobGroup(job->buildFence);
    ShaderPassContext* global = GetGlobalShaderPassContext();
    if (job->jobCount > 0 && global != nullptr)
    {
        // The walk over the callback nodes as each range starts it.
        const RenderNodeQueue& queue = job->renderData->mainQueue;
        const int32_t firstCallback = queue.GetRendererNodeCount();
        const int32_t callbackCount = queue.GetProjectorNodeCount();
        DrawLightingInputs lighting;
        // The lighting is read once and shared by the ranges, which therefore see the same values.
        lighting.Fill();
        CallbackWalk walk;
        walk.lastQueue = job->filter.renderQueueMin;
        // Callbacks below the filter's lowest queue are skipped here, so no range runs them.
        while (walk.next < callbackCount && queue.GetNode(firstCallback + walk.next).layer < job->filter.renderQueueMin)
            ++walk.next;
        for (int32_t r = 0; r < job->jobCount; ++r)
        {
            const DrawJobRange& range = job->ranges[size_t(r)];
            // Each draw job works on its own copy of the global shader state.
            ShaderPassContext context(kMemTempJobAlloc);
            // Keywords and properties changed while drawing one range stay in its copy, so the
            // next range starts from the same global state.
            context.CopyFrom(*global);
            DrawRangeBody body(*job, context, lighting);
            // The walk is passed by value, so the body's progress does not come back here; the
            // loop below repeats it.
            body.Draw(range, walk, r == job->jobCount - 1);
            // This advances the walk by the rule Draw uses, without running anything. If the two
            // rules drifted apart, callbacks would run twice or not at all.
            for (int32_t i = range.start; i < range.start + range.count; ++i)
            {
                const int32_t entryQueue = job->entries[size_t(i)].renderQueue;
                if (entryQueue > walk.lastQueue)
                {
                    while (walk.next < callbackCount && queue.GetNode(firstCallback + walk.next).layer <= entryQueue)
                        ++walk.next;
                    walk.lastQueue = entryQueue;
                }
            }
        }
    }
    // The reference is given up even when nothing was drawn, so the caller must not touch the job
    // after this call.
    job->Release();
}

void FinishDrawRenderers(const DrawRenderersRecord&) {}
} // namespace morix
