#pragma once
// SpriteMask (class 331, renderer type 10, module "SpriteMask"): draws nothing visible; it writes
// its sprite's shape into the stencil buffer over a range of the sorting order. Each visible mask
// gives two render nodes: the back one (sort entry 0) adds 1 to the stencil where the sprite's
// texels reach the alpha cutoff, the front one (entry 1) subtracts it again, so renderers sorted
// between the two see 1 or more inside the mask and 0 outside. Without a custom range the bounds
// are the very back (key 0) and the very front (key 0xFFFFFFFF).
//
// The back bound never lies in front of the front one (ClampRange moves only the back).
//
// Threads: main thread, but for the world-bounds job on job workers.

#include <cstdint>

#include "Runtime/GraphicsAssets/Sprites/SpriteUser.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
struct DeviceStencilState;
struct RenderNodeBuildContext;
class Sprite;

class SpriteMask final : public Renderer, public SpriteUser
{
public:
    explicit SpriteMask(MemoryLabel label);
    ~SpriteMask() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    void ResetDefaults() override;
    void UpdateSortingKey() override;
    // A single renderer's draw (command buffers): the front node alone.
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    int32_t GetSortingGroupSlotCount() const override { return 2; }
    uint32_t GetSortingGroupID(int32_t slot) const override;
    void SetSortingGroupID(uint32_t id, int32_t slot) override;
    uint32_t GetSortingGroupOrder(int32_t slot) const override;
    void SetSortingGroupOrder(uint32_t order, int32_t slot) override;
    uint32_t GetSortingKey(int32_t slot) const override;
    uint64_t GetSortingEntry(int32_t slot) const;

    // SpriteUser.
    void OnSpriteDestroyed(Sprite& sprite) override;
    void OnSpriteRenderDataReplaced(Sprite& sprite) override;
    void RefreshSprite(bool updateBounds);

    void SetSprite(InstanceID sprite);
    InstanceID GetSprite() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void SetAlphaCutoff(float cutoff);
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    void SetCustomRangeActive(bool active);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    // bound 1 = front, 0 = back; invalid IDs log and change nothing.
    void SetSortingLayerID(int32_t bound, int32_t uniqueID);
    void SetFrontSortingLayerID(int32_t uniqueID) { SetSortingLayerID(1, uniqueID); }
    void SetBackSortingLayerID(int32_t uniqueID) { SetSortingLayerID(0, uniqueID); }
    int32_t GetFrontSortingLayerID() const;
    int32_t GetBackSortingLayerID() const;
    void SetFrontSortingOrder(int32_t order);
    void SetBackSortingOrder(int32_t order);
    int32_t GetFrontSortingOrder() const { return m_FrontSortingOrder; }
    int32_t GetBackSortingOrder() const { return m_BackSortingOrder; }
    int32_t GetFrontSortingLayer() const { return m_FrontSortingLayer; }
    int32_t GetBackSortingLayer() const { return m_BackSortingLayer; }
    AABB GetSpriteBounds() const;
    void ClampRange();
    void UpdateMaskProperties();

    static void InitializeClass();
    static void CleanupClass();
    static void UpdateWorldBoundsJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                     uint32_t count);
    static void CreateStencilStates();
    static void ForgetStencilStates();
    static void LoadMaskMaterial();
    static const DeviceStencilState* GetStencilState(bool increment);
    static InstanceID GetMaskMaterial();

private:
    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_SpriteUserNode;
    InstanceID m_Sprite = 0;
    float m_MaskAlphaCutoff = 0.2f;
    bool m_IsCustomRangeActive = false;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingOrder = 0;
    int16_t m_BackSortingLayer = 0;
    // Entry 0 the back bound, entry 1 the front: key and sorting-group word each.
    uint32_t m_EntryKeys[2] = {kDefaultSortingKey, kDefaultSortingKey};
    uint32_t m_EntryGroups[2] = {kDefaultSortingGroupWord, kDefaultSortingGroupWord};
};

// The node builders of renderer type 10: the job pass defers every mask with a sprite; the main
// pass prepares the sprite and builds the mask's two nodes (SpriteMaskNodes.h).
void DeferSpriteMaskRenderNodes(RenderNodeBuildContext& context);
void AddSpriteMaskRenderNodes(RenderNodeBuildContext& context);

// Class 331 into the type registry, its module name "SpriteMask". Main thread, once.
void RegisterSpriteMaskType();
} // namespace morix
