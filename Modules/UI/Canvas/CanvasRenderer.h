#pragma once
// CanvasRenderer (class 222): the component through which a UI graphic hands its geometry to
// its canvas: a mesh, a colour, up to eight materials (and eight "pop" materials), a main and
// an alpha texture, an optional clip rect and a cull flag. It draws nothing. Every change is
// a bit of a 16-bit dirty mask, and the renderer joins its canvas's dirty set; when the canvas
// syncs, only the changed parts are copied into the renderer's instruction (and into a second
// one when it has a pop instruction). The batch jobs read nothing but those instructions.
//
// The canvas is the nearest Canvas among the game object's ancestors. It is held with its
// instance ID and checked before every use, so a canvas destroyed before its renderers is
// never followed; the renderer finds its canvas again on the next parent change.
//
// Dirty bits: 0x0001 canvas bounds, 0x0002 transform, 0x0004 local bounds, 0x0008 materials
// and textures, 0x0010 clipping, 0x0020 mesh and counts, 0x0040 colour, 0x0080 group alpha,
// 0x0100 instruction index, 0x0200 cull and counts, 0x0400 sync while inactive, 0x0800 the
// change needs a rebatch.
//
// Stored form: Component's fields only.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/UI/Batching/RenderInstruction.h"
#include "Modules/UI/Canvas/CanvasManager.h"

namespace morix
{
class Canvas;
class Material;
class Mesh;
class Texture;

enum CanvasRendererDirty : uint16_t
{
    kRendererDirtyCanvasBounds = 0x0001,
    kRendererDirtyTransform = 0x0002,
    kRendererDirtyLocalBounds = 0x0004,
    kRendererDirtyMaterials = 0x0008,
    kRendererDirtyClipping = 0x0010,
    kRendererDirtyMesh = 0x0020,
    kRendererDirtyColor = 0x0040,
    kRendererDirtyGroupAlpha = 0x0080,
    kRendererDirtyIndex = 0x0100,
    kRendererDirtyCull = 0x0200,
    kRendererDirtyWhileInactive = 0x0400,
    kRendererDirtyRebatch = 0x0800,
};

class CanvasRenderer final : public Component
{
public:
    static constexpr int32_t kClassID = 222;
    // Material arrays never grow beyond this, whatever a script asks.
    static constexpr int32_t kMaxMaterialCount = 65536;

    explicit CanvasRenderer(MemoryLabel label);
    ~CanvasRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation reason) override;

    // ---- State
    void SetColor(const ColorRGBA& color);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetCull(bool cull);
    bool GetCull() const { return m_Cull; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool HasRectClipping() const { return m_RectClipping; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    void SetMesh(Mesh* mesh);
    MeshSharedData* GetMeshData() const { return m_MeshData; }
    void SetMaterial(Material* material, int32_t index);
    void SetPopMaterial(Material* material, int32_t index);
    Material* GetMaterial(int32_t index) const;
    Material* GetPopMaterial(int32_t index) const;
    // A negative count counts as 0; more than kMaxMaterialCount as that many.
    void SetMaterialCount(int32_t count);
    void SetPopMaterialCount(int32_t count);
    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetPopMaterialCount() const { return static_cast<int32_t>(m_PopMaterials.size()); }
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    int32_t GetTextureID() const { return m_TextureID; }
    int32_t GetAlphaTextureID() const { return m_AlphaTextureID; }
    const Vector4f& GetTextureData() const { return m_TextureData; }
    bool IsAlpha8() const { return m_Alpha8; }
    void SetHasPopInstruction(bool value);
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void Clear();
    // ORs the bits and the rebatch bit, and joins the dirty set.
    void SetDirty(uint16_t bits);
    // ORs the bits alone.
    void SetDirtyBitsOnly(uint16_t bits) { m_DirtyFlags = static_cast<uint16_t>(m_DirtyFlags | bits); }
    uint16_t GetDirtyFlags() const { return m_DirtyFlags; }
    // Applies every renderer's pending transform changes first.
    bool GetHasMoved();
    const Vector3f& GetLocalMin() const { return m_LocalMin; }
    const Vector3f& GetLocalMax() const { return m_LocalMax; }

    // ---- Canvas
    // The stored canvas when it is still alive, else null.
    Canvas* GetCanvas() const;
    void UpdateCanvas();
    void AttachToCanvas(Canvas* canvas, bool pop);
    void SyncToInstructions();
    void OnCanvasGroupChanged() { SetDirty(kRendererDirtyGroupAlpha); }
    void OnCanvasHierarchyChanged();
    static void SyncTransformChanges();

    const InstructionSlot& GetMainSlot() const { return m_MainSlot; }
    const InstructionSlot& GetPopSlot() const { return m_PopSlot; }
    int32_t GetVertexContribution() const { return m_VertexContribution; }
    int32_t GetIndexContribution() const { return m_IndexContribution; }
    bool IsRegistered() const { return m_Registered; }
    // The canvas manager's record of the dirty set this renderer is in.
    CanvasDirtySetLink& GetDirtySetLink() { return m_DirtySetLink; }
    const CanvasDirtySetLink& GetDirtySetLink() const { return m_DirtySetLink; }

    static int32_t GetMoveSystem() { return s_MoveSystem; }
    static int32_t GetParentSystem() { return s_ParentSystem; }
    static int32_t GetHierarchySystem() { return s_HierarchySystem; }

private:
    void Dirty(uint16_t bits);
    void SetCanvas(Canvas* canvas);
    void ForgetCanvas();
    void LeaveDirtySet();
    void ZeroContributions();
    void SetTransformInterest(bool on);
    void UpdateContributions();
    void CopyMaterials(RenderInstruction& instruction, const dynamic_array<int32_t>& materials) const;
    void SetMaterialEntry(dynamic_array<int32_t>& materials, Material* material, int32_t index);
    void ResizeMaterials(dynamic_array<int32_t>& materials, int32_t count);
    void ConsumeOwnPendingChanges();

    ColorRGBA m_Color;
    MeshSharedData* m_MeshData;
    Vector3f m_LocalMin;
    Vector3f m_LocalMax;
    dynamic_array<int32_t> m_Materials;
    dynamic_array<int32_t> m_PopMaterials;
    int32_t m_TextureID;
    int32_t m_AlphaTextureID;
    Vector4f m_TextureData;
    bool m_Alpha8;
    uint16_t m_DirtyFlags;
    bool m_Cull;
    bool m_RectClipping;
    Rectf m_ClipRect;
    bool m_HasPopInstruction;
    Canvas* m_Canvas;
    InstanceID m_CanvasID;
    int32_t m_VertexContribution;
    int32_t m_IndexContribution;
    bool m_Registered;
    InstructionSlot m_MainSlot;
    InstructionSlot m_PopSlot;
    CanvasDirtySetLink m_DirtySetLink;

    static int32_t s_MoveSystem;
    static int32_t s_ParentSystem;
    static int32_t s_HierarchySystem;
};

void RegisterClass_CanvasRenderer();
} // namespace morix
