#pragma once
// BillboardRenderer (class 227, renderer type 9): places a BillboardAsset in the scene. It
// follows its asset through the asset's listener list (bounds from the asset's size; nothing
// drawn once the asset is gone) and its transform through the renderer transform sync, which
// keeps the world scale along x and y and the turn about the vertical axis but no rotation in
// the world matrix: the billboard shader turns the quad toward the camera.
//
// A render node carries a BillboardNodeData with its own reference to the asset's geometry,
// released by the node's clean-up.
//
// Threads: main thread, except UpdateBillboardTransforms, which runs on job workers while the
// main thread changes nothing.

#include <cstdint>

#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
class RenderNodeQueue;

// The per-node draw record of a billboard; its position is the node matrix's translation.
struct BillboardNodeData
{
    // Holds one reference.
    BillboardData* data = nullptr;
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    float rotation = 0.0f;
    float windValue = 0.0f;
    InstanceID rendererInstanceID = 0;
};

// The draw callbacks billboard nodes carry: the batcher's, unless a test puts its own.
struct BillboardNodeCallbacks
{
    RenderNodeDrawCallback draw = nullptr;
    RenderNodeBatchDrawCallback batchDraw = nullptr;
};
void SetBillboardNodeCallbacks(const BillboardNodeCallbacks& callbacks);
const BillboardNodeCallbacks& GetBillboardNodeCallbacks();
// The clean-up of a node carrying a BillboardNodeData: its reference to the geometry goes.
void ReleaseBillboardNode(RenderNodeQueue& queue, int32_t nodeIndex);

class BillboardRenderer : public Renderer, public BillboardAssetListener
{
public:
    static constexpr float kTwoPi = 6.2831855f;

    explicit BillboardRenderer(MemoryLabel label);
    ~BillboardRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;

    // 1 with an asset that names a material, else 0; every index gives the asset's material.
    int32_t GetMaterialCount() const override;
    int32_t GetMaterialID(int32_t index) const override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    virtual int32_t AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);
    void OnBillboardAssetDestroyed() override;
    void OnBillboardAssetChanged() override;

    void SetBillboard(InstanceID billboard);
    InstanceID GetBillboard() const { return m_Billboard; }
    BillboardAsset* GetCachedAsset() const { return m_Asset; }
    // Dereferences m_Billboard (loading it when needed) and follows the asset it names.
    void UpdateBillboardAsset();

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    float GetRotation() const { return m_Rotation; }
    float GetWindValue() const { return m_WindValue; }
    void SetWindValue(float value) { m_WindValue = value; }

    // The turn about the vertical axis in [0, 2*pi) from an angle in radians.
    static float WrapRotation(float angle);
    static void UpdateBillboardTransforms(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                          uint32_t count);

    static void InitializeClass();
    static void ShutdownClass();

private:
    void SetLocalBoundsFromAsset();

    InstanceID m_Billboard = 0;
    BillboardListenerNode m_ListenerNode;
    BillboardAsset* m_Asset = nullptr;
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    float m_Rotation = 0.0f;
    float m_WindValue = 0.0f;
};

// Class 227, "BillboardRenderer". Main thread, before type indices are assigned.
void RegisterClass_BillboardRenderer();
} // namespace morix
