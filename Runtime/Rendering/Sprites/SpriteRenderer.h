#pragma once
// SpriteRenderer (class 212, renderer type 3): draws one Sprite in the scene, tinted and flipped,
// simple (the sprite's own mesh) or sliced or tiled at m_Size (a mesh of its own, written by a
// job from the sprite's nine slice), optionally only inside or only outside sprite masks. It
// follows its sprite through the sprite's user list, tells 2D colliders of its game object its
// tiling layout ("OnSpriteTilingPropertyChange") and keeps the sprite's texture in its property
// block. Each frame a visible renderer becomes one render node (SpriteRenderNodes.h).
//
// The generated render data of every live renderer is listed, so that a device lost or made
// anew re-uploads them all; the three mask-interaction stencil states are made when the device
// exists and forgotten before it goes.
//
// Threads: main thread, except the world-bounds job and the node builders on job workers,
// which only read while the main thread changes no renderer.

#include <cstdint>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTilingProperty.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteUser.h"
#include "Runtime/Rendering/Masking/MaskInteraction.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"

namespace morix
{
// Sent to the renderer's game object with its SpriteTilingProperty whenever its layout changes.
extern MessageId kOnSpriteTilingPropertyChangeMessage;

struct DeviceStencilState;
class GfxDevice;
class Sprite;
class SpriteRenderData;

// The stored mask interactions; other stored values draw without a stencil state.
enum SpriteMaskInteraction : int32_t
{
    kSpriteMaskInteractionNone = 0,
    kSpriteMaskInteractionVisibleInsideMask = 1,
    kSpriteMaskInteractionVisibleOutsideMask = 2,
};

enum SpriteTileMode : int32_t
{
    kSpriteTileModeContinuous = 0,
    kSpriteTileModeAdaptive = 1,
};

class SpriteRenderer : public Renderer, public SpriteUser
{
public:
    explicit SpriteRenderer(MemoryLabel label);
    ~SpriteRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Reset() override;
    // The second reset: one material slot with the 2D default material, simple drawing, the
    // sprite's size.
    void ResetDefaults() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override { return AddRenderNode(queue, args); }

    // SpriteUser.
    void OnSpriteDestroyed(Sprite& sprite) override;
    void OnSpriteRenderDataReplaced(Sprite& sprite) override;
    // Follows m_Sprite: joins the new sprite's user list at its end.
    void RefreshSprite(bool recomputeBounds);

    // The node of a render pass; -1 when none (two materials, no sprite, no usable mesh).
    int32_t AddRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args);

    // Setters; equal values change nothing (SetSize always regenerates).
    void SetSprite(InstanceID sprite);
    InstanceID GetSprite() const { return m_Sprite; }
    Sprite* GetCachedSprite() const { return m_CachedSprite; }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    void SetDrawMode(SpriteDrawMode mode);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetSpriteTileMode(SpriteTileMode mode);
    int32_t GetSpriteTileMode() const { return m_SpriteTileMode; }
    void SetAdaptiveModeThreshold(float threshold);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    bool GetWasSpriteAssigned() const { return m_WasSpriteAssigned; }

    // The drawn box for the current draw mode (stored draw modes outside 0..2 count as simple).
    AABB CalculateLocalBounds() const;
    bool ShouldSupportTiling() const;
    void GetSpriteTilingProperty(SpriteTilingProperty& property) const;
    // The render data drawn: the generated one in sliced and tiled mode (after its job) when it
    // has one sub-mesh with indices, else the sprite's; null without a sprite.
    // Job threads pass waitForJob false: they run only while no generation job is pending.
    SpriteRenderData* GetRenderDataForRendering(bool waitForJob = true);
    // queryOnly: whether it draws without main-thread work; else makes it drawable.
    bool PrepareGeometry(bool queryOnly);
    // Whether sliced or tiled drawing is in force (the stored mode is 1 or 2).
    bool UsesGeneratedGeometry() const { return m_DrawMode == kSpriteDrawModeSliced || m_DrawMode == kSpriteDrawModeTiled; }
    SpriteRenderData* GetGeneratedRenderData() const { return m_GeneratedRenderData; }
    JobGroupHandle& GetGenerationJob() { return m_GenerationJob; }

    static void InitializeClass();
    static void CleanupClass();
    static void UpdateWorldBoundsJob(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                     uint32_t count);
    // The stencil table: made for interactions 0, 1 and 2 on the current device; forgotten
    // (with every generated render data flagged for re-upload) before the device goes.
    static void CreateStencilStates();
    static void ForgetDeviceResources();

private:
    void RenderDataReplaced();
    void UpdateLocalBounds();
    // The once-per-object warning of a renderer loaded with a sprite and no material.
    void WarnOfLoadedSpriteWithoutMaterial(AwakeFromLoadMode awakeMode) const;
    // A loaded draw mode naming none is drawn simple, and it and a colour that is not finite are
    // said once.
    void CheckLoadedValues(AwakeFromLoadMode awakeMode);
    void UpdateGeneratedGeometry(bool keepWorldSize);
    void RegenerateGeometry();
    void KeepWorldSize();
    void SendTilingPropertyChange();
    void ApplyMaterialProperties();
    void SetSizeFromSprite(const Sprite& sprite);
    void ReplaceGeneratedRenderData();

    Sprite* m_CachedSprite = nullptr;
    SpriteUserNode m_SpriteUserNode;
    InstanceID m_Sprite = 0;
    ColorRGBA m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = kSpriteMaskInteractionNone;
    JobGroupHandle m_GenerationJob;
    SpriteRenderData* m_GeneratedRenderData = nullptr;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = kSpriteTileModeContinuous;
    int32_t m_PreviousDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
};

// The table's state of a value (null outside 0..2 or before the device exists); the states are
// the mask interactions' shared ones (Runtime/Rendering/Masking/MaskInteraction.h).
const DeviceStencilState* GetMaskInteractionStencilState(int32_t maskInteraction);
// The generated render data of every live renderer (for tests and the device's re-upload).
size_t GetGeneratedSpriteRenderDataCount();

// Class 212, "SpriteRenderer". Main thread, before type indices are assigned.
void RegisterClass_SpriteRenderer();
} // namespace morix
