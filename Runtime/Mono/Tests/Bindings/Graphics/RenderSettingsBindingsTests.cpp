// MorixEngine.RenderSettings from C# scripts (RenderSettingsScripts.cs) on real Mono: every
// property stored through the manager's own setter (the ambient probe rebuilt, halo and flare
// listeners told), "ambientLight" and "ambientSkyColor" as one colour, the skybox material,
// the sun with the brightest directional light in its place, the calls before a scene is
// loaded, the ambient probe (a change within 1e-5 per coefficient ignored), the custom
// reflection handed on as the default one, the reset (awake again as a loaded manager), and
// every declared call registered once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The change lists take plain function pointers, so a listener has nowhere to keep its result but
// at namespace scope. A test zeroes the counters before the calls it measures, because they keep
// their values from one test to the next.
int g_HaloCalls = 0;
int g_FlareCalls = 0;
void CountHalo() { ++g_HaloCalls; }
void CountFlare() { ++g_FlareCalls; }
// The start value -1 differs from 0, the ID reported when there is no cube map. Putting it back to
// -1 before a script call makes a recorded 0 proof that the listener ran.
InstanceID g_DefaultReflection = -1;
float g_DefaultReflectionIntensity = 0.0f;
void RecordDefaultReflection(InstanceID cubemap, float intensity)
{
    g_DefaultReflection = cubemap;
    g_DefaultReflectionIntensity = intensity;
}

// Runs a test against its own RenderSettings, placed in the manager slot that the script calls
// read, and puts the previous manager back afterwards. It also makes sure that a light registry
// exists for the tests that create lights.
class RenderSettingsBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // Read before the slot is overwritten below, as this is the one record of what TearDown
        // has to restore.
        m_Saved = GetGameManagerByIndexUnchecked(kManagerSlotRenderSettings);
        settings = static_cast<RenderSettings*>(ProduceObject(RenderSettings::GetStaticTypeRecord(), RenderSettings::GetStaticTypeRecord(), 0,
                                                              kMemBaseObject, CreationMode::kRegister));
        // Reset before it goes into the slot, so scripts meet a manager that already holds its
        // defaults.
        settings->Reset();
        SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
        // A registry that already exists is used as it is. The flag remembers whether this fixture
        // made one, so that TearDown does not destroy a registry belonging to someone else.
        if (GetLightRegistry() == nullptr)
        {
            LightRegistry::Create();
            m_MadeRegistry = true;
        }
    }
    void TearDown() override
    {
        // Newest first, and before the manager and the registry go, so lights are destroyed while
        // both still exist. The decrement inside the condition suits an unsigned index: with two
        // entries it visits 1 and 0, with none the loop body is skipped. Looking up by ID passes
        // over objects that a test has already destroyed.
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
        // The slot gets its old manager back before the delete, so it does not point at a freed
        // object in between.
        SetGameManagerByIndex(kManagerSlotRenderSettings, m_Saved);
        Object::Delete(settings);
        if (m_MadeRegistry)
            LightRegistry::Destroy();
    }
    // Puts the light on a game object of its own, whose name is what the sun test gets back from
    // the script. The game object is cleaned up with the others in TearDown.
    Light* MakeDirectional(const char* name, float intensity)
    {
        Light* light = static_cast<Light*>(AddComponent(*Make(name), Light::GetStaticTypeRecord()));
        light->SetType(LightType::Directional);
        light->SetIntensity(intensity);
        return light;
    }
    // Forwards to a static method of RenderSettingsScripts and returns its text. Callers pass
    // value types as addresses of locals and object references as the MonoObject pointer itself,
    // as Mono's invoke convention wants.
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        return test::ScriptText("RenderSettingsScripts", method, arguments...);
    }

    RenderSettings* settings = nullptr;
    Object* m_Saved = nullptr;
    bool m_MadeRegistry = false;
};

TEST_F(RenderSettingsBindingsTest, EverySetterReachesTheManager)
{
    // The change lists are reached through a global function and not through the fixture's
    // manager, so a listener left registered would still be called in later tests. That is why
    // both are unregistered right after the script call.
    ASSERT_TRUE(GetRenderSettingsChangeLists().halos.Register(&CountHalo));
    ASSERT_TRUE(GetRenderSettingsChangeLists().flares.Register(&CountFlare));
    g_HaloCalls = g_FlareCalls = 0;
    // Copied by value: the getter's result is rebuilt in place by the setters, and a reference
    // would compare equal to itself afterwards.
    const SphericalHarmonicsL2 probeBefore = settings->GetAmbientProbeForRendering();
    // The expected colours are offsets from this one number: the fog colour is 0.25, 0.26, 0.27,
    // 0.28, the equator starts 0.1 higher, the ground 0.2 and the shadow colour 0.3. Distinct
    // values expose a swapped channel or property.
    float base = 0.25f;
    Scripts("SetAll", &base);
    GetRenderSettingsChangeLists().halos.Unregister(&CountHalo);
    GetRenderSettingsChangeLists().flares.Unregister(&CountFlare);

    EXPECT_TRUE(settings->GetUseFog());
    EXPECT_EQ(settings->GetFogMode(), kFogModeLinear);
    EXPECT_EQ(settings->GetFogColor().g, 0.26f);
    EXPECT_EQ(settings->GetFogDensity(), 0.25f);
    EXPECT_EQ(settings->GetLinearFogStart(), 3.0f);
    EXPECT_EQ(settings->GetLinearFogEnd(), 40.0f);
    EXPECT_EQ(settings->GetAmbientMode(), kAmbientModeTrilight);
    EXPECT_EQ(settings->GetAmbientEquatorColor().b, 0.37f);
    EXPECT_EQ(settings->GetAmbientGroundColor().r, 0.45f);
    EXPECT_EQ(settings->GetAmbientIntensity(), 1.5f);
    EXPECT_EQ(settings->GetSubtractiveShadowColor().g, 0.56f);
    EXPECT_EQ(settings->GetReflectionIntensity(), 0.75f);
    EXPECT_EQ(settings->GetReflectionBounces(), 3);
    EXPECT_EQ(settings->GetDefaultReflectionMode(), kDefaultReflectionModeCustom);
    EXPECT_EQ(settings->GetDefaultReflectionResolution(), 256);
    EXPECT_EQ(settings->GetHaloStrength(), 0.625f);
    EXPECT_EQ(settings->GetFlareStrength(), 2.0f);
    EXPECT_EQ(settings->GetFlareFadeSpeed(), 5.0f);
    // The manager's setters ran: the lights were told and the ambient light was rebuilt.
    EXPECT_EQ(g_HaloCalls, 1);
    // Two calls match the two flare properties written, strength and fade speed, against one for
    // the halo strength.
    EXPECT_EQ(g_FlareCalls, 2);
    EXPECT_NE(std::memcmp(&probeBefore, &settings->GetAmbientProbeForRendering(), sizeof(SphericalHarmonicsL2)), 0);
    // The ground colour's green is the float just below 0.46f, because the script computes it from
    // the base. The text is exact, so adding in another order there could change this digit
    // string.
    EXPECT_EQ(Scripts("DescribeAll"), "True | Linear | 0.25 0.26 0.27 0.28 | 0.25 | 3 | 40 | Trilight | 0.35 0.36 0.37 1 | "
                                      "0.45 0.459999979 0.47 1 | 1.5 | 0.55 0.56 0.57 1 | 0.75 | 3 | Custom | 256 | 0.625 | 2 | 5 | null | null");
}

TEST_F(RenderSettingsBindingsTest, AmbientLightAndAmbientSkyColorAreOneColour)
{
    // Chooses which of the two property names the script writes through; the text shows both names
    // read back. Red changes from 0.5 to 0.75 before the second write, so a write that did nothing
    // would be noticed.
    bool older = true;
    float r = 0.5f, g = 0.25f, b = 0.125f;
    EXPECT_EQ(Scripts("SetSkyColor", &older, &r, &g, &b), "0.5 0.25 0.125 1 / 0.5 0.25 0.125 1");
    EXPECT_EQ(settings->GetAmbientSkyColor().g, 0.25f);
    older = false;
    r = 0.75f;
    EXPECT_EQ(Scripts("SetSkyColor", &older, &r, &g, &b), "0.75 0.25 0.125 1 / 0.75 0.25 0.125 1");
    EXPECT_EQ(settings->GetAmbientSkyColor().r, 0.75f);
}

TEST_F(RenderSettingsBindingsTest, TheSkyboxIsAMaterialAndNullClearsIt)
{
    // The material is built from the raw shader pointer, so the shader is declared first and
    // therefore released last.
    test::ShaderPointer shader = test::MakeMaterialTestShader({.name = "Test/Sky"});
    test::MaterialPointer material = test::MakeMaterial(shader.get());
    EXPECT_EQ(Scripts("SetSkybox", M(material.get())), "same");
    EXPECT_EQ(settings->GetSkyboxMaterialID(), material->GetInstanceID());
    // The cast gives the template a MonoObject pointer to deduce; a bare nullptr would arrive as
    // nullptr_t.
    EXPECT_EQ(Scripts("SetSkybox", static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(settings->GetSkyboxMaterialID(), 0);
}

TEST_F(RenderSettingsBindingsTest, WithoutASunTheBrightestDirectionalLightAnswers)
{
    Light* dim = MakeDirectional("Dim", 0.5f);
    MakeDirectional("Bright", 3.0f);
    MonoObject* none = nullptr;
    // With no sun set, the light of intensity 3 wins over the one of 0.5. The stored ID stays 0,
    // so the answer is worked out on reading and not saved.
    EXPECT_EQ(Scripts("SetSun", none), "Bright");
    EXPECT_EQ(settings->GetSunID(), 0);
    // An explicit sun wins even though it is the dimmer light.
    EXPECT_EQ(Scripts("SetSun", M(dim)), "Dim");
    EXPECT_EQ(settings->GetSunID(), dim->GetInstanceID());
}

TEST_F(RenderSettingsBindingsTest, BeforeASceneIsLoadedReadsAnswerNothingAndChangesAreIgnored)
{
    SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
    test::LogCapture log;
    float base = 0.25f;
    Scripts("SetAll", &base);
    // C# prints an enum value that has no name as its number. The fog mode therefore reads 0,
    // while ambient and reflection mode read Skybox, their name for 0.
    EXPECT_EQ(Scripts("DescribeAll"), "False | 0 | 0 0 0 0 | 0 | 0 | 0 | Skybox | 0 0 0 0 | 0 0 0 0 | 0 | 0 0 0 0 | 0 | 0 | Skybox | 0 | 0 | 0 | 0 | null | null");
    SetGameManagerByIndex(kManagerSlotRenderSettings, settings);
    // SetAll turns fog on when a manager is installed, so fog still being off shows that the calls
    // did not get through to this object.
    EXPECT_FALSE(settings->GetUseFog()) << "the installed manager was not reached";
}

// The stored probe is what the custom mode lights with. A change of 1e-6 on one coefficient is
// within the tolerance and stores nothing; 1e-3 is stored and rebuilds the probe for rendering.
TEST_F(RenderSettingsBindingsTest, TheAmbientProbeIgnoresChangesWithinItsTolerance)
{
    // The last number in the script's text follows extra: 0.5 for 0 and 0.501 for 1e-3. The native
    // checks read the same coefficient at sh[12].
    float r = 0.25f, g = 0.5f, b = 0.75f, extra = 0.0f;
    EXPECT_EQ(Scripts("SetAmbientProbe", &r, &g, &b, &extra), "0.25 0.5 0.75 0.5");
    EXPECT_EQ(settings->GetAmbientMode(), kAmbientModeCustom);
    EXPECT_EQ(settings->GetAmbientProbe().sh[9], 0.5f);
    EXPECT_EQ(std::memcmp(&settings->GetAmbientProbe(), &settings->GetAmbientProbeForRendering(), sizeof(SphericalHarmonicsL2)), 0)
        << "the custom mode lights with the stored probe";

    // A float near 0.5 can hold a step of 1e-6, so reading back exactly 0.5 means the write was
    // dropped and not rounded away.
    extra = 1e-6f;
    EXPECT_EQ(Scripts("SetAmbientProbe", &r, &g, &b, &extra), "0.25 0.5 0.75 0.5") << "within 1e-5: nothing stored";
    EXPECT_EQ(settings->GetAmbientProbeForRendering().sh[12], 0.5f);

    extra = 1e-3f;
    EXPECT_EQ(Scripts("SetAmbientProbe", &r, &g, &b, &extra), "0.25 0.5 0.75 0.501");
    EXPECT_EQ(settings->GetAmbientProbeForRendering().sh[12], 0.501f) << "the probe for rendering rebuilt";
}

// The custom cube map goes to the reflection probes as the default reflection only in the
// custom mode; otherwise the generated one (none here) goes with the reflection intensity.
TEST_F(RenderSettingsBindingsTest, TheCustomReflectionIsHandedOnAsTheDefaultReflection)
{
    auto* cubemap =
        static_cast<Cubemap*>(ProduceObject(&Cubemap::s_TypeRecord, &Cubemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // Set before the listener is registered, so what gets recorded comes from the script calls
    // alone.
    settings->SetReflectionIntensity(0.75f);
    ASSERT_TRUE(GetRenderSettingsChangeLists().defaultReflection.Register(&RecordDefaultReflection));
    bool custom = true;
    g_DefaultReflection = -1;
    EXPECT_EQ(Scripts("SetCustomReflection", &custom, M(cubemap)), "same");
    EXPECT_EQ(g_DefaultReflection, cubemap->GetInstanceID());
    EXPECT_EQ(g_DefaultReflectionIntensity, 0.75f);

    custom = false;
    g_DefaultReflection = -1;
    EXPECT_EQ(Scripts("SetCustomReflection", &custom, M(cubemap)), "same") << "kept for the custom mode";
    EXPECT_EQ(g_DefaultReflection, 0) << "the generated reflection, none here";

    custom = true;
    EXPECT_EQ(Scripts("SetCustomReflection", &custom, static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(g_DefaultReflection, 0);
    GetRenderSettingsChangeLists().defaultReflection.Unregister(&RecordDefaultReflection);
    // Deleted after the script has stored null, when the settings no longer refer to the cube map.
    Object::Delete(cubemap);
}

// The reset restores the defaults and then wakes the manager as a loaded one: the ambient probe
// for rendering is rebuilt and the lights are told.
TEST_F(RenderSettingsBindingsTest, ResetRestoresTheDefaultsAndAppliesThem)
{
    // Built explicitly, so that the baseline belongs to the default settings. The script's reset
    // must reproduce it byte for byte.
    settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2 defaultProbe = settings->GetAmbientProbeForRendering();
    const std::string defaults = Scripts("DescribeAll");
    float base = 0.25f;
    Scripts("SetAll", &base);
    // Guards the comparison after the reset, which would prove nothing if SetAll had left the
    // defaults in place.
    ASSERT_NE(Scripts("DescribeAll"), defaults);

    // Registered after SetAll, so the count of 1 belongs to the reset.
    ASSERT_TRUE(GetRenderSettingsChangeLists().halos.Register(&CountHalo));
    g_HaloCalls = 0;
    EXPECT_EQ(Scripts("ResetAll"), defaults);
    GetRenderSettingsChangeLists().halos.Unregister(&CountHalo);
    EXPECT_EQ(g_HaloCalls, 1) << "awake from load ran";
    EXPECT_EQ(std::memcmp(&defaultProbe, &settings->GetAmbientProbeForRendering(), sizeof(SphericalHarmonicsL2)), 0);
    EXPECT_EQ(test::ScriptResult("RenderSettingsScripts", "GetRenderSettingsObject"), M(settings));
}

TEST(RenderSettingsBindings, EveryInternalCallOfTheClassIsRegisteredOnceBeforeTheQualityCalls)
{
    test::ExpectDeclaredCallsRegisteredOnce("RenderSettings");
    // The registrar is found by its exact class list. Its number is the index plus one, which
    // leaves 0 to mean not found; index 4, for example, gives 5.
    size_t number = 0;
    for (size_t i = 0; i < GetCoreBindingRegistrarCount(); ++i)
        if (std::strcmp(GetCoreBindingRegistrars()[i].classes, "QualitySettings, RenderSettings") == 0)
            number = i + 1;
    ASSERT_NE(number, 0u);
    const std::vector<std::string> names = test::RecordCoreRegistrarNames(number);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "MorixEngine.RenderSettings::get_fog");
    // Starting at names.size() means that no quality call has been seen yet. For render, render,
    // quality the loop ends with 1 and 2 and passes; for render, quality, render it ends with 2
    // and 1 and fails.
    size_t lastRender = 0, firstQuality = names.size();
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        if (names[i].rfind("MorixEngine.RenderSettings::", 0) == 0)
            lastRender = i;
        else if (firstQuality == names.size())
            firstQuality = i;
    }
    EXPECT_LT(lastRender, firstQuality) << "the render settings' calls come first";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
