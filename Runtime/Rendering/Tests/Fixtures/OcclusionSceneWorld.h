#pragma once
// A world for the baked occlusion data of loaded scenes: the real occlusion interface
// published, scenes made through the scene manager (each with its own occlusion culling
// settings in its level managers), renderers, portals and OcclusionCullingData objects loaded
// from the baker's bytes. TearDown drops the renderable scene's occlusion state and everything
// the test made. Main thread only.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingData.h"
#include "Runtime/Rendering/OcclusionData/OcclusionCullingSettings.h"
#include "Runtime/Rendering/OcclusionData/OcclusionPortal.h"
#include "Runtime/Rendering/OcclusionModule/OcclusionCulling.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/OcclusionBaker/OcclusionBaker.h"

namespace morix::test
{
class OcclusionSceneWorld : public RendererTestWorld
{
protected:
    void SetUp() override
    {
        RendererTestWorld::SetUp();
        FillOcclusionCullingInterface(m_Interface);
        m_SavedInterface = GetOcclusionCullingInterface();
        SetOcclusionCullingInterface(&m_Interface);
        m_SavedActive = GetSceneManager().activeScene;
        m_SavedSettings = GetGameManagerByIndex(kManagerSlotOcclusionCullingSettings);
    }
    void TearDown() override
    {
        Scene().DetachOcclusionData();
        for (GameObject* gameObject : m_Portals)
            DestroyObjectImmediate(gameObject);
        m_Portals.clear();
        SceneManager& manager = GetSceneManager();
        for (morix::Scene* scene : m_Scenes)
        {
            scene->DestroyLevelManagers();
            manager.RemoveScene(scene);
        }
        m_Scenes.clear();
        manager.activeScene = m_SavedActive;
        SetGameManagerByIndex(kManagerSlotOcclusionCullingSettings, m_SavedSettings);
        for (OcclusionCullingData* data : m_Data)
            DestroyObjectImmediate(data);
        m_Data.clear();
        Scene().DetachOcclusionData();
        SetOcclusionCullingInterface(m_SavedInterface);
        RendererTestWorld::TearDown();
    }

    // A loaded scene with its own settings under the GUID; the first one made is active.
    OcclusionCullingSettings& MakeScene(const GUID& guid)
    {
        SceneManager& manager = GetSceneManager();
        morix::Scene* scene = manager.CreateScene();
        EXPECT_NE(scene, nullptr);
        m_Scenes.push_back(scene);
        auto* settings = static_cast<OcclusionCullingSettings*>(scene->GetLevelManager(kManagerSlotOcclusionCullingSettings));
        EXPECT_NE(settings, nullptr) << "the occlusion module's settings class is registered";
        settings->SetSceneGUID(guid);
        if (m_Scenes.size() == 1)
            manager.SetActiveScene(scene);
        return *settings;
    }
    morix::Scene& SceneAt(size_t index) { return *m_Scenes[index]; }

    OcclusionCullingData& MakeData(const OcclusionBakeDescription& bake, std::vector<OcclusionScene> entries)
    {
        auto* data = static_cast<OcclusionCullingData*>(ProduceObject(
            &OcclusionCullingData::s_TypeRecord, &OcclusionCullingData::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Data.push_back(data);
        const std::vector<uint8_t> bytes = BakeOcclusionData(bake);
        data->SetBakedBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        for (const OcclusionScene& entry : entries)
            data->GetScenes().push_back(entry);
        return *data;
    }
    void ForgetData(OcclusionCullingData* data) { std::erase(m_Data, data); }

    OcclusionPortal& MakePortal(const char* name = "Door")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "OcclusionPortal", nullptr);
        m_Portals.push_back(gameObject);
        return *gameObject->QueryComponent<OcclusionPortal>();
    }

    static OcclusionScene Entry(const GUID& guid, int32_t indexRenderers, int32_t sizeRenderers, int32_t indexPortals = 0,
                                int32_t sizePortals = 0)
    {
        OcclusionScene entry;
        entry.indexRenderers = indexRenderers;
        entry.sizeRenderers = sizeRenderers;
        entry.indexPortals = indexPortals;
        entry.sizePortals = sizePortals;
        entry.scene = guid;
        return entry;
    }

    static occlusion::Box Cube(float x, float y, float z, float half = 0.5f)
    {
        return occlusion::Box{{x - half, y - half, z - half}, {x + half, y + half, z + half}};
    }

    // The portal bits of the renderable scene, one per gate.
    std::vector<bool> GateBits(int32_t gateCount) const
    {
        std::vector<bool> bits;
        const uint32_t* words = reinterpret_cast<const uint32_t*>(GetRenderableScene().GetPortalStates());
        for (int32_t i = 0; i < gateCount && words != nullptr; ++i)
            bits.push_back(((words[i / 32] >> (i % 32)) & 1u) != 0);
        return bits;
    }

    OcclusionCullingInterface m_Interface;

private:
    const OcclusionCullingInterface* m_SavedInterface = nullptr;
    morix::Scene* m_SavedActive = nullptr;
    Object* m_SavedSettings = nullptr;
    std::vector<morix::Scene*> m_Scenes;
    std::vector<OcclusionCullingData*> m_Data;
    std::vector<GameObject*> m_Portals;
};
} // namespace morix::test
