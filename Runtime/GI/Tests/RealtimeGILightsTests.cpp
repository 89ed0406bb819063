// Lights as the solver takes them: the kit layouts of spot, point and directional lights with
// their angles and flags, the colour they bounce (gamma to linear per channel, or the linear
// colour with linear intensity), the refusals, the queued and the direct hand-over, and the one
// falloff table of the engine's attenuation that the manager, the registry and the lights share.
#include "Runtime/GI/Enlighten/RealtimeGILights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "PlatformLayers/Enlighten/EnlightenJournal.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the one reference that Create hands out and gives it back at scope end, so a test that
// leaves early through an ASSERT still releases its light data. Pass it by reference only: a copy
// would release the same pointer twice.
struct RenderDataHolder
{
    LightRenderData* data = LightRenderData::Create(kMemTempAlloc);
    ~RenderDataHolder() { data->Release(); }
};

class RealtimeGILightsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The setting is global to the process, so its old value is kept for TearDown; a test may
        // switch to linear intensity without leaking that into the next one.
        m_SavedLinear = GetGraphicsSettings().GetLightsUseLinearIntensity();
        GetGraphicsSettings().SetLightsUseLinearIntensity(false);
        Enlighten::EnableJournal(true);
        // Taking the journal also empties it, so entries left from before this test can't be
        // counted in it.
        Enlighten::TakeJournal();
    }
    void TearDown() override
    {
        Enlighten::EnableJournal(false);
        GetGraphicsSettings().SetLightsUseLinearIntensity(m_SavedLinear);
    }
    // Drains the whole journal but returns only the light updates and removals, in order; other
    // entries are dropped. Tests also call it with the result ignored, to start counting from that
    // point.
    static std::vector<std::string> LightCalls()
    {
        std::vector<std::string> names;
        for (const Enlighten::JournalEntry& entry : Enlighten::TakeJournal())
            if (entry.name == "UpdateLight" || entry.name == "RemoveLight")
                names.push_back(entry.name);
        return names;
    }
    bool m_SavedLinear = false;
};

constexpr Hash128 kGuid{0x1122334455667788ull, 0x99aabbccddeeff00ull};

Geo::GeoGuid KitGuid(const Hash128& hash)
{
    Geo::GeoGuid guid;
    // A bitwise copy: the kit's guid carries the same bytes as the engine's hash, with no
    // reordering. GeoGuid must not be larger than Hash128, or this reads past the hash.
    memcpy(static_cast<void*>(&guid), &hash, sizeof(guid));
    return guid;
}

// One light and one description serve all three kinds in turn, so each build must set everything
// its kind needs and not lean on what the previous kind left there.
TEST_F(RealtimeGILightsTest, EachKindTakesItsKitLayoutAnglesAndFlags)
{
    RenderDataHolder holder;
    LightRenderData& light = *holder.data;
    light.color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    light.intensity = 1.0f;
    light.bounceIntensity = 1.0f;
    light.range = 7.5f;
    light.spotAngle = 90.0f;
    // At (1, 2, 3), its forward axis turned to +x (a quarter turn about y).
    Matrix4x4f matrix = Matrix4x4f::Identity();
    // Get takes row, then column. Column 2 becomes (1, 0, 0), the forward axis, and column 0
    // becomes (0, 0, -1), which keeps the matrix a pure rotation. Column 3 holds the position.
    matrix.Get(0, 0) = 0.0f, matrix.Get(2, 0) = -1.0f, matrix.Get(0, 2) = 1.0f, matrix.Get(2, 2) = 0.0f;
    matrix.Get(0, 3) = 1.0f, matrix.Get(1, 3) = 2.0f, matrix.Get(2, 3) = 3.0f;
    light.localToWorld = matrix;

    EnlightenLightDescription description;
    light.type = LightType::Spot;
    ASSERT_TRUE(BuildEnlightenLightDescription(kGuid, light, description));
    EXPECT_EQ(description.type, Enlighten::LightType::Spot);
    const Enlighten::SpotLight& spot = description.spot;
    EXPECT_EQ(spot.m_Head.m_Type, Enlighten::LightType::Spot);
    // The fourth component tells points from directions: 1 after the position, 0 after the
    // direction.
    EXPECT_EQ(std::vector<float>(spot.m_Position, spot.m_Position + 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(std::vector<float>(spot.m_Direction, spot.m_Direction + 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(spot.m_Range, 7.5f);
    EXPECT_EQ(spot.m_SpotAngle, 1.5707964f) << "90 / 360 x 2 x 3.1415927 in float";
    // With a 90 degree spot, tan(pi / 4) is 1, so the cone is 2 atan(0.71875), about 71.4 degrees.
    // The scale applies to the tangent of the half angle, not to the angle itself.
    EXPECT_NEAR(spot.m_ConeAngle, 1.2463987f, 1e-6f) << "2 atan(tan(pi / 4) x 0.71875) (NumPy)";
    EXPECT_EQ(spot.m_Word, 0);
    EXPECT_EQ(spot.m_Tail.m_Flags[0], 0);
    EXPECT_EQ(spot.m_Tail.m_Flags[1], 1);
    EXPECT_EQ(spot.m_Tail.m_Words[0], 0);
    EXPECT_EQ(spot.m_Tail.m_Words[1], 1);
    EXPECT_EQ(spot.m_Tail.m_Guid, KitGuid(kGuid));

    light.type = LightType::Point;
    ASSERT_TRUE(BuildEnlightenLightDescription(kGuid, light, description));
    EXPECT_EQ(description.type, Enlighten::LightType::Point);
    EXPECT_EQ(description.point.m_Head.m_Type, Enlighten::LightType::Point);
    EXPECT_EQ(std::vector<float>(description.point.m_Position, description.point.m_Position + 4), (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(description.point.m_Range, 7.5f);
    EXPECT_EQ(description.point.m_Tail.m_Flags[0], 0);

    light.type = LightType::Directional;
    ASSERT_TRUE(BuildEnlightenLightDescription(kGuid, light, description));
    EXPECT_EQ(description.type, Enlighten::LightType::Directional);
    const Enlighten::DirectionalLight& directional = description.directional;
    EXPECT_EQ(std::vector<float>(directional.m_Direction, directional.m_Direction + 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(directional.m_Word, -1);
    // The first flag is 1 for the directional light only; spot and point carry 0 there.
    EXPECT_EQ(directional.m_Tail.m_Flags[0], 1);
    EXPECT_EQ(directional.m_Tail.m_Flags[1], 1);
    const Enlighten::LightUpdateRecord record = MakeLightUpdateRecord(description);
    // The record points into the description instead of copying it, so the description has to
    // outlive the record and stay unchanged while the record is in use.
    EXPECT_EQ(record.m_Description, static_cast<const void*>(&description.directional));
    EXPECT_EQ(record.m_Guid, KitGuid(kGuid));
    EXPECT_EQ(record.m_Flags[0], 1);
    EXPECT_EQ(record.m_Words[1], 1);
}

TEST_F(RealtimeGILightsTest, TheBouncedColourIsLinearisedPerChannelOrTakenLinear)
{
    RenderDataHolder holder;
    LightRenderData& light = *holder.data;
    // Products colour x intensity x bounce of 0.5, 2 and 1, alpha 0.25 x 2 x 0.5: linearised
    // (NumPy, single precision) but for alpha.
    light.color = ColorRGBA(0.5f, 2.0f, 1.0f, 0.25f);
    light.intensity = 2.0f;
    light.bounceIntensity = 0.5f;
    ColorRGBA colour = GetLightIndirectColor(light);
    // Two curves are at work. 0.5 takes the sRGB one, ((0.5 + 0.055) / 1.055)^2.4 = 0.2140, while
    // 2 takes a plain power, 2^2.2 = 4.5948; the sRGB formula would give about 4.954 there. Values
    // above 1 are not clamped.
    EXPECT_NEAR(colour.r, 0.21404114f, 1e-6f);
    EXPECT_NEAR(colour.g, 4.594794f, 1e-5f);
    EXPECT_EQ(colour.b, 1.0f);
    EXPECT_EQ(colour.a, 0.25f);

    GetGraphicsSettings().SetLightsUseLinearIntensity(true);
    // In linear mode finalColor replaces colour x intensity and only the bounce of 0.5 is applied:
    // 0.3 becomes 0.15. Were the intensity of 2 counted again, it would stay 0.3. Alpha is halved
    // as well.
    light.finalColor = ColorRGBA(0.3f, 0.6f, 1.2f, 0.8f);
    colour = GetLightIndirectColor(light);
    EXPECT_EQ(colour.r, 0.15f);
    EXPECT_EQ(colour.g, 0.3f);
    EXPECT_EQ(colour.b, 0.6f);
    EXPECT_EQ(colour.a, 0.4f);
}

TEST_F(RealtimeGILightsTest, RefusedLightsReachNoKitCallAndAcceptedOnesArriveQueuedOrDirect)
{
    RealtimeGIManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(kit, nullptr);
    RenderDataHolder holder;
    LightRenderData& light = *holder.data;
    light.type = LightType::Point;
    light.color = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    light.range = 4.0f;
    // Discards whatever creating the manager has journalled, so the check after the refusals sees
    // only their effect.
    LightCalls();

    EXPECT_FALSE(AddLightToEnlighten(kGuid, light, nullptr)) << "no update manager";
    light.bounceIntensity = 0.0f;
    EXPECT_FALSE(AddLightToEnlighten(kGuid, light, kit)) << "bounce 0";
    light.bounceIntensity = 1.0f;
    light.type = LightType::Area;
    EXPECT_FALSE(AddLightToEnlighten(kGuid, light, kit)) << "an area light";
    // A light queued by mistake would show up in the journal only once its command has run, so the
    // queue is emptied before checking that nothing arrived.
    kit->Flush();
    EXPECT_EQ(LightCalls(), std::vector<std::string>{});

    // Queued: the command runs on the kit's command thread.
    light.type = LightType::Point;
    ASSERT_TRUE(AddLightToEnlighten(kGuid, light, kit));
    kit->Flush();
    EXPECT_EQ(LightCalls(), std::vector<std::string>{"UpdateLight"});
    ASSERT_EQ(kit->GetWorker()->GetLights().size(), 1u);
    const Enlighten::SolverLight& queued = kit->GetWorker()->GetLights()[0];
    EXPECT_EQ(queued.guid, KitGuid(kGuid));
    EXPECT_EQ(queued.type, Enlighten::LightType::Point);
    EXPECT_NEAR(queued.colour[0], 0.21404114f, 1e-6f);
    EXPECT_EQ(queued.range, 4.0f);

    // Direct: the worker takes it before the call returns.
    kit->GetWorker()->SetUsesCommandQueue(false);
    // A second guid makes this a new light next to the first, hence the count of 2 below.
    const Hash128 other{5, 6};
    light.type = LightType::Spot;
    ASSERT_TRUE(AddLightToEnlighten(other, light, kit));
    // No Flush comes before this check: that is what shows the worker was called directly.
    ASSERT_EQ(kit->GetWorker()->GetLights().size(), 2u);
    EXPECT_EQ(LightCalls(), std::vector<std::string>{"UpdateLight"});
    kit->GetWorker()->SetUsesCommandQueue(true);
}

TEST_F(RealtimeGILightsTest, TheBaseCommandRunsNothingAndEachKindsCommandRunsItsCopy)
{
    RealtimeGIManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    // Execute is called from the test's own thread below, so commands already queued are finished
    // first.
    kit->Flush();
    RenderDataHolder holder;
    holder.data->type = LightType::Directional;
    EnlightenLightDescription description;
    ASSERT_TRUE(BuildEnlightenLightDescription(kGuid, *holder.data, description));
    LightCalls();
    EnlightenLightCommand base;
    // The base command is given a live worker and still must leave no light call behind.
    base.Execute(kit->GetWorker());
    EXPECT_EQ(LightCalls(), std::vector<std::string>{});
    EnlightenDirectionalLightCommand command(description.directional);
    description = EnlightenLightDescription(); // the command keeps its own copy
    command.Execute(kit->GetWorker());
    EXPECT_EQ(LightCalls(), std::vector<std::string>{"UpdateLight"});
    ASSERT_EQ(kit->GetWorker()->GetLights().size(), 1u);
    EXPECT_EQ(kit->GetWorker()->GetLights()[0].type, Enlighten::LightType::Directional);
}

TEST_F(RealtimeGILightsTest, AQueuedLightKeepsItsFalloffTableUntilTheCommandIsGone)
{
    // A table of the light's own samples, which the light drops while its command is queued.
    float samples[kLightFalloffSampleCount];
    for (int i = 0; i < kLightFalloffSampleCount; ++i)
        samples[i] = 0.05f * float(i + 1);
    // The count starts at 1, and the plain assignment below adds nothing: that first reference
    // passes to the light data, so the test doesn't release the table itself.
    LightFalloffTable* table = LightFalloffTable::Create(samples);
    RenderDataHolder holder;
    holder.data->type = LightType::Point;
    holder.data->falloff.table = table;
    EnlightenLightDescription description;
    ASSERT_TRUE(BuildEnlightenLightDescription(kGuid, *holder.data, description));
    // The description holds only a raw pointer to the table's values and no reference, which is
    // why the command is given the table as well.
    EXPECT_EQ(static_cast<const void*>(description.point.m_Falloff), static_cast<const void*>(table->GetData()));
    {
        EnlightenPointLightCommand command(description.point, holder.data->falloff.table);
        EXPECT_EQ(table->GetRefCount(), 2);
        holder.data->ReleaseFalloffTable();
        EXPECT_EQ(table->GetRefCount(), 1) << "the command's";
        // Declared after the command, so it is destroyed before it: the worker is gone by the time
        // the command lets go of the table.
        RealtimeGIManager manager;
        HLRTManager* kit = manager.GetUpdateManager();
        kit->Flush();
        command.Execute(kit->GetWorker());
        ASSERT_EQ(kit->GetWorker()->GetLights().size(), 1u);
        // The light's own samples start at entry 2 of the table, so entry 2 must equal samples[0],
        // 0.05.
        EXPECT_EQ(kit->GetWorker()->GetLights()[0].falloff.m_Values[2], samples[0]) << "read from the table the command kept";
    }
    // The command's was the last reference: the table went with it (ASan would see a leak).
}

// The engine's attenuation, written here from its definition, at the solver's sample distances.
float Attenuation(float x)
{
    // x is the squared distance as a fraction of the range, so callers square first. At x = 0 this
    // is 1, at x = 1 it is 1 / 26.
    const float a = 1.0f / (25.0f * x + 1.0f);
    if (x < 0.64000005f)
        return a;
    if (x > 1.0f)
        return 0.0f;
    // From 0.8 of the range (0.8 squared is 0.64) the curve is faded linearly in x to reach 0 at
    // the range. For x = 0.81, a is 0.0471 and the fade 0.528, giving about 0.0248.
    return a * (1.0f - (x - 0.64000005f) / 0.35999995f);
}

TEST_F(RealtimeGILightsTest, TheManagersFalloffTableIsTheRegistrysOneTableWhichLightsKeep)
{
    LightRegistry* registry = GetLightRegistry();
    ASSERT_NE(registry, nullptr);
    LightFalloffTable* shared = registry->GetDefaultFalloffTable();
    // Others may already hold the shared table, so every count below is relative to this one.
    const int32_t before = shared->GetRefCount();
    std::vector<GameObject*> made;
    {
        InitializeRealtimeGIModule(nullptr);
        RealtimeGIManager& manager = *GetRealtimeGIManager();
        LightFalloffTable* table = *manager.GetLightFalloffTable();
        EXPECT_EQ(table, shared) << "one table";
        EXPECT_EQ(*manager.GetLightFalloffTable(), table) << "never rebuilt";
        EXPECT_EQ(shared->GetRefCount(), before + 1) << "the manager's reference";
        const float* data = table->GetData();
        // From entry 1 on, the distances agree with sqrt((15 - i) / (14 i)): entry 8 gives sqrt(7
        // / 112) = 0.25 and entry 15 gives 0. Entry 0, where that would divide by zero, stands at
        // 1.
        const float distances[16] = {1.0f,       1.0f,       0.68138516f, 0.5345225f,  0.44320264f, 0.37796447f,
                                     0.32732683f, 0.2857143f, 0.25f,       0.2182179f, 0.18898223f, 0.1611646f,
                                     0.13363062f, 0.104828484f, 0.071428575f, 0.0f};
        EXPECT_EQ(data[0], 0.0f);
        EXPECT_EQ(data[1], 0.0f);
        // The largest x here is entry 2's, 13 / 28 = 0.464, so these entries all lie on the
        // unfaded part of the curve. The comparison is exact, so the helper must keep the engine's
        // order of float operations.
        for (int i = 2; i < 15; ++i)
            EXPECT_EQ(data[i], Attenuation(distances[i] * distances[i])) << "entry " << i;
        EXPECT_EQ(data[15], 1.0f);
        // Fixed numbers check the curve apart from the helper: entry 14 is 1 / (1 + 25 / 196) =
        // 196 / 221 = 0.886878.
        EXPECT_NEAR(data[2], 0.0793201f, 1e-6f);
        EXPECT_NEAR(data[14], 0.886878f, 1e-6f);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);

        for (int i = 0; i < 2; ++i)
        {
            GameObject* gameObject = CreateGameObject("GI light", "Transform", "Light", nullptr);
            made.push_back(gameObject);
            // With no samples of its own, a light takes the registry's default table and adds a
            // reference to it.
            gameObject->QueryComponent<Light>()->SetFalloffSamples(nullptr, 0);
            EXPECT_EQ(gameObject->QueryComponent<Light>()->GetLightData().falloff.table, shared);
        }
        EXPECT_EQ(shared->GetRefCount(), before + 1 + 2) << "one reference a light";
        ShutdownRealtimeGIModule();
        // The module was shut down by hand just above, so its callback is taken off the list to
        // keep a later cleanup from running the shutdown again.
        GetEngineCallbacks().cleanupBeforeObjects.Unregister(&ShutdownRealtimeGIModule);
    }
    EXPECT_EQ(shared->GetRefCount(), before + 2) << "the lights keep theirs";
    // The values stay readable through a light after the manager is gone, at the same address.
    EXPECT_EQ(made[0]->QueryComponent<Light>()->GetLightData().GetFalloffTableData(), shared->GetData());
    for (GameObject* gameObject : made)
        DestroyObjectImmediate(gameObject);
    // Destroying both lights returns their two references, which brings the count back to where
    // the test began.
    EXPECT_EQ(shared->GetRefCount(), before);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
