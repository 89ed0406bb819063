// Light probe sets in scenes loaded from files the asset writer made, through the scene
// manager, the loading queue and the object store: the first scene's lightmap settings bring
// its set, an additive scene whose set has probes lends it to the current settings and one
// whose set is empty does not, the new active scene takes the set over, and unloading an
// additive scene leaves the set in use alone. The sets are read on the loading thread and
// announced on the main thread once each.
#include "Runtime/Rendering/LightingData/LightProbes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Threads/MainThread.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/Assets/SceneLoadOperation.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/LightingData/ProbeSamplingContext.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int s_Announced = 0;
int s_AnnouncedOffMainThread = 0;
void RecordAnnouncement()
{
    ++s_Announced;
    if (!CurrentThreadIsMainThread())
        ++s_AnnouncedOffMainThread;
}

// Four probes at the corner of the unit cube, one cell; every coefficient of probe p is
// base + p.
void FillCornerSet(LightProbes& probes, float base)
{
    LightProbeData data;
    const Vector3f positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    data.m_Positions.assign(positions, positions + 4);
    Tetrahedron cell;
    for (int i = 0; i < 4; ++i)
        cell.indices[i] = i, cell.neighbors[i] = 0;
    // The inverse of the edges to probe 3: the identity.
    cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0f;
    data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    probes.SetData(data);
    SphericalHarmonicsL2 baked[4];
    for (int p = 0; p < 4; ++p)
        for (float& coefficient : baked[p].sh)
            coefficient = base + float(p);
    probes.SetBakedCoefficients(baked, 4);
}

// Scene i is "Assets/Scene<i>.morix" with its data in "level<i>": lightmap settings and the
// set they reference (named "Probes<i>"), whose coefficients start at base (no probes when
// base is negative).
class LightProbesSceneTest : public test::TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        ASSERT_EQ(GetObjectStorePtr(), nullptr);
        SceneManager::DestroyInstance(nullptr);
        SceneManager::CreateInstance(nullptr);
        m_Manager = &GetSceneManager();
        CreateObjectStore();
        m_Settings = static_cast<BuildSettings*>(
            ProduceObject(nullptr, BuildSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        const float bases[] = {1.0f, 10.0f, -1.0f};
        dynamic_array<String> scenes(kMemTempAlloc);
        for (int index = 0; index < 3; ++index)
        {
            scenes.push_back(String(("Assets/Scene" + std::to_string(index) + ".morix").c_str()));
            WriteScene(index, bases[index]);
        }
        m_Settings->SetScenes(scenes);
        SetGameManagerByIndex(kManagerSlotBuildSettings, m_Settings);
        s_Announced = 0;
        s_AnnouncedOffMainThread = 0;
        GetEngineCallbacks().lightProbesUpdated.Register(&RecordAnnouncement);
    }

    void TearDown() override
    {
        GetEngineCallbacks().lightProbesUpdated.Unregister(&RecordAnnouncement);
        ReleaseOperations();
        m_Manager->AbortPendingSceneLoads();
        for (Scene* scene : m_Manager->scenes)
        {
            scene->DestroyRootGameObjects();
            scene->DestroyLevelManagers();
        }
        // The sets are assets of the scenes' files: they outlive the scenes.
        dynamic_array<InstanceID> sets(kMemTempAlloc);
        Object::FindAllInstanceIDsOfType(&LightProbes::s_TypeRecord, sets, false);
        for (InstanceID instanceID : sets)
            DeleteObjectByInstanceID(instanceID, false);
        SetGameManagerByIndex(kManagerSlotBuildSettings, nullptr);
        Object::Delete(m_Settings);
        SceneManager::DestroyInstance(nullptr);
        DestroyObjectStore();
        SceneManager::CreateInstance(nullptr);
    }

    void WriteScene(int index, float base)
    {
        auto* probes = static_cast<LightProbes*>(
            ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        probes->SetName(("Probes" + std::to_string(index)).c_str());
        if (base >= 0.0f)
            FillCornerSet(*probes, base);
        auto* settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        settings->SetLightProbes(probes);
        AssetFileWriter writer;
        EXPECT_NE(writer.AddObject(*settings), 0);
        EXPECT_NE(writer.AddObject(*probes), 0);
        const std::string file = "level" + std::to_string(index);
        const std::string path = m_Folder.Join(file);
        EXPECT_TRUE(writer.WriteFile(path.c_str()));
        GetObjectStore().SetPathRemap(String(file.c_str()), String(path.c_str()));
        Object::Delete(settings);
        Object::Delete(probes);
    }

    Scene* LoadAndWait(int32_t buildIndex, SceneLoadMode mode)
    {
        AsyncOperation* operation = m_Manager->LoadSceneByNameOrIndex(String(""), buildIndex, mode, false);
        EXPECT_NE(operation, nullptr);
        if (operation == nullptr)
            return nullptr;
        m_Operations.push_back(operation);
        GetPreloadQueue().WaitForAllOperations();
        EXPECT_TRUE(operation->IsDone());
        Scene* scene = static_cast<SceneLoadOperation*>(operation)->GetScene();
        ReleaseOperations();
        return scene;
    }

    void ReleaseOperations()
    {
        for (AsyncOperation* operation : m_Operations)
            operation->Release();
        m_Operations.clear();
    }

    static std::string ActiveSetName()
    {
        const LightProbes* probes = GetActiveLightProbes();
        return probes != nullptr ? probes->GetName() : "none";
    }

    // What a dynamic object at the centre of the corner cell gets from the current settings.
    static float SampledConstantTerm()
    {
        ProbeSamplingContext context;
        context.Init();
        ProbeInterpolation where;
        if (!context.FindTetrahedron(Vector3f(0.25f, 0.25f, 0.25f), -1, where))
            return -1.0f;
        SphericalHarmonicsL2 sh;
        context.InterpolateSHOrAmbient(where, kProbeSHAll, sh);
        return sh.sh[0];
    }

    SceneManager* m_Manager = nullptr;
    BuildSettings* m_Settings = nullptr;
    std::vector<AsyncOperation*> m_Operations;
};

TEST_F(LightProbesSceneTest, AdditiveScenesLendTheirProbesAndTheActiveSceneTakesThemOver)
{
    Scene* first = LoadAndWait(0, SceneLoadMode::FirstScene);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ActiveSetName(), "Probes0");
    EXPECT_EQ(s_Announced, 1) << "the loaded set announced itself";
    EXPECT_EQ(s_AnnouncedOffMainThread, 0);
    // The cell's centre weighs its four probes alike: 1 + (0 + 1 + 2 + 3) / 4.
    EXPECT_NEAR(SampledConstantTerm(), 2.5f, 1e-5f);

    Scene* second = LoadAndWait(1, SceneLoadMode::Additive);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_Manager->GetActiveScene(), first);
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotLightmapSettings), first->GetLevelManager(kManagerSlotLightmapSettings));
    EXPECT_EQ(ActiveSetName(), "Probes1") << "a set with probes is lent to the current settings";
    EXPECT_NEAR(SampledConstantTerm(), 11.5f, 1e-5f);

    Scene* third = LoadAndWait(2, SceneLoadMode::Additive);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(ActiveSetName(), "Probes1") << "an empty set is not";
    EXPECT_EQ(s_Announced, 3);
    EXPECT_EQ(s_AnnouncedOffMainThread, 0) << "reads on the loading thread announce from the main thread";

    // The second scene becomes active: its own settings take the set in use over.
    ASSERT_TRUE(m_Manager->SetActiveScene(second));
    EXPECT_EQ(GetGameManagerByIndex(kManagerSlotLightmapSettings), second->GetLevelManager(kManagerSlotLightmapSettings));
    EXPECT_EQ(ActiveSetName(), "Probes1");
    ASSERT_TRUE(m_Manager->SetActiveScene(third));
    EXPECT_EQ(ActiveSetName(), "Probes1") << "handed on again, past the scene whose set is empty";

    // Unloading scenes removes their lightmaps; the set in use stays.
    ASSERT_TRUE(m_Manager->UnloadScene(first));
    EXPECT_EQ(ActiveSetName(), "Probes1");
    EXPECT_NEAR(SampledConstantTerm(), 11.5f, 1e-5f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
