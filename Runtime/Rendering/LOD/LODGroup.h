#pragma once
// LODGroup (class 205): gathers the renderers of an object into up to eight levels of detail,
// each valid down to a screen relative height, with the settings that decide how the object
// switches and fades between them. It is a Component with its own enabled flag. While its
// game object is active in the hierarchy and the group is enabled, it holds a record in the
// main LODGroupRegistry (its index is non-zero exactly then) and its listed renderers are
// linked to it: their scene nodes carry the group's index and the mask of the LODs that list
// them. A renderer is linked to at most one group; a second group listing it warns.
//
// Setters store the value and, while registered, refresh the record; the size, reference
// point and LOD setters link the renderers again.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class Renderer;

// One listed renderer: its instance ID (0 for an empty slot), stored as a renderer reference.
struct LODRenderer
{
    static constexpr const char* kTypeName = "LODRenderer";
    InstanceID renderer = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LOD
{
    explicit LOD(MemoryLabel label = kMemDynamicArray) : renderers(label) {}
    static constexpr const char* kTypeName = "LOD";
    static constexpr bool kTriviallyRelocatable = true;

    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LODGroup : public Component, public RendererLODGroupLink
{
public:
    explicit LODGroup(MemoryLabel label);
    ~LODGroup() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Object and Component operations.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Keeps at most eight LODs.
    void CheckConsistency() override;
    // Reference point (0, 0, 0), size 1, no LODs; the other settings keep their values.
    void Reset() override;
    // Three LODs at heights 0.6, 0.3 and 0.1.
    void ResetDefaults() override { ResetDefaultLODs(); }
    void ResetDefaultLODs();
    void Deactivate(DeactivateOperation reason) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool value) override;

    int32_t GetLODCount() const { return static_cast<int32_t>(m_LODs.size()); }
    const LOD& GetLOD(int32_t index) const { return m_LODs[static_cast<size_t>(index)]; }
    const dynamic_array<LOD>& GetLODs() const { return m_LODs; }
    // A deep copy (each renderer list under the given list's label), unless it is the own one.
    void SetLODs(const dynamic_array<LOD>& lods);

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    LODFadeMode GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(LODFadeMode mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool value);

    Vector3f GetWorldReferencePoint() const;
    // Size times the largest absolute component of the transform's lossy world scale.
    float GetWorldSpaceSize() const;

    uint32_t GetLODGroupIndex() const { return m_LODGroupIndex; }
    // The registry moved this group's record; linked renderers' nodes follow (masks kept).
    void SetLODGroupIndex(uint32_t index);
    // The group's index and the mask of the LODs listing the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, int32_t& outIndex, uint8_t& outMask) const override;
    // Unlinks a renderer that is going away; nothing when it is not linked here.
    void RemoveRenderer(Renderer& renderer) override;
    const dynamic_array<Renderer*>& GetLinkedRenderers() const { return m_LinkedRenderers; }

    // Reference point and size from the listed renderers' local bounds, applied.
    void RecalculateBounds();
    void CalculateBounds(Vector3f& outCenter, float& outSize) const;
    bool IsBoundsOutOfDate() const;

    // 1 << index as the forced mask, or automatic selection for a negative index.
    void ForceLOD(int32_t index);

    // The version-1 LOD list converted (the first entry's fade mode decides the group's).
    struct OldLOD;
    void UpgradeOldLODs(const dynamic_array<OldLOD>& oldLODs);

    static void InitializeClass();
    static void CleanupClass();

private:
    void AddToRegistry();
    void RemoveFromRegistry();
    void RefreshRecord();
    void RegisterRenderers();
    void UnregisterRenderers();
    bool ShouldBeRegistered();

    Vector3f m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    LODFadeMode m_FadeMode = kLODFadeModeNone;
    bool m_AnimateCrossFading = false;
    dynamic_array<LOD> m_LODs;
    uint32_t m_LODGroupIndex = 0;
    bool m_Enabled = true;
    dynamic_array<Renderer*> m_LinkedRenderers;
};

struct LODGroup::OldLOD
{
    explicit OldLOD(MemoryLabel label = kMemTempAlloc) : renderers(label) {}
    static constexpr const char* kTypeName = "LODStruct50";
    static constexpr bool kTriviallyRelocatable = true;

    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The box of the listed renderers' asset bounds (mesh, billboard) in the group's local space;
// for groups whose renderers have no up-to-date scene bounds (tree prototypes).
void CalculateLODGroupBoundsFromAssets(MinMaxAABB& outBounds, const LODGroup& group);

// Class 205, "LODGroup". Main thread, before type indices are assigned.
void RegisterClass_LODGroup();
} // namespace morix
