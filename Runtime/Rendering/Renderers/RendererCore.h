#pragma once
// RendererCore: the render-side base of everything that draws. Every Renderer component holds
// one as its second base and intermediate renderers consist of one; culling, the transform
// sync and render-node building see drawables only through it.
//
// Everything drawing needs of a renderer is packed into one RendererRenderData block, copied
// verbatim into each RenderNode with one block copy. The transform sync rewrites its
// matrices, bounds and transform type; the owner's setters write the rest. Three flag bytes
// close the block:
//   byte 0: bits 0-5 renderer type, bits 6-7 shadow-casting mode;
//   byte 1: bit 0 receive shadows, bit 1 skinned, bits 2-3 motion-vector mode, bit 4 visible,
//           bit 5 probes not interpolated, bits 6-7 reflection-probe usage;
//   byte 2: bits 0-1 light-probe usage, bit 2 dynamic occludee.
//
// Threads: main thread, except that node builders read the block (and write back the last
// tetrahedron) on job threads while the main thread changes nothing.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class RenderNodeQueue;
class ShaderPropertyStore;
struct RenderNodeFillArgs;

enum RendererType : uint8_t
{
    kRendererTypeNone = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererTilemap = 4,
    kRendererLegacyParticles = 5,
    kRendererTrail = 6,
    kRendererLine = 7,
    kRendererParticleSystem = 8,
    kRendererBillboard = 9,
    kRendererSpriteMask = 10,
    kRendererIntermediate = 11,
};
constexpr int kRendererTypeCount = 12;
// Types from the first to the last of these are enclosed by a Renderer component. Type 0, the
// constructor's default, belongs to no component class.
constexpr uint32_t kFirstComponentRendererType = kRendererMesh;
constexpr uint32_t kLastComponentRendererType = kRendererSpriteMask;

enum ShadowCastingMode : uint8_t
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3,
};

enum LightmapSlot : int32_t
{
    kLightmapStatic = 0,
    kLightmapDynamic = 1,
};

constexpr uint16_t kLightmapIndexNone = 0xFFFF;
constexpr uint32_t kSortingGroupNone = 0xFFFFF;
constexpr uint32_t kDefaultSortingKey = 0x80008000u;
constexpr uint32_t kDefaultSortingGroupWord = 0xFFFFF000u;

// The block every RenderNode starts with, in this order.
struct RendererRenderData
{
    Matrix4x4f worldMatrix;
    Matrix4x4f previousWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType = 0;
    uint16_t staticBatchFirstSubMesh = 0;
    // 0: not static-batched.
    uint16_t staticBatchSubMeshCount = 0;
    uint32_t sortingKey = kDefaultSortingKey;
    // High 20 bits the sorting group (kSortingGroupNone: none), low 12 bits the order in it.
    uint32_t sortingGroup = kDefaultSortingGroupWord;
    // The reference-counted property store of the renderer's property block; null for none.
    ShaderPropertyStore* propertyBlock = nullptr;
    Vector4f lightmapST[2] = {Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f)};
    uint16_t lightmapIndex[2] = {kLightmapIndexNone, kLightmapIndexNone};
    int32_t lastTetrahedron = -1;
    uint8_t flags[3] = {};

    uint32_t GetRendererType() const { return flags[0] & 0x3Fu; }
    uint32_t GetShadowCastingMode() const { return flags[0] >> 6; }
    void SetShadowCastingMode(ShadowCastingMode mode) { flags[0] = static_cast<uint8_t>((flags[0] & 0x3Fu) | ((mode & 3u) << 6)); }
    bool GetReceiveShadows() const { return (flags[1] & 1u) != 0; }
    void SetReceiveShadows(bool on) { SetBit(1, 0, on); }
    bool GetSkinned() const { return (flags[1] & 2u) != 0; }
    void SetSkinned(bool on) { SetBit(1, 1, on); }
    uint32_t GetMotionVectorMode() const { return (flags[1] >> 2) & 3u; }
    void SetMotionVectorMode(uint32_t mode) { flags[1] = static_cast<uint8_t>((flags[1] & ~0x0Cu) | ((mode & 3u) << 2)); }
    bool GetVisible() const { return (flags[1] & 0x10u) != 0; }
    void SetVisible(bool on) { SetBit(1, 4, on); }
    bool GetProbesNotInterpolated() const { return (flags[1] & 0x20u) != 0; }
    void SetProbesNotInterpolated(bool on) { SetBit(1, 5, on); }
    uint32_t GetReflectionProbeUsage() const { return flags[1] >> 6; }
    void SetReflectionProbeUsage(uint32_t usage) { flags[1] = static_cast<uint8_t>((flags[1] & 0x3Fu) | ((usage & 3u) << 6)); }
    uint32_t GetLightProbeUsage() const { return flags[2] & 3u; }
    void SetLightProbeUsage(uint32_t usage) { flags[2] = static_cast<uint8_t>((flags[2] & ~3u) | (usage & 3u)); }
    bool GetDynamicOccludee() const { return (flags[2] & 4u) != 0; }
    void SetDynamicOccludee(bool on) { SetBit(2, 2, on); }

private:
    void SetBit(int byte, int bit, bool on)
    {
        flags[byte] = static_cast<uint8_t>(on ? (flags[byte] | (1u << bit)) : (flags[byte] & ~(1u << bit)));
    }
};

class RendererCore
{
public:
    explicit RendererCore(RendererType type = kRendererTypeNone);
    virtual ~RendererCore();
    RendererCore(const RendererCore&) = delete;
    RendererCore& operator=(const RendererCore&) = delete;

    // The virtual table, in order. FillRenderNode writes node args.nodeIndex of the queue and
    // returns that index, or -1 when the renderer yields no node.
    virtual int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);
    // Calls the visible-renderer callbacks registered for the renderer's type with this one.
    virtual void InvokeTypeCallbacks();
    virtual void BecameVisible() { m_RenderData.SetVisible(true); }
    virtual void BecameInvisible() { m_RenderData.SetVisible(false); }
    virtual int32_t GetLayer() const { return 0; }
    virtual int32_t GetMaterialCount() const { return 0; }
    virtual int32_t GetMaterialID(int32_t index) const
    {
        (void)index;
        return 0;
    }
    virtual int32_t GetSubMeshForMaterial(int32_t index) const { return index; }
    virtual int32_t GetStaticBatchMeshID() const { return 0; }
    virtual void ResetPreviousMatrix() { m_RenderData.previousWorldMatrix = m_RenderData.worldMatrix; }
    virtual int32_t GetSortingGroupSlotCount() const { return 1; }
    virtual uint32_t GetSortingGroupID(int32_t slot) const;
    virtual void SetSortingGroupID(uint32_t id, int32_t slot);
    virtual uint32_t GetSortingGroupOrder(int32_t slot) const;
    virtual void SetSortingGroupOrder(uint32_t order, int32_t slot);
    // The sorting key of a sort entry (one entry: the renderer's own key).
    virtual uint32_t GetSortingKey(int32_t slot) const
    {
        (void)slot;
        return m_RenderData.sortingKey;
    }
    // Sorting key in the low 32 bits, sorting group word in the high 32 bits.
    virtual uint64_t GetSortingData() const;
    virtual void SetSortingData(uint64_t data);
    // Whether the renderer carries a lightmap scale-offset of its own (a mesh renderer whose
    // additional vertex streams bring their own lightmap coordinates); the base carries none.
    virtual bool HasOwnLightmapScaleOffset() const { return false; }

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RenderData.GetRendererType()); }
    // Types kFirstComponentRendererType to kLastComponentRendererType are the RendererCore part
    // of a Renderer; a core left at type 0 is not.
    bool IsEnclosedByRenderer() const
    {
        const uint32_t type = m_RenderData.GetRendererType();
        return type >= kFirstComponentRendererType && type <= kLastComponentRendererType;
    }

    RendererRenderData& GetRenderData() { return m_RenderData; }
    const RendererRenderData& GetRenderData() const { return m_RenderData; }

    // -1 when none (stored 0xFFFF).
    int32_t GetLightmapIndex(int32_t which) const;
    // -1 and 0..65535 are stored; anything else logs "Lightmap index must be less than %d"
    // and stores none.
    void SetLightmapIndex(int32_t value, int32_t which);
    void SetLightmapST(const Vector4f& scaleOffset, int32_t which);
    // The own dynamic lightmap scale-offset (scale x, scale y, offset x, offset y), read only
    // when HasOwnLightmapScaleOffset answers true.
    const Vector4f& GetOwnDynamicLightmapST() const { return m_OwnDynamicLightmapST; }
    void SetOwnDynamicLightmapST(const Vector4f& scaleOffset) { m_OwnDynamicLightmapST = scaleOffset; }

    // The transform sync's frame at which the previous matrix last rolled; -1 never.
    int32_t GetSyncFrame() const { return m_SyncFrame; }
    void SetSyncFrame(int32_t frame) { m_SyncFrame = frame; }
    const int32_t* GetSyncFrameAddress() const { return &m_SyncFrame; }

    // Instance IDs of the probe volume override's game object and of the probe anchor.
    int32_t GetProbeVolumeOverride() const { return m_ProbeVolumeOverride; }
    void SetProbeVolumeOverride(int32_t instanceID) { m_ProbeVolumeOverride = instanceID; }
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(int32_t instanceID) { m_ProbeAnchor = instanceID; }

protected:
    int32_t m_SyncFrame = -1;
    RendererRenderData m_RenderData;
    int32_t m_ProbeVolumeOverride = 0;
    int32_t m_ProbeAnchor = 0;
    Vector4f m_OwnDynamicLightmapST = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
};
} // namespace morix
