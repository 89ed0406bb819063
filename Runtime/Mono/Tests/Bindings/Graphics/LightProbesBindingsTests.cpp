// MorixEngine.LightProbes and the light probe set of MorixEngine.LightmapSettings from C#
// scripts (LightProbeScripts.cs): the counts, positions and baked probes of a set, replacing
// the baked probes (the length check before anything changes), the interpolated probe at a
// position against barycentric weights worked out here (and the ambient probe without a set),
// which renderers may use probes, the settings' set, a group's positions that are always none,
// and a dead set throwing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LightingData/LightProbeGroup.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every coefficient (rgb, k) of probe p is base + 10 p + rgb * 9 + k.
SphericalHarmonicsL2 ProbeSH(int probe, float base = 0.0f)
{
    SphericalHarmonicsL2 sh;
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sh.sh[i] = base + 10.0f * float(probe) + float(i);
    return sh;
}

std::vector<float> Floats(const std::string& text)
{
    std::vector<float> values;
    const char* position = text.c_str();
    while (*position != '\0')
    {
        char* end = nullptr;
        values.push_back(std::strtof(position, &end));
        if (end == position)
            break;
        position = *end == ',' ? end + 1 : end;
    }
    return values;
}

class LightProbesBindingsTest : public test::ObjectModelBindingTest
{
protected:
    LightProbesBindingsTest()
    {
        m_SavedSettings = GetGameManagerByIndexUnchecked(kManagerSlotLightmapSettings);
        m_Settings = MakeObject<LightmapSettings>();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
    }
    ~LightProbesBindingsTest() override
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_SavedSettings);
        for (InstanceID instanceID : m_Objects)
            if (Object* object = FindInInstanceIDMap(instanceID, false))
                Object::Delete(object);
    }

    template<class T>
    T* MakeObject()
    {
        auto* object = static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // Four probes at the corner of the unit cube in one cell (its matrix the identity).
    LightProbes* MakeCornerSet()
    {
        LightProbes* probes = MakeObject<LightProbes>();
        LightProbeData data;
        const Vector3f positions[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        data.m_Positions.assign(positions, positions + 4);
        Tetrahedron cell;
        for (int i = 0; i < 4; ++i)
            cell.indices[i] = i, cell.neighbors[i] = 0;
        cell.matrix[0] = cell.matrix[4] = cell.matrix[8] = 1.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        probes->SetData(data);
        SphericalHarmonicsL2 baked[4];
        for (int p = 0; p < 4; ++p)
            baked[p] = ProbeSH(p);
        probes->SetBakedCoefficients(baked, 4);
        return probes;
    }

    MeshRenderer& MakeRenderer(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<MeshRenderer*>(AddComponent(*gameObject, MeshRenderer::GetStaticTypeRecord()));
    }

    template<class... Arguments>
    static std::string Probes(const char* method, Arguments... arguments)
    {
        return ScriptOf("LightProbeScripts", method, arguments...);
    }

    LightmapSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    std::vector<InstanceID> m_Objects;
};

TEST_F(LightProbesBindingsTest, ASetShowsItsCountsPositionsAndBakedProbes)
{
    LightProbes* probes = MakeCornerSet();
    EXPECT_EQ(Probes("Counts", M(probes)), "4 1");
    EXPECT_EQ(Probes("Positions", M(probes)), "1,0,0;0,1,0;0,0,1;0,0,0");
    const std::string baked = Probes("Baked", M(probes));
    ASSERT_EQ(baked.substr(0, 2), "4;");
    // Probe 2's coefficients in the managed layout: red 0-8, green, blue.
    const size_t third = baked.find(';', baked.find(';', 2) + 1) + 1;
    const std::vector<float> values = Floats(baked.substr(third, baked.find(';', third) - third));
    ASSERT_EQ(values.size(), 27u);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(values[size_t(i)], ProbeSH(2).sh[i]) << i;

    LightProbes* empty = MakeObject<LightProbes>();
    EXPECT_EQ(Probes("Counts", M(empty)), "0 0");
    EXPECT_EQ(Probes("Positions", M(empty)), "");
    EXPECT_EQ(Probes("Baked", M(empty)), "0");
}

TEST_F(LightProbesBindingsTest, BakedProbesAreReplacedOnlyByAnArrayOfTheProbeCount)
{
    LightProbes* probes = MakeCornerSet();
    int32_t count = 3;
    float first = 100.0f;
    const std::string refused = "System.ArgumentException|Coefficients array must have the same amount of elements as the probe count.";
    EXPECT_EQ(Probes("SetBaked", M(probes), &count, &first), refused);
    EXPECT_EQ(probes->GetBakedCoefficients()[0].sh[0], 0.0f) << "nothing changed";
    count = -1;
    EXPECT_EQ(Probes("SetBaked", M(probes), &count, &first), refused) << "a null array holds no probes";
    count = 4;
    EXPECT_EQ(Probes("SetBaked", M(probes), &count, &first), "returned");
    ASSERT_EQ(probes->GetBakedCoefficients().size(), 4u);
    // Coefficient (rgb, k) of probe p is first + p + rgb * 9 + k: the managed layout is the
    // engine's.
    EXPECT_EQ(probes->GetBakedCoefficients()[3].sh[9 + 4], 100.0f + 3.0f + 13.0f);
    EXPECT_EQ(probes->GetBakedCoefficients()[1].sh[26], 100.0f + 1.0f + 26.0f);
    EXPECT_EQ(probes->GetSetView().bakedCoefficients, probes->GetBakedCoefficients().data());

    LightProbes* empty = MakeObject<LightProbes>();
    count = -1;
    EXPECT_EQ(Probes("SetBaked", M(empty), &count, &first), "returned") << "no probes, no coefficients";
}

// Inside the cell the probes blend by the position's weights (for these probes its x, y, z
// and 1 - x - y - z); the renderer's last cell is only where the search starts.
TEST_F(LightProbesBindingsTest, TheInterpolatedProbeIsTheBlendAtThePositionOrTheAmbientProbe)
{
    LightProbes* probes = MakeCornerSet();
    MeshRenderer& renderer = MakeRenderer("Lit");
    renderer.GetRenderData().lastTetrahedron = 5;
    float x = 0.2f, y = 0.3f, z = 0.1f;
    const float weights[4] = {x, y, z, 1.0f - x - y - z};
    m_Settings->SetLightProbes(probes);
    for (MonoObject* managedRenderer : {static_cast<MonoObject*>(nullptr), M(&renderer)})
    {
        const std::vector<float> values = Floats(Probes("Interpolated", &x, &y, &z, managedRenderer));
        ASSERT_EQ(values.size(), 27u);
        for (int i = 0; i < 27; ++i)
        {
            float expected = 0.0f;
            for (int p = 0; p < 4; ++p)
                expected += weights[p] * ProbeSH(p).sh[i];
            EXPECT_NEAR(values[size_t(i)], expected, 1e-4f) << i;
        }
    }

    // Without a set: the render settings' ambient probe, as rendering takes it.
    Object* savedRenderSettings = GetGameManagerByIndexUnchecked(kManagerSlotRenderSettings);
    RenderSettings* renderSettings = MakeObject<RenderSettings>();
    SetGameManagerByIndex(kManagerSlotRenderSettings, renderSettings);
    renderSettings->SetAmbientMode(kAmbientModeCustom);
    renderSettings->SetAmbientProbe(ProbeSH(0, 0.5f));
    m_Settings->SetLightProbes(nullptr);
    const std::vector<float> values = Floats(Probes("Interpolated", &x, &y, &z, static_cast<MonoObject*>(nullptr)));
    ASSERT_EQ(values.size(), 27u);
    const SphericalHarmonicsL2& ambient = renderSettings->GetAmbientProbeForRendering();
    EXPECT_NE(ambient.sh[3], 0.0f);
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(values[size_t(i)], ambient.sh[i], 1e-5f) << i;
    SetGameManagerByIndex(kManagerSlotRenderSettings, savedRenderSettings);
}

// A renderer without lightmaps may; a lightmapped one only from a lower level of detail, and
// then only with realtime lightmaps on; a null one may not.
TEST_F(LightProbesBindingsTest, OnlyRenderersWithoutLightmapsOrInLowerLevelsMayUseProbes)
{
    MeshRenderer& plain = MakeRenderer("Plain");
    MeshRenderer& nearest = MakeRenderer("Nearest");
    MeshRenderer& lower = MakeRenderer("Lower");
    for (MeshRenderer* lit : {&nearest, &lower})
        lit->GetRenderData().lightmapIndex[kLightmapStatic] = 2;
    GameObject* groupObject = Make("Group");
    auto* group = static_cast<LODGroup*>(AddComponent(*groupObject, LODGroup::GetStaticTypeRecord()));
    ASSERT_EQ(Probes("PutInLevels", M(group), M(&nearest), M(&lower)), "returned");
    EXPECT_EQ(Probes("Allowed", M(&plain)), "True") << "even without any light probes";
    EXPECT_EQ(Probes("Allowed", M(&nearest)), "False");
    m_Settings->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
    EXPECT_EQ(Probes("Allowed", M(&lower)), "True");
    m_Settings->GetWritableGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_EQ(Probes("Allowed", M(&lower)), "False");
    MeshRenderer& realtimeOnly = MakeRenderer("Realtime");
    realtimeOnly.GetRenderData().lightmapIndex[kLightmapDynamic] = 0;
    EXPECT_EQ(Probes("Allowed", M(&realtimeOnly)), "False") << "a realtime lightmap counts too";
    EXPECT_EQ(Probes("Allowed", static_cast<MonoObject*>(nullptr)), "False");
}

TEST_F(LightProbesBindingsTest, TheLightmapSettingsHoldTheSetScriptsGiveThem)
{
    LightProbes* probes = MakeCornerSet();
    EXPECT_EQ(Probes("SettingsSet", M(probes)), "null");
    EXPECT_EQ(Probes("SetSettingsSet", M(probes)), "returned");
    EXPECT_EQ(m_Settings->GetLightProbesID(), probes->GetInstanceID());
    EXPECT_EQ(Probes("SettingsSet", M(probes)), "same");
    EXPECT_EQ(Probes("SetSettingsSet", static_cast<MonoObject*>(nullptr)), "returned");
    EXPECT_EQ(m_Settings->GetLightProbesID(), 0);
    EXPECT_EQ(Probes("SettingsSet", M(probes)), "null");
    // Without lightmap settings there is no set, and giving one changes nothing.
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    EXPECT_EQ(Probes("SetSettingsSet", M(probes)), "returned");
    EXPECT_EQ(Probes("SettingsSet", M(probes)), "null");
}

TEST_F(LightProbesBindingsTest, AGroupsProbePositionsAreAlwaysNone)
{
    GameObject* gameObject = Make("Group");
    Component* group = AddComponent(*gameObject, LightProbeGroup::GetStaticTypeRecord());
    EXPECT_EQ(Probes("GroupPositions", M(group)), "0");
}

TEST_F(LightProbesBindingsTest, ADeadOrMissingSetThrows)
{
    LightProbes* probes = MakeCornerSet();
    MonoObject* managed = M(probes);
    Object::Delete(probes);
    const std::string thrown = "System.NullReferenceException|";
    for (const char* method : {"Counts", "Positions", "Baked"})
        EXPECT_EQ(Probes(method, managed).substr(0, thrown.size()), thrown) << method;
    int32_t count = 4;
    float first = 1.0f;
    EXPECT_EQ(Probes("SetBaked", managed, &count, &first).substr(0, thrown.size()), thrown) << "before the length is compared";
    EXPECT_EQ(Probes("Counts", static_cast<MonoObject*>(nullptr)).substr(0, thrown.size()), thrown);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
