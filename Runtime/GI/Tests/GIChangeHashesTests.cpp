// The change hashes and the realtime light list: the quantisation rows, the environment hash of
// each ambient mode against SpookyHash128 chained by hand, material properties hashing alike in
// any order, the light hash following rotation but not a directional light's position, the
// lights collected, and the frame step's light list that removes a changed light under its old
// key before adding it under the new one, calls nothing for an unchanged scene and counts equal
// lights once.
#include "Runtime/GI/Enlighten/GIChangeHashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Names = std::vector<std::string>;

// The running hash is both the seed and the result of each step, so the order of the parts and the
// split between them matter. A second argument starts the chain from that hash instead of the
// default one. The parts are only pointed to, so they must live until the call returns.
Hash128 Chain(std::initializer_list<std::pair<const void*, size_t>> parts, Hash128 hash = Hash128())
{
    for (const auto& [data, size] : parts)
        SpookyHash128(data, size, hash);
    return hash;
}

// Puts lightmap and render settings of the test's own into the global manager slots, and keeps a
// list of the lights and materials each test makes so that they can be destroyed afterwards.
class GIChangeHashesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        lightmaps = managers.Make<LightmapSettings>();
        SetGameManagerByIndex(kManagerSlotLightmapSettings, lightmaps);
        lightmaps->GetWritableGISettings().m_EnableRealtimeLightmaps = true;
        render = managers.Make<RenderSettings>();
        render->Reset();
        SetGameManagerByIndex(kManagerSlotRenderSettings, render);
    }
    // The scene objects and materials go first, while both settings managers are still in their
    // slots; only then are the slots emptied.
    void TearDown() override
    {
        for (GameObject* gameObject : made)
            DestroyObjectImmediate(gameObject);
        for (Object* object : objects)
            Object::Delete(object);
        // The journal is global, so it is switched off here even for tests that never switched it
        // on, and no recording runs on into the next test.
        Enlighten::EnableJournal(false);
        SetGameManagerByIndex(kManagerSlotRenderSettings, nullptr);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    }

    // The new object goes to the end of made, so tests can reach the second light as made[1].
    // TearDown destroys it; the returned reference must not be used after that.
    Light& MakeLight(LightType type, const Vector3f& position, const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject* gameObject = CreateGameObject("GI light", "Transform", "Light", nullptr);
        made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetRotation(rotation);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        // One range for all lights, so two made with the same type and placement have equal
        // hashes.
        light.SetRange(3.0f);
        return light;
    }
    Material& MakeMaterial()
    {
        Material* material = Material::NewMaterialObject(kAwakeModeDefault, kMemBaseObject);
        objects.push_back(material);
        return *material;
    }
    // Taking the journal empties it, so each call reports only what was recorded since the last
    // take. Guids are appended, one for each name and in the same order; a caller that reuses its
    // vector has to clear it first.
    static Names LightCalls(std::vector<Geo::GeoGuid>* guids = nullptr)
    {
        Names names;
        for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
            if (entry.name == "UpdateLight" || entry.name == "RemoveLight")
            {
                names.push_back(entry.name);
                if (guids != nullptr)
                    guids->push_back(entry.guid);
            }
        return names;
    }

    test::MadeManagers managers;
    LightmapSettings* lightmaps = nullptr;
    RenderSettings* render = nullptr;
    std::vector<GameObject*> made;
    std::vector<Object*> objects;
};

TEST(GIChangeHashes, QuantisationTruncatesThousandthsPlusAHalfTowardZero)
{
    struct Row
    {
        float value;
        int32_t quantised;
    };
    // Each value is scaled by 1000, raised by 0.5 and truncated: 0.0006 gives 1.1 and so 1,
    // -0.0006 gives -0.1 and so 0, -0.0016 gives -1.1 and so -1. Adding the half on both sides of
    // zero makes the steps uneven: -0.0006 is not the mirror of 0.0006.
    for (const Row row : {Row{0.0004f, 0}, Row{0.0006f, 1}, Row{-0.0006f, 0}, Row{-0.0016f, -1}, Row{2.5f, 2500}})
        EXPECT_EQ(QuantizeForHash(row.value), row.quantised) << row.value;
    const int32_t three[3] = {1000, 0, -999}; // -1000 + 0.5 truncates to -999
    // The three integers are hashed as one run of 12 bytes, not one after another.
    EXPECT_EQ(HashQuantizedVector3(Vector3f(1.0f, 0.0004f, -1.0f)), Chain({{three, sizeof(three)}}));
    const Hash128 a{1, 2}, b{3, 4}, seed{5, 6};
    Hash128 expected = seed;
    SpookyHash128(&a, 16, expected);
    SpookyHash128(&b, 16, expected);
    // The seed is where the chain starts, then a and b go in one at a time, so swapping them would
    // give another hash.
    EXPECT_EQ(HashCombine(seed, a, b), expected);
}

TEST_F(GIChangeHashesTest, TheEnvironmentHashOfEachAmbientMode)
{
    // The expected chain of every mode ends with these four bytes.
    const int32_t tag = 0x0C02D526;
    // Flat with a black sky: the mode and the tag alone; the equator colour plays no part.
    render->SetAmbientMode(kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    // The mode is hashed as a four-byte float, not as an integer: 3.0 for flat here, 1.0 for
    // trilight and 0.0 for skybox below. An integer 3 has other bytes and would give another hash.
    const float flat = 3.0f;
    const Hash128 black = Chain({{&flat, 4}, {&tag, 4}});
    EXPECT_EQ(ComputeEnvironmentHash(), black);
    render->SetAmbientEquatorColor(ColorRGBA(0.3f, 0.2f, 0.1f, 1.0f));
    EXPECT_EQ(ComputeEnvironmentHash(), black);
    // A coloured flat sky: its linear colour first.
    render->SetAmbientSkyColor(ColorRGBA(0.5f, 0.0f, 0.0f, 0.5f));
    // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.21404; alpha is not converted
    // and stays 0.5.
    const float linearSky[4] = {0.21404114f, 0.0f, 0.0f, 0.5f};
    EXPECT_EQ(ComputeEnvironmentHash(), Chain({{linearSky, 16}, {&flat, 4}, {&tag, 4}}));
    // Trilight: sky, equator and ground, linearised.
    render->SetAmbientMode(kAmbientModeTrilight);
    render->SetAmbientEquatorColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    render->SetAmbientGroundColor(ColorRGBA(2.0f, 0.0f, 0.0f, 1.0f));
    // A channel above 1 follows a plain power: 2 ^ 2.2 = 4.594794, where the sRGB curve would give
    // about 4.95.
    const float one[4] = {1, 1, 1, 1}, ground[4] = {4.594794f, 0, 0, 1};
    const float trilight = 1.0f;
    EXPECT_EQ(ComputeEnvironmentHash(), Chain({{linearSky, 16}, {one, 16}, {ground, 16}, {&trilight, 4}, {&tag, 4}}));
    // Skybox mode without a material falls back to the flat colour.
    render->SetAmbientMode(kAmbientModeSkybox);
    render->SetSkyboxMaterial(nullptr);
    const float skyboxMode = 0.0f;
    // The sky colour set for the flat mode is still in place, so only the mode's float tells this
    // hash from the coloured flat one.
    EXPECT_EQ(ComputeEnvironmentHash(), Chain({{linearSky, 16}, {&skyboxMode, 4}, {&tag, 4}}));
    // With one: the material's hash as the seed, combined with the sun's quantised direction (no sun: toward
    // -z), then the intensity, the mode and the tag.
    Material& sky = MakeMaterial();
    render->SetSkyboxMaterial(&sky);
    ASSERT_EQ(render->GetSkyboxMaterial(), &sky);
    render->SetAmbientIntensity(1.5f);
    // -1 x 1000 + 0.5 = -999.5, which truncates to -999; the zero components give 0.5 and so 0.
    const int32_t down[3] = {0, 0, -999};
    const Hash128 sun = Chain({{down, 12}});
    const Hash128 material = ComputeMaterialPropertiesHash(&sky);
    // These 16 zero bytes are a part of the chain in their own right; leaving them out would
    // change the hash.
    const Hash128 zero;
    const float intensity = 1.5f;
    // The material's hash is the seed, passed as the second argument, and not one of the hashed
    // parts.
    EXPECT_EQ(ComputeEnvironmentHash(), Chain({{&zero, 16}, {&sun, 16}, {&intensity, 4}, {&skyboxMode, 4}, {&tag, 4}}, material));
    // A sun turned half round about y points its light the other way.
    Light& sunLight = MakeLight(LightType::Directional, Vector3f(5, 5, 5), AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    render->SetSun(sunLight.GetInstanceID());
    // Compared with a tolerance because the angle is only a float's pi. The hash below can still
    // be exact: an x of about 1e-7 quantises to 0, and a z just short of 1 still gives 1000.
    EXPECT_NEAR(GetGISunDirection().z, 1.0f, 1e-6f);
    const int32_t up[3] = {0, 0, 1000};
    const Hash128 turned = Chain({{up, 12}});
    EXPECT_EQ(ComputeEnvironmentHash(), Chain({{&zero, 16}, {&turned, 16}, {&intensity, 4}, {&skyboxMode, 4}, {&tag, 4}}, material));
}

TEST_F(GIChangeHashesTest, MaterialPropertiesHashAlikeInAnyOrderAndByValue)
{
    // No material gives the default hash and is not an error.
    EXPECT_EQ(ComputeMaterialPropertiesHash(nullptr), Hash128());
    Material& first = MakeMaterial();
    Material& second = MakeMaterial();
    const int32_t exposure = FastPropertyName("_Exposure").GetId(), tint = FastPropertyName("_Tint").GetId(),
                  rotation = FastPropertyName("_Rotation").GetId();
    // The two floats go into the second material in the opposite order, so a hash that followed
    // insertion order would differ between them.
    first.GetSavedProperties().m_Floats[exposure] = 1.25f;
    first.GetSavedProperties().m_Floats[rotation] = 90.0f;
    first.GetSavedProperties().m_Colors[tint] = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    second.GetSavedProperties().m_Colors[tint] = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    second.GetSavedProperties().m_Floats[rotation] = 90.0f;
    second.GetSavedProperties().m_Floats[exposure] = 1.25f;
    const Hash128 hash = ComputeMaterialPropertiesHash(&first);
    EXPECT_EQ(ComputeMaterialPropertiesHash(&second), hash);
    second.GetSavedProperties().m_Floats[exposure] = 1.5f;
    EXPECT_NE(ComputeMaterialPropertiesHash(&second), hash);
    // The exposure is put back first, so the flags are the only difference left.
    second.GetSavedProperties().m_Floats[exposure] = 1.25f;
    // Flipping a bit of the first material's flags makes the two differ whatever the default flags
    // are.
    second.SetLightmapFlags(first.GetLightmapFlags() ^ 1u);
    EXPECT_NE(ComputeMaterialPropertiesHash(&second), hash) << "the lightmap flags take part";
}

TEST_F(GIChangeHashesTest, RotatingADirectionalLightChangesItsHashMovingItDoesNot)
{
    Light& directional = MakeLight(LightType::Directional, Vector3f(0, 0, 0));
    const Hash128 hash = ComputeLightHash(directional);
    directional.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(ComputeLightHash(directional), hash);
    directional.GetGameObjectPtr()->QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f));
    EXPECT_NE(ComputeLightHash(directional), hash);

    Light& point = MakeLight(LightType::Point, Vector3f(0, 0, 0));
    const Hash128 pointHash = ComputeLightHash(point);
    // 0.0004 quantises as 0.4 + 0.5 = 0.9, truncated to 0, the same as the starting height; a
    // height of 1 gives 1000 and a new hash.
    point.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 0.0004f, 0));
    EXPECT_EQ(ComputeLightHash(point), pointHash) << "below a thousandth";
    point.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(0, 1, 0));
    EXPECT_NE(ComputeLightHash(point), pointHash);
    // Both colours are hashed at the same position, so the colour alone accounts for the
    // difference.
    point.SetColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    const Hash128 red = ComputeLightHash(point);
    point.SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_NE(ComputeLightHash(point), red);
}

TEST_F(GIChangeHashesTest, OnlyEnabledActiveLitRealtimeSceneLightsAreCollected)
{
    Light& kept = MakeLight(LightType::Point, Vector3f(0, 0, 0));
    // From here on each light but the last breaks one condition: no intensity, baked, mixed,
    // persistent, then an area light.
    MakeLight(LightType::Point, Vector3f(1, 0, 0)).SetIntensity(0.0f);
    LightBakingOutput baked;
    baked.isBaked = true;
    baked.lightmapBakeMode.lightmapBakeType = kLightmapBakeBaked;
    MakeLight(LightType::Point, Vector3f(2, 0, 0)).SetBakingOutput(baked);
    LightBakingOutput mixed = baked;
    mixed.lightmapBakeMode.lightmapBakeType = kLightmapBakeMixed;
    MakeLight(LightType::Spot, Vector3f(3, 0, 0)).SetBakingOutput(mixed);
    MakeLight(LightType::Point, Vector3f(4, 0, 0)).SetPersistent(true);
    MakeLight(LightType::Area, Vector3f(5, 0, 0));
    Light& later = MakeLight(LightType::Directional, Vector3f(6, 0, 0));
    LightBakingOutput notBaked = baked;
    notBaked.isBaked = false;
    later.SetBakingOutput(notBaked); // a bake type that never ran counts as realtime
    dynamic_array<Light*> lights(kMemTempAlloc);
    // An entry that is there beforehand shows that collecting appends: the result counts the 2
    // lights added, while the list holds 3.
    lights.push_back(nullptr);
    EXPECT_EQ(CollectRealtimeGILights(lights), 2);
    ASSERT_EQ(lights.size(), 3u) << "appended";
    EXPECT_EQ(lights[1], &kept) << "registry order, oldest first";
    EXPECT_EQ(lights[2], &later);
    // One light above was made persistent; the flag is cleared on all of them before TearDown
    // destroys their objects.
    for (GameObject* gameObject : made)
        gameObject->QueryComponent<Light>()->SetPersistent(false);
}

TEST_F(GIChangeHashesTest, TheLightListRemovesChangedLightsUnderTheirOldKeysAndCountsEqualLightsOnce)
{
    RealtimeGIManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    // Flushed before the journal is on, and the journal is emptied after, so that what the new
    // manager itself sent isn't counted among the light calls below.
    kit->Flush();
    Enlighten::EnableJournal(true);
    Enlighten::TakeJournal();
    Light& light = MakeLight(LightType::Point, Vector3f(0.5f, 0.5f, 0.5f));
    MakeLight(LightType::Point, Vector3f(0.5f, 0.5f, 0.5f)); // the same in all that is hashed
    manager.UpdateLights();
    kit->Flush();
    std::vector<Geo::GeoGuid> guids;
    EXPECT_EQ(LightCalls(&guids), Names{"UpdateLight"}) << "equal keys are one light";
    // Two lights share this one entry, which has to last until neither of them has its key.
    ASSERT_EQ(manager.GetRealtimeLights().Size(), 1u);
    const Hash128 key = manager.GetRealtimeLights().Entries()[0].key;
    ASSERT_EQ(guids.size(), 1u);
    EXPECT_EQ(memcmp(&guids[0], &key, 16), 0) << "the solver knows the light by its key";
    // The key: the light hash seeding the hash of the bake type and mixed mode.
    const LightmapBakeMode mode = light.GetLightData().GetBakingMode();
    // The bake settings are hashed on their own first, and the 16 bytes of that result are then
    // hashed onto the light's hash; chaining the two fields straight on would give another key.
    Hash128 bake = Chain({{&mode.lightmapBakeType, 4}, {&mode.mixedLightingMode, 4}});
    Hash128 expected = ComputeLightHash(light);
    SpookyHash128(&bake, 16, expected);
    EXPECT_EQ(key, expected);

    manager.UpdateLights();
    kit->Flush();
    EXPECT_EQ(LightCalls(), Names{}) << "nothing changed";

    // The second light still has the old key, so no removal is sent; the list grows to two
    // entries.
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    manager.UpdateLights();
    kit->Flush();
    guids.clear();
    EXPECT_EQ(LightCalls(&guids), (Names{"UpdateLight"})) << "the changed light is a light of its own now";
    ASSERT_EQ(manager.GetRealtimeLights().Size(), 2u);

    // Now no light has the old key and both share the new one, so the only call is the removal and
    // the list is back to one entry.
    made[1]->QueryComponent<Light>()->SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    manager.UpdateLights();
    kit->Flush();
    guids.clear();
    EXPECT_EQ(LightCalls(&guids), (Names{"RemoveLight"})) << "the old key goes; the new one is known already";
    ASSERT_EQ(guids.size(), 1u);
    // The removed guid is the key read after the first update, two colour changes ago.
    EXPECT_EQ(memcmp(&guids[0], &key, 16), 0);

    // The lights part again: this one gets a key of its own, while the second keeps the shared one
    // alive, so again nothing is removed.
    light.SetIntensity(2.0f);
    manager.UpdateLights();
    kit->Flush();
    guids.clear();
    EXPECT_EQ(LightCalls(&guids), (Names{"UpdateLight"}));
    // At zero intensity the light is no longer collected, and its key had no other holder. The one
    // light left in the worker is the second.
    light.SetIntensity(0.0f);
    manager.UpdateLights();
    kit->Flush();
    const Names removal = LightCalls();
    EXPECT_EQ(removal, Names{"RemoveLight"}) << "a light turned off leaves the solver";
    EXPECT_EQ(kit->GetWorker()->GetLights().size(), 1u);
}

TEST_F(GIChangeHashesTest, AColourChangeIsOneRemovalUnderTheOldKeyThenOneAddition)
{
    RealtimeGIManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    kit->Flush();
    Enlighten::EnableJournal(true);
    Light& light = MakeLight(LightType::Spot, Vector3f(0, 1, 0));
    manager.UpdateLights();
    kit->Flush();
    // Copied by value, because the entry holds another key after the next update.
    const Hash128 old = manager.GetRealtimeLights().Entries()[0].key;
    // Drops the call that added the light, so only those of the colour change are left to compare.
    Enlighten::TakeJournal();
    light.SetColor(ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    manager.UpdateLights();
    kit->Flush();
    std::vector<Geo::GeoGuid> guids;
    // With a single light nobody else holds the old key, so the change gives both calls, and the
    // removal must come first. The guids pair up with them: the first is the old key, the second
    // the new one.
    EXPECT_EQ(LightCalls(&guids), (Names{"RemoveLight", "UpdateLight"}));
    ASSERT_EQ(guids.size(), 2u);
    EXPECT_EQ(memcmp(&guids[0], &old, 16), 0);
    const Hash128 now = manager.GetRealtimeLights().Entries()[0].key;
    EXPECT_NE(now, old);
    EXPECT_EQ(memcmp(&guids[1], &now, 16), 0);
    // One light in the worker shows that the old one was replaced and not joined by a second.
    ASSERT_EQ(kit->GetWorker()->GetLights().size(), 1u);
    EXPECT_EQ(kit->GetWorker()->GetLights()[0].type, Enlighten::LightType::Spot);
    // Exact comparison works because 0 and 1 are the same in gamma and in linear space.
    EXPECT_EQ(kit->GetWorker()->GetLights()[0].colour[0], 0.0f);
    EXPECT_EQ(kit->GetWorker()->GetLights()[0].colour[1], 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
