// MorixEngine.Rendering.GraphicsSettings from C# scripts (GraphicsSettingsScripts.cs) on real
// Mono, over the settings' stand-in (no manager is loaded here): the transparency sort, the
// light flags refreshing lights only on a change, the built-in shader entries by type (types
// outside the table read the deferred shading entry), custom shaders, the pipeline asset, the
// defines of a tier out of range, and every internal call registered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test changes a graphics setting from a script or from native code and reads it back, mostly
// from the other side. The settings object is shared, so the fixture copies its values before each
// test and writes them back afterwards. The light test also registers a callback that counts
// refreshes in a global, which it must reset before use and unregister before it ends.
int s_LightRefreshes = 0;
// A plain function without arguments can only reach a global counter, and its address serves as
// the key for both registering and unregistering.
void CountLightRefresh() { ++s_LightRefreshes; }

class GraphicsSettingsBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        GraphicsSettings& settings = GetGraphicsSettings();
        m_SortMode = settings.GetTransparencySortMode();
        m_SortAxis = settings.GetTransparencySortAxis();
        m_Linear = settings.GetLightsUseLinearIntensity();
        m_Temperature = settings.GetLightsUseColorTemperature();
        // Whole entries are copied by value, so both the mode and the shader ID of each built-in
        // type come back in the tear-down.
        for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
            m_Entries[type] = settings.GetBuiltinShaderSettings(type);
    }
    void TearDown() override
    {
        GraphicsSettings& settings = GetGraphicsSettings();
        // The mode is kept as an integer, so it is cast back to the enum that the setter takes.
        settings.SetTransparencySortMode(static_cast<TransparencySortMode>(m_SortMode));
        settings.SetTransparencySortAxis(m_SortAxis);
        // The light test has unregistered its callback by now, so putting the flags back is not
        // counted.
        settings.SetLightsUseLinearIntensity(m_Linear);
        settings.SetLightsUseColorTemperature(m_Temperature);
        for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
            settings.GetBuiltinShaderSettings(type) = m_Entries[type];
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        // The closing null keeps the array from being empty when there are no arguments, as in the
        // "Sort" call. It is not part of the count passed on, which is then 0.
        void* list[] = {static_cast<void*>(arguments)..., nullptr};
        return test::CallForString("GraphicsSettingsScripts", method, list, static_cast<int>(sizeof...(Arguments)));
    }

    int32_t m_SortMode = 0;
    Vector3f m_SortAxis;
    bool m_Linear = false;
    bool m_Temperature = false;
    BuiltinShaderSettings m_Entries[kBuiltinShaderTypeCount];
};

TEST_F(GraphicsSettingsBindingsTest, TransparencySortIsStoredAsScriptsGiveIt)
{
    // Native code sees the number 3 and the script prints it as CustomAxis. The axis values 0, 1
    // and -0.5 are exact in a float, so they can be compared without a tolerance.
    int mode = 3;
    float x = 0.0f, y = 1.0f, z = -0.5f;
    Scripts("SetSort", &mode, &x, &y, &z);
    EXPECT_EQ(GetGraphicsSettings().GetTransparencySortMode(), 3);
    EXPECT_EQ(GetGraphicsSettings().GetTransparencySortAxis(), Vector3f(0.0f, 1.0f, -0.5f));
    EXPECT_EQ(Scripts("Sort"), "CustomAxis 0 1 -0.5");
}

TEST_F(GraphicsSettingsBindingsTest, LightFlagsRefreshTheLightsOnlyWhenTheyChange)
{
    // Both flags are set to off before the callback is registered, so the first script call starts
    // from a known state and these writes count nothing.
    GetGraphicsSettings().SetLightsUseLinearIntensity(false);
    GetGraphicsSettings().SetLightsUseColorTemperature(false);
    GetLightSettingsChangeList().Register(&CountLightRefresh);
    s_LightRefreshes = 0;
    int on = 1, off = 0;
    // The call writes both flags but only the first one differs, so the count goes to 1. Repeating
    // it leaves 1, and turning on the second flag makes 2.
    EXPECT_EQ(Scripts("SetLightFlags", &on, &off), "True False");
    EXPECT_EQ(s_LightRefreshes, 1);
    EXPECT_EQ(Scripts("SetLightFlags", &on, &off), "True False");
    EXPECT_EQ(s_LightRefreshes, 1) << "the same values refresh nothing";
    EXPECT_EQ(Scripts("SetLightFlags", &on, &on), "True True");
    EXPECT_EQ(s_LightRefreshes, 2);
    // The list outlives the test, so the callback must not stay in it.
    GetLightSettingsChangeList().Unregister(&CountLightRefresh);
    EXPECT_TRUE(GetGraphicsSettings().GetLightsUseColorTemperature());
}

TEST_F(GraphicsSettingsBindingsTest, ShaderModesAreKeptPerBuiltinShaderType)
{
    // The managed type numbers name the native entries: 2 the legacy deferred lighting, 3 the
    // screen-space shadows.
    struct Case
    {
        int type;
        BuiltinShaderType entry;
    };
    for (const Case& c :
         {Case{0, kBuiltinShaderDeferredShading}, Case{1, kBuiltinShaderDeferredReflections}, Case{2, kBuiltinShaderLegacyDeferredLighting},
          Case{3, kBuiltinShaderScreenSpaceShadows}, Case{4, kBuiltinShaderDepthNormals}, Case{5, kBuiltinShaderMotionVectors},
          Case{6, kBuiltinShaderLightHalo}, Case{7, kBuiltinShaderLensFlare}})
    {
        // All entries go back to the built-in mode before each case, so a custom mode found
        // afterwards was written by this case's call.
        for (int type = 0; type < kBuiltinShaderTypeCount; ++type)
            GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Mode = kBuiltinShaderModeBuiltin;
        int type = c.type, mode = kBuiltinShaderModeCustom;
        Scripts("SetShaderMode", &type, &mode);
        // The loop looks at all entries and not just the expected one, so a write that lands in a
        // wrong entry or in two entries fails.
        for (int other = 0; other < kBuiltinShaderTypeCount; ++other)
            EXPECT_EQ(GetGraphicsSettings().GetBuiltinShaderSettings(other).m_Mode,
                      other == c.entry ? kBuiltinShaderModeCustom : kBuiltinShaderModeBuiltin)
                << c.type << " " << other;
        EXPECT_EQ(Scripts("ShaderMode", &type), "UseCustom") << c.type;
    }
    // After the last case the lens flare entry is custom and the others are built-in. Disabled
    // therefore occurs in one entry alone, and reading it back shows which entry was used.
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Mode = kBuiltinShaderModeDisabled;
    // The number 8 is the first one after the cases above, 9 lies further out and -1 is below the
    // range.
    for (int outside : {9, -1, 8})
        EXPECT_EQ(Scripts("ShaderMode", &outside), "Disabled") << outside << " reads the deferred shading entry";
}

TEST_F(GraphicsSettingsBindingsTest, CustomShadersAreHeldByObjectAndNullStoresNone)
{
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // One number is used both as the script's type and as the native index, which relies on the
    // two numberings agreeing for this entry.
    int type = kBuiltinShaderScreenSpaceShadows;
    EXPECT_EQ(Scripts("SetCustomShader", &type, M(shader)), "same");
    // The entry holds the shader's instance ID and not a pointer, and 0 stands for no shader.
    EXPECT_EQ(GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader, shader->GetInstanceID());
    EXPECT_EQ(Scripts("SetCustomShader", &type, static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(GetGraphicsSettings().GetBuiltinShaderSettings(type).m_Shader, 0);
    Object::Delete(shader);
}

TEST_F(GraphicsSettingsBindingsTest, WithoutALoadedManagerThePipelineAndTheManagerAreNone)
{
    // The expectations below hold only while no manager is loaded, so the test stops here if one
    // is.
    ASSERT_EQ(GetLoadedGraphicsSettings(), nullptr);
    EXPECT_EQ(Scripts("PipelineAndManager"), "null null");
    EXPECT_EQ(GetGraphicsSettings().GetRenderPipeline(), 0);
    // Each pair moves one number away and leaves the other at 0, so tier and define are tried
    // separately: tiers 3 and -1, then defines 32 and -1.
    for (const auto& [tier, define] : std::vector<std::pair<int, int>>{{3, 0}, {-1, 0}, {0, 32}, {0, -1}})
    {
        // The loop's names are bound to const values, so copies are needed to pass their
        // addresses.
        int t = tier, d = define;
        EXPECT_EQ(Scripts("HasDefine", &t, &d), "False") << tier << " " << define;
    }
}

// This check changes no setting, so it runs without the fixture that saves and restores them.
TEST(GraphicsSettingsBindings, EveryInternalCallOfTheClassIsRegisteredOnce)
{
    test::ExpectDeclaredCallsRegisteredOnce("Rendering.GraphicsSettings");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
