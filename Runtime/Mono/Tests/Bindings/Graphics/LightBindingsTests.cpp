// MorixEngine.Light from C# scripts (LightScripts.cs) on real Mono: the setters' checks and
// messages, every write made on the light's own copy of its render data, the derived range of
// area lights, colours and baking output by reference, the cookie and flare, the falloff tables
// (the checks in order, the two built-in tables), the lights of a type and layer, and every
// internal call of the class registered once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The two tables as published for scripts, written out here apart from the code.
const float kLegacyTable[13] = {0.0793201104f, 0.122807026f, 0.169184282f, 0.218750015f, 0.271844655f, 0.328859031f, 0.390243888f,
                                0.456521749f,  0.528301895f, 0.606299222f, 0.69135803f,  0.784482718f, 0.886877775f};
// All thirteen values lie within 0 to 1, so the table also serves as a valid custom one in the
// falloff test.
const float kInverseSquaredTable[13] = {0.0174545534f, 0.0370646007f, 0.0592348166f, 0.0845497921f, 0.113689341f,
                                        0.147626609f,  0.187662587f,  0.235455036f,  0.293722421f,  0.365970701f,
                                        0.458827764f,  0.581013918f,  0.750282705f};

// Gives each test a point light named Lamp, held in light, and a light registry to find it in.
// Script calls go through Scripts or Set, and the tests then compare the returned text with the
// light's native render data. That data is a record that can be shared, so tests often hold a
// reference to it across a call to see whether the light wrote to a copy.
class LightBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // A registry may already exist. Only one made here is noted, so that TearDown does not
        // destroy one that others still use. It has to be in place before the first light is made.
        if (GetLightRegistry() == nullptr)
        {
            LightRegistry::Create();
            m_MadeRegistry = true;
        }
        light = MakeLight("Lamp");
        ASSERT_NE(light, nullptr);
    }
    void TearDown() override
    {
        // Walks the made objects from last to first. They are looked up by instance ID because a
        // test may already have destroyed some of them. The condition tests i before lowering it,
        // so three entries are visited as 2, 1, 0 and an empty list is skipped.
        for (size_t i = m_Made.size(); i-- > 0;)
            if (Object* gameObject = FindInInstanceIDMap(m_Made[i], false))
                DestroyObjectImmediate(gameObject);
        m_Made.clear();
        // Cookies and flares go after the lights that may still refer to them, and the registry
        // goes last of all.
        for (Object* object : m_Objects)
            Object::Delete(object);
        if (m_MadeRegistry)
            LightRegistry::Destroy();
    }
    // The default mask of -1 has all 32 bits set, so such a light answers for every layer.
    Light* MakeLight(const char* name, LightType type = LightType::Point, int32_t mask = -1)
    {
        Light* made = static_cast<Light*>(AddComponent(*Make(name), Light::GetStaticTypeRecord()));
        made->SetType(type);
        made->SetCullingMask(mask);
        return made;
    }
    // These objects sit on no game object, so destroying the game objects would not remove them;
    // the list lets TearDown delete them.
    template<class T>
    T* MakeObject()
    {
        T* object = static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(object);
        return object;
    }
    template<class... Arguments>
    static std::string Scripts(const char* method, Arguments... arguments)
    {
        return test::ScriptText("LightScripts", method, arguments...);
    }
    // Sets the property and returns the text it reads back, or the exception. Each value travels
    // as a double, whatever the property's own type, and the address of the parameter stays valid
    // until the call returns.
    static std::string Set(MonoObject* managed, const char* property, double value) { return Scripts("Set", managed, S(property), &value); }
    // Copies the thirteen samples out, so the result does not change if the light's record is
    // written or replaced later.
    static std::vector<float> Samples(const Light& of)
    {
        const float* samples = of.GetLightData().falloff.samples;
        return std::vector<float>(samples, samples + 13);
    }

    // Belongs to its game object. Once a test destroys that object this pointer must not be used,
    // only the managed object taken beforehand.
    Light* light = nullptr;
    std::vector<Object*> m_Objects;
    bool m_MadeRegistry = false;
};

// The bar separates type and message; nothing after it means that the message is empty.
constexpr const char* kNull = "System.NullReferenceException|";

TEST_F(LightBindingsTest, SettersCheckTheirValuesAndWriteTheLightsOwnCopy)
{
    struct Case
    {
        const char* property;
        double value;
        const char* read;
        // Whether the set writes the render data (and so unshares it first).
        bool writes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows share one light and run in order, so each starts from what the earlier ones left.
    // Refused values follow an accepted one: after 3 is stored as shadowResolution, 4 and -2 must
    // leave it at 3. A NaN strength ends as 1 and a NaN range as 0. The two softness rows are
    // ignored sets: 9 is passed, the old value is read, and nothing is written.
    const Case cases[] = {
        {"shadows", 2, "2", true},
        {"shadows", 3, "System.ArgumentException|Invalid value for shadows", false},
        {"shadows", -1, "System.ArgumentException|Invalid value for shadows", false},
        {"shadowStrength", 0.5, "0.5", true},
        {"shadowStrength", 1.5, "1", true},
        {"shadowStrength", -0.25, "0", true},
        {"shadowStrength", nan, "1", true},
        {"shadowResolution", -1, "-1", true},
        {"shadowResolution", 3, "3", true},
        {"shadowResolution", 4, "System.ArgumentException|Invalid value for shadowResolution", false},
        {"shadowResolution", -2, "System.ArgumentException|Invalid value for shadowResolution", false},
        {"renderMode", 2, "2", true},
        {"renderMode", 3, "System.ArgumentException|Invalid value for renderMode", false},
        {"renderMode", -1, "System.ArgumentException|Invalid value for renderMode", false},
        {"cookieSize", 4, "4", true},
        {"shadowSoftness", 9, "4", false},
        {"shadowSoftnessFade", 9, "1", false},
        {"type", 0, "0", true},
        {"intensity", 2.5, "2.5", true},
        {"intensity", -2, "0", true},
        {"spotAngle", 45, "45", true},
        {"range", 12, "12", true},
        {"range", -3, "0", true},
        {"range", nan, "0", true},
        {"colorTemperature", 5000, "5000", true},
        {"bounceIntensity", 0.25, "0.25", true},
        {"shadowCustomResolution", 512, "512", true},
        {"shadowBias", 0.125, "0.125", true},
        {"shadowNormalBias", 0.75, "0.75", true},
        {"shadowNearPlane", 0.5, "0.5", true},
        {"cullingMask", -9, "-9", true},
    };
    for (const Case& c : cases)
    {
        // A holder of the record, as a cull result is: it must keep the values it took.
        LightRenderData* held = light->AcquireLightData();
        unsigned char before[sizeof(ShadowSettings)];
        // A plain byte copy is enough, padding included, because the held record must not be
        // written at all between here and the comparison.
        std::memcpy(before, &held->shadows, sizeof before);
        const float heldIntensity = held->intensity;
        EXPECT_EQ(Set(M(light), c.property, c.value), c.read) << c.property << " " << c.value;
        // While the record is held, a write has to move the light to a new one, so differing
        // addresses mean a write took place. This holds even if the value stays the same: range
        // goes from 0 to 0 in the NaN row and still counts as a write.
        EXPECT_EQ(&light->GetLightData() != held, c.writes) << c.property << " " << c.value;
        EXPECT_EQ(std::memcmp(before, &held->shadows, sizeof before), 0) << c.property;
        EXPECT_EQ(held->intensity, heldIntensity) << c.property;
        // Gives back the reference taken at the top of the round; the next round takes one on
        // whatever record the light then uses.
        held->Release();
    }
    // The last accepted value of each property must have survived the refused ones after it.
    EXPECT_EQ(light->GetLightData().shadows.m_Type, 2);
    EXPECT_EQ(light->GetLightData().shadows.m_Resolution, 3);
    EXPECT_EQ(light->GetLightData().shadows.m_CustomResolution, 512);
    EXPECT_EQ(light->GetLightData().renderMode, 2);
    EXPECT_EQ(light->GetLightData().cullingMask, -9);
    EXPECT_EQ(light->GetLightData().bounceIntensity, 0.25f);
    // The type row passed 0, which is Spot.
    EXPECT_EQ(light->GetType(), LightType::Spot);
}

TEST_F(LightBindingsTest, ShadowStrengthWarnsWithTheGivenValueWhenItClamps)
{
    // The message carries the value as given, before the clamp, with six decimals.
    const std::string warning = "Shadow strength 1.500000 was clamped to 0..1 range.";
    {
        test::LogCapture log;
        EXPECT_EQ(Set(M(light), "shadowStrength", 1.5), "1");
        EXPECT_TRUE(log.ContainsFor(warning, light->GetInstanceID()));
    }
    {
        test::LogCapture log;
        EXPECT_EQ(Set(M(light), "shadowStrength", 0.5), "0.5");
        // A value within the range logs nothing at all.
        EXPECT_TRUE(log.Messages().empty());
    }
}

// A destroyed light: its managed object is bound to nothing.
TEST_F(LightBindingsTest, ArgumentChecksComeBeforeTheLightAndADeadLightThrowsWithoutAMessage)
{
    // Taken while the light is alive; afterwards this is the only way left to call on it.
    MonoObject* managed = M(light);
    DestroyObjectImmediate(light->GetGameObjectPtr());
    // Both the value and the light are bad here. Getting the argument's exception shows that the
    // value is checked first.
    EXPECT_EQ(Set(managed, "shadows", 5), "System.ArgumentException|Invalid value for shadows");
    EXPECT_EQ(Set(managed, "shadowResolution", 4), "System.ArgumentException|Invalid value for shadowResolution");
    EXPECT_EQ(Set(managed, "renderMode", 7), "System.ArgumentException|Invalid value for renderMode");
    EXPECT_EQ(Scripts("Get", managed, S("SetFalloffTableNull")), "System.ArgumentException|input array is null");
    // Unlike the calls below, this one has a message in its exception.
    EXPECT_EQ(Scripts("Get", managed, S("AddCommandBuffer")), "System.NullReferenceException|GetRef");
    // The value 1 is acceptable to each of these properties, so what remains to fail is the
    // missing light.
    for (const char* property : {"shadows", "shadowStrength", "intensity", "range", "type", "cullingMask", "shadowSoftness"})
        EXPECT_EQ(Set(managed, property, 1), kNull) << property;
    for (const char* call : {"color", "cookie", "flare", "range", "GetCommandBuffers", "SetFalloffTable"})
        EXPECT_EQ(Scripts("Get", managed, S(call)), kNull) << call;
}

TEST_F(LightBindingsTest, AnAreaLightAnswersItsDerivedRange)
{
    light->SetType(LightType::Area);
    light->SetAreaSize(Vector2f(2.0f, 4.0f));
    light->SetIntensity(2.0f);
    // Stored, but not what an area light answers; it shows up again once the type changes back.
    light->SetRange(3.0f);
    // 0.5 × the larger side × sqrt(intensity / 0.005 - 1).
    const float derived = 0.5f * 4.0f * std::sqrt(2.0f / 0.005f - 1.0f);
    // With these numbers: 0.5 × 4 × sqrt(400 - 1) is about 39.95. The tolerance covers the trip
    // through text.
    EXPECT_NEAR(std::stof(Scripts("Get", M(light), S("range"))), derived, 1e-4f);
    light->SetType(LightType::Point);
    // The stored 3 was not overwritten by the derived range.
    EXPECT_EQ(Scripts("Get", M(light), S("range")), "3");
}

TEST_F(LightBindingsTest, ColourAndBakingOutputCrossWhole)
{
    // Four different values, so swapped channels would show, and all are exact in binary, so they
    // print without rounding.
    float r = 0.25f, g = 0.5f, b = 0.75f, a = 0.125f;
    LightRenderData* held = light->AcquireLightData();
    EXPECT_EQ(Scripts("SetColor", M(light), &r, &g, &b, &a), "returned");
    EXPECT_NE(&light->GetLightData(), held);
    // The holder's record keeps the old red of 1, since the new colour went into the light's copy.
    EXPECT_EQ(held->color.r, 1.0f);
    held->Release();
    EXPECT_EQ(light->GetColor().g, 0.5f);
    // Red and blue were set to 0.25 and 0.75, so a final colour computed from them cannot have the
    // two equal.
    EXPECT_NE(light->GetLightData().finalColor.r, light->GetLightData().finalColor.b) << "the derived colour follows";
    EXPECT_EQ(Scripts("Get", M(light), S("color")), "0.25 0.5 0.75 0.125");

    int32_t index = 3, channel = 2, bakeType = 1, mixed = 1;
    bool baked = true;
    // The enums cross as integers: 1 reads back as Mixed for the bake type and as Subtractive for
    // the mixed mode.
    EXPECT_EQ(Scripts("BakingOutput", M(light), &index, &channel, &bakeType, &mixed, &baked), "3 2 Mixed Subtractive True");
    // Bound only after the call, because a write may replace the light's record and leave an
    // earlier reference on the old one.
    const LightBakingOutput& output = light->GetLightData().bakingOutput;
    EXPECT_EQ(output.probeOcclusionLightIndex, 3);
    EXPECT_EQ(output.occlusionMaskChannel, 2);
    EXPECT_EQ(output.lightmapBakeMode.lightmapBakeType, kLightmapBakeMixed);
    EXPECT_EQ(output.lightmapBakeMode.mixedLightingMode, kMixedLightingSubtractive);
    EXPECT_TRUE(output.isBaked);
}

TEST_F(LightBindingsTest, CookieAndFlareAreObjectsAndNullClearsThem)
{
    light->SetType(LightType::Directional);
    RenderTexture* cookie = MakeObject<RenderTexture>();
    // The script reads the cookie back and compares: the same managed object must return, not a
    // new one for the same texture.
    EXPECT_EQ(Scripts("SetCookie", M(light), M(cookie)), "same");
    // The light keeps the cookie's instance ID, and 0 stands for none, which is what setting null
    // leaves.
    EXPECT_EQ(light->GetCookieID(), cookie->GetInstanceID());
    EXPECT_EQ(Scripts("SetCookie", M(light), static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(light->GetCookieID(), 0);

    Flare* flare = MakeObject<Flare>();
    EXPECT_EQ(Scripts("SetFlare", M(light), M(flare)), "same");
    EXPECT_EQ(light->GetFlareID(), flare->GetInstanceID());
    EXPECT_EQ(Scripts("SetFlare", M(light), static_cast<MonoObject*>(nullptr)), "null");
    EXPECT_EQ(light->GetFlareID(), 0);
}

TEST_F(LightBindingsTest, FalloffTablesAreCheckedInOrderAndAnEmptyOneRestoresTheDefault)
{
    // All values are within range, so the length is the only thing wrong with this table.
    std::vector<float> twelve(12, 0.5f);
    std::vector<float> outOfRange = twelve;
    // Two entries are out of range and the length is wrong as well. The error must name index 4,
    // the first bad entry, though index 7 is further out.
    outOfRange[4] = 1.01f;
    outOfRange[7] = -1.0f;
    // The default attenuation is the legacy curve: another table shows the light leaving it.
    const std::vector<float> thirteen(kInverseSquaredTable, kInverseSquaredTable + 13);
    const std::string sizeMessage = "System.ArgumentException|Array size mismatch, table size should be 13.";
    MonoObject* none = nullptr;
    // A second light is destroyed, so that the order of checks can be tried on a dead light while
    // Lamp stays usable.
    Light* doomed = MakeLight("Dead");
    MonoObject* dead = M(doomed);
    DestroyObjectImmediate(doomed->GetGameObjectPtr());

    EXPECT_EQ(Scripts("SetFalloffTable", M(light), none), "System.ArgumentException|input array is null");
    EXPECT_EQ(Scripts("SetFalloffTable", M(light), test::FloatArray(outOfRange)),
              "System.ArgumentException|Falloff table index 4 is outside of range 0.0 to 1.0")
        << "the range check runs before the size check";
    EXPECT_EQ(Scripts("SetFalloffTable", dead, test::FloatArray(outOfRange)),
              "System.ArgumentException|Falloff table index 4 is outside of range 0.0 to 1.0")
        << "and before the light's";
    // With a valid table nothing is left to refuse but the light, so its check comes last.
    EXPECT_EQ(Scripts("SetFalloffTable", dead, test::FloatArray(thirteen)), kNull);
    EXPECT_EQ(Scripts("SetFalloffTable", M(light), test::FloatArray(twelve)), sizeMessage);
    // Thirteen zeros are the state of a light that was given no table of its own.
    EXPECT_EQ(Samples(*light), std::vector<float>(13, 0.0f)) << "a refused table changes nothing";

    LightRenderData* held = light->AcquireLightData();
    EXPECT_EQ(Scripts("SetFalloffTable", M(light), test::FloatArray(thirteen)), "returned");
    EXPECT_NE(&light->GetLightData(), held);
    held->Release();
    EXPECT_EQ(Samples(*light), thirteen);
    ASSERT_NE(light->GetLightData().GetFalloffTableData(), nullptr);
    EXPECT_NE(light->GetLightData().falloff.table, GetLightRegistry()->GetDefaultFalloffTable());

    // An empty array is not a size mismatch: it clears the samples and returns the light to the
    // registry's default table.
    EXPECT_EQ(Scripts("SetFalloffTable", M(light), test::FloatArray({})), "returned");
    EXPECT_EQ(Samples(*light), std::vector<float>(13, 0.0f));
    EXPECT_EQ(light->GetLightData().falloff.table, GetLightRegistry()->GetDefaultFalloffTable());
}

TEST_F(LightBindingsTest, TheBuiltInTablesReachEveryRegisteredLight)
{
    Light* other = MakeLight("Other", LightType::Spot);
    Light* inactive = MakeLight("Inactive");
    // Deactivating the object takes its light out of the registry, so neither round below may
    // reach it.
    inactive->GetGameObjectPtr()->SetActive(false);
    struct Case
    {
        bool inverseSquared;
        const float* table;
    };
    // The inverse-squared table goes first, so the second round has to replace samples already set
    // and not only fill empty ones.
    for (const Case& c : {Case{true, kInverseSquaredTable}, Case{false, kLegacyTable}})
    {
        LightRenderData* held = other->AcquireLightData();
        bool inverse = c.inverseSquared;
        EXPECT_EQ(Scripts("SetAllFalloff", &inverse), "returned");
        EXPECT_NE(&other->GetLightData(), held) << "shared data is copied first";
        // The held record shows the state before the call: zeros in the first round, the first
        // round's inverse-squared table in the second.
        EXPECT_EQ(held->falloff.samples[0], c.inverseSquared ? 0.0f : kInverseSquaredTable[0]);
        held->Release();
        const std::vector<float> expected(c.table, c.table + 13);
        EXPECT_EQ(Samples(*light), expected);
        EXPECT_EQ(Samples(*other), expected);
        EXPECT_EQ(Samples(*inactive), std::vector<float>(13, 0.0f)) << "only the registry's lights";
    }
    // The addresses are compared, not the contents: the point light and the spot light use the
    // same table object.
    EXPECT_EQ(light->GetLightData().falloff.table, other->GetLightData().falloff.table) << "one shared table for equal samples";
}

TEST_F(LightBindingsTest, GetLightsAnswersTheTypeAndLayerInRegistryOrder)
{
    // Together with Lamp, a point light on all layers, these separate the filters: SpotA and
    // PointB are on layer 3 only, SpotC is on every layer, and SpotD is on layer 31 only, the
    // mask's sign bit.
    MakeLight("SpotA", LightType::Spot, 1 << 3);
    MakeLight("PointB", LightType::Point, 1 << 3);
    MakeLight("SpotC", LightType::Spot, ~0);
    MakeLight("SpotD", LightType::Spot, 1 << 31);
    struct Case
    {
        LightType type;
        int32_t layer;
        // The names of the lights found, separated by spaces; empty when none match.
        const char* names;
    };
    // A layer is taken modulo 32: -1 is layer 31, 35 is layer 3.
    for (const Case& c : {Case{LightType::Spot, 3, "SpotA SpotC"}, Case{LightType::Point, 3, "Lamp PointB"},
                          Case{LightType::Spot, 31, "SpotC SpotD"}, Case{LightType::Spot, -1, "SpotC SpotD"},
                          Case{LightType::Spot, 35, "SpotA SpotC"}, Case{LightType::Directional, 0, ""}})
    {
        int32_t type = static_cast<int32_t>(c.type);
        int32_t layer = c.layer;
        // Comparing the joined names checks the order too: Lamp comes before PointB because SetUp
        // made it first.
        EXPECT_EQ(Scripts("GetLights", &type, &layer), c.names) << static_cast<int>(c.type) << " " << c.layer;
    }
}

TEST_F(LightBindingsTest, PixelLightCountIsTheCurrentQualityLevels)
{
    test::MadeManagers made;
    // The slot is shared with everything else that reads quality settings, so the earlier manager
    // is kept and put back at the end.
    QualitySettings* previous = GetQualitySettingsPtr();
    QualitySettings* quality = made.Make<QualitySettings>();
    quality->Reset();
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    // Level 1 is chosen so that the count must land on the current level and not simply on the
    // first.
    quality->SetQualityLevel(1, false);
    EXPECT_EQ(Set(M(light), "pixelLightCount", 6), "6 6");
    EXPECT_EQ(quality->GetCurrent().pixelLightCount, 6);
    SetGameManagerByIndex(kManagerSlotQualitySettings, previous);
}

// Needs no light or registry, so it runs outside the fixture.
TEST(LightBindings, EveryInternalCallOfTheClassIsRegisteredOnce) { test::ExpectDeclaredCallsRegisteredOnce("Light"); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
