#pragma once
// OcclusionCullingSettings (class 29, level-manager slot 24): links a scene to its baked
// occlusion data. It names the OcclusionCullingData the scene uses, the scene's renderers
// that the bake covers (position i is the scene's static renderer i) and its baked portals,
// under the scene's GUID, by which the data finds the scene's slice of the bake.
//
// Loading or destroying a settings object makes the renderable scene drop its occlusion state
// and rebuild it before the next rendering, so adding or removing a scene changes the merged
// tables before the next cull. Registered by the occlusion module ("Umbra").
//
// Threads: main thread; the read may run on the loading thread.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/GUID.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/LevelGameManager.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
class OcclusionCullingSettings : public LevelGameManager
{
public:
    explicit OcclusionCullingSettings(MemoryLabel label);
    ~OcclusionCullingSettings() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CleanupBeforeDestroy() override;
    bool HasContent() const override { return HasOcclusionData(); }

    // Whether the data reference resolves to an object (loading it when needed).
    bool HasOcclusionData() const;
    // Null when the reference is empty or does not resolve.
    OcclusionCullingData* GetOcclusionCullingData() const { return m_OcclusionCullingData.Get(); }
    void SetOcclusionCullingData(OcclusionCullingData* data) { m_OcclusionCullingData = data; }
    const GUID& GetSceneGUID() const { return m_SceneGUID; }
    void SetSceneGUID(const GUID& guid) { m_SceneGUID = guid; }
    dynamic_array<PPtr<Renderer>>& GetStaticRenderers() { return m_StaticRenderers; }
    const dynamic_array<PPtr<Renderer>>& GetStaticRenderers() const { return m_StaticRenderers; }
    dynamic_array<PPtr<OcclusionPortal>>& GetPortals() { return m_Portals; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPortals() const { return m_Portals; }

private:
    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;
    GUID m_SceneGUID;
};

void RegisterClass_OcclusionCullingSettings();
} // namespace morix
