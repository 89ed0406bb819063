// The Light component: its defaults, setters and clamps, copy on write of the shared render
// data, falloff samples, command buffers, cookies, registration while active and enabled, and
// the animatable property table.
#include "Runtime/Rendering/Lighting/Light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/Rendering/Lighting/LightAnimation.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stand-in buffers: slots whose references the lists take and drop through the hooks; the
// snapshot of slot i is slot i + 4.
int s_BufferSlots[8];
// Reference count of each slot, moved only by the hooks below. Slots 0 to 3 serve as the buffers
// given to lights and 4 to 7 as their snapshots, so a buffer that may be snapshotted must come
// from the first half: slot 4 would count at index 8, past the end.
int s_BufferReferences[8];
// The pointer is an address and nothing more. An int lies behind it, so it may be compared and
// passed to the hooks below but never used as a real command buffer.
RenderingCommandBuffer* FakeBuffer(int index) { return reinterpret_cast<RenderingCommandBuffer*>(&s_BufferSlots[index]); }
// The inverse of FakeBuffer: the distance in ints from the start of the array, so FakeBuffer(3)
// gives 3 again. A pointer from anywhere else gives a meaningless index, hence every non-null
// buffer added under these hooks must come from FakeBuffer.
int SlotOf(RenderingCommandBuffer* buffer) { return static_cast<int>(reinterpret_cast<int*>(buffer) - s_BufferSlots); }
// The lambdas capture nothing and so keep their counts in the namespace arrays. The table has
// static storage because the setter is given its address.
constexpr LightCommandBufferHooks kFakeBufferHooks = {
    .retain = [](RenderingCommandBuffer* buffer) { ++s_BufferReferences[SlotOf(buffer)]; },
    .release = [](RenderingCommandBuffer* buffer) { --s_BufferReferences[SlotOf(buffer)]; },
    .snapshot = [](RenderingCommandBuffer* buffer) -> RenderingCommandBuffer* {
        // A snapshot starts with one reference that belongs to whoever asked for it, so a single
        // later release brings its slot back to zero.
        ++s_BufferReferences[SlotOf(buffer) + 4];
        return FakeBuffer(SlotOf(buffer) + 4);
    },
};

// Puts the counting hooks in place before a test makes its first light and destroys the game
// objects a test leaves behind. Tests create lights through MakeLight, so that the clean-up knows
// about them.
class LightTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // The counts are static and outlive a test; without the reset, one test's leftovers would
        // shift the absolute counts the next one expects.
        std::fill(std::begin(s_BufferReferences), std::end(s_BufferReferences), 0);
        m_SavedHooks = GetLightCommandBufferHooks();
        SetLightCommandBufferHooks(&kFakeBufferHooks);
    }
    void TearDown() override
    {
        // The lights go first, while the counting hooks are still installed: their lists may hold
        // slot addresses, and the saved hooks would take those for real command buffers.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        SetLightCommandBufferHooks(m_SavedHooks);
        test::TextureTest::TearDown();
    }

    // Makes a game object with a Transform and a Light; the null pointer ends the list of
    // component names. The reference stays good until TearDown, or until the test destroys the
    // game object itself.
    Light& MakeLight(const char* name = "Light", const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "Light", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<Light>();
    }

    // Game objects TearDown has to destroy. A test that destroys one earlier must take it out of
    // this list, or it would be destroyed twice.
    std::vector<GameObject*> m_Made;
    const LightCommandBufferHooks* m_SavedHooks = nullptr;
};

TEST_F(LightTest, ANewLightIsAWhiteRealtimePointLightInTheRegistry)
{
    ASSERT_NE(GetLightRegistry(), nullptr) << "the light class makes the registry";
    Light& light = MakeLight();
    const LightRenderData& data = light.GetLightData();
    EXPECT_EQ(data.type, LightType::Point);
    EXPECT_EQ(data.color, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(data.intensity, 1.0f);
    EXPECT_EQ(data.range, 10.0f);
    EXPECT_EQ(data.spotAngle, 30.0f);
    EXPECT_EQ(data.shadows.m_Type, 0);
    EXPECT_EQ(data.lightmapping, kLightmapBakeRealtime);
    EXPECT_EQ(data.cullingMask, -1);
    // Derived from half the spot angle: 30 degrees gives 15, whose cotangent is about 3.73205 and
    // whose inverse cosine is about 1.03528.
    EXPECT_NEAR(data.spotCotangent, 3.7320507f, 1e-6f);
    EXPECT_NEAR(data.spotInverseCosine, 1.0352762f, 1e-6f);
    // Half the larger side times the root of intensity / 0.005 - 1. At intensity 1 the root is
    // that of 199, about 14.1067, and half of it is the expected 7.05337, which fits a larger side
    // of 1. The value is kept for a point light too.
    EXPECT_NEAR(data.areaRange, 7.0533681f, 1e-5f);
    EXPECT_EQ(data.ownerID, light.GetInstanceID());
    // Compared by pointer: without samples of its own a light shares the registry's default table
    // instead of holding null.
    EXPECT_EQ(data.falloff.table, GetLightRegistry()->GetDefaultFalloffTable()) << "lights always hold a falloff table";
    EXPECT_TRUE(light.GetRegistryNode().IsLinked());
    // The two handles write "none" differently, 0 for the halo and -1 for the flare.
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_EQ(light.GetFlareHandle(), -1);

    // Registered exactly while enabled on an active game object.
    light.SetEnabled(false);
    EXPECT_FALSE(light.GetRegistryNode().IsLinked());
    // Enabled again first, so that the next check depends on the inactive game object alone.
    light.SetEnabled(true);
    light.GetGameObject().Deactivate(kDeactivateNormal);
    EXPECT_FALSE(light.GetRegistryNode().IsLinked());
    light.GetGameObject().Activate();
    EXPECT_TRUE(light.GetRegistryNode().IsLinked());
}

TEST_F(LightTest, SettersClampAndAreaLightsAreBaked)
{
    Light& light = MakeLight();
    light.SetIntensity(-1.0f);
    EXPECT_EQ(light.GetIntensity(), 0.0f);
    // Every ordered comparison with NaN is false, so a clamp has to be written so that the failed
    // comparison picks the bound. The expected result is the lower bound, 0.
    light.SetIntensity(std::nanf(""));
    EXPECT_EQ(light.GetIntensity(), 0.0f) << "NaN never reaches the record";
    light.SetIntensity(2.5f);
    EXPECT_EQ(light.GetIntensity(), 2.5f);
    // With a white colour the red channel depends on the intensity alone. The intensity was 0 just
    // before, so a final colour that had not been refreshed would still be dark here.
    const float shaded = GammaToLinearSpace(2.5f);
    EXPECT_NEAR(light.GetLightData().finalColor.r, shaded, 1e-5f) << "setters refresh the derived values";

    // The limit of 179 keeps the half angle at 89.5 degrees. At 180 the half angle would be 90,
    // where the cosine is 0 and its inverse has no finite value.
    light.SetSpotAngle(200.0f);
    EXPECT_EQ(light.GetSpotAngle(), 179.0f);
    // The light was realtime until now; changing the type is enough to turn it baked, with no
    // separate call.
    light.SetType(LightType::Area);
    EXPECT_EQ(light.GetLightData().lightmapping, kLightmapBakeBaked);

    // A shadow type change needs no refresh: the derived colour stays as it was.
    light.GetWritableLightData().color = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    // The black colour went straight into the record, past the setter, so the final colour still
    // belongs to white at intensity 2.5. A refresh in SetShadowType would turn it black and fail
    // the last check.
    light.SetShadowType(2);
    EXPECT_EQ(light.GetShadowType(), 2);
    EXPECT_NEAR(light.GetLightData().finalColor.r, shaded, 1e-5f);
}

// 0.004 / 0.005 is 0.8, and less 1 that is -0.2, whose square root is NaN. The range has to be cut
// to 0 before the root can spread into the record.
TEST_F(LightTest, AnAreaLightBelowTheThresholdIntensityReachesNowhere)
{
    Light& light = MakeLight();
    light.SetType(LightType::Area);
    light.SetIntensity(0.004f);
    EXPECT_EQ(light.GetLightData().areaRange, 0.0f);
    EXPECT_FALSE(std::isnan(light.GetLightData().areaRange));
}

// Zero size times an infinite root is NaN in floating point, so the zero size has to win by a rule
// of its own and not by the multiplication.
TEST_F(LightTest, AZeroSizedAreaLightReachesNowhereEvenAtInfiniteIntensity)
{
    Light& light = MakeLight();
    light.SetType(LightType::Area);
    LightRenderData& data = light.GetWritableLightData();
    data.areaSize = Vector2f(0.0f, 0.0f);
    data.intensity = std::numeric_limits<float>::infinity();
    // The fields were written directly, so the derived values change only when Precalc is run by
    // hand.
    data.Precalc();
    EXPECT_EQ(data.areaRange, 0.0f);
    // The larger side is 2, half of it 1. The intensity set next gives 0.025 / 0.005 = 5, less 1
    // is 4, with root 2, so the range is 1 * 2 = 2. The zero side does not matter as long as the
    // other one is larger.
    data.areaSize = Vector2f(0.0f, 2.0f);
    data.intensity = 0.005f * 5.0f;
    data.Precalc();
    EXPECT_FLOAT_EQ(data.areaRange, 2.0f); // half the larger side times the root of 4
}

TEST_F(LightTest, ASharedRecordIsCopiedBeforeAChangeAndTheHolderKeepsTheOldValues)
{
    Light& light = MakeLight();
    // The buffer and the falloff table are attached before the record is shared, so that the later
    // copy has both kinds of reference to account for. Slot 0 now counts one.
    light.AddCommandBuffer(2, FakeBuffer(0), 7);
    // The vector is a temporary that dies at the end of this statement, so the samples must be
    // copied during the call; the check of samples[4] further down reads them long after.
    ASSERT_TRUE(light.SetFalloffSamples(std::vector<float>(13, 0.5f).data(), 13));
    LightRenderData* held = light.AcquireLightData();
    LightFalloffTable* table = held->falloff.table;
    // Other holders may count in here as well, so the checks below compare only with this number:
    // one more after the copy, the same again after the holder lets go.
    const int32_t tableReferences = table->GetRefCount();
    ASSERT_EQ(held->GetRefCount(), 2);

    light.SetColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    const LightRenderData& own = light.GetLightData();
    // The light is the one that moves to a new record. The holder's pointer stays valid and keeps
    // its address.
    ASSERT_NE(&own, held);
    EXPECT_EQ(held->color, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)) << "the holder sees the light as it was";
    EXPECT_EQ(own.color, ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(own.GetRefCount(), 1);
    EXPECT_EQ(own.ownerID, light.GetInstanceID());
    ASSERT_EQ(own.commandBuffers[2].size(), 1u);
    EXPECT_EQ(own.commandBuffers[2][0], FakeBuffer(0));
    EXPECT_EQ(own.commandBufferMasks[2][0], 7);
    // The light keeps its buffer; the holder's list got a snapshot of it with the same mask.
    ASSERT_EQ(held->commandBuffers[2].size(), 1u);
    EXPECT_EQ(held->commandBuffers[2][0], FakeBuffer(4));
    EXPECT_EQ(held->commandBufferMasks[2][0], 7);
    // One reference each: slot 0 for the light's list and slot 4 for the holder's snapshot. A
    // reference left over from the copy would show up as 2.
    EXPECT_EQ(s_BufferReferences[0], 1);
    EXPECT_EQ(s_BufferReferences[4], 1);
    EXPECT_EQ(own.falloff.table, table);
    EXPECT_EQ(own.falloff.samples[4], 0.5f);
    EXPECT_EQ(table->GetRefCount(), tableReferences + 1) << "the copy holds the table too";

    // A setter on an unshared record changes it in place.
    light.SetIntensity(3.0f);
    // With a count of 1 nobody else can see the change, so no copy is made. That is also why the
    // reference taken above is still good.
    EXPECT_EQ(&light.GetLightData(), &own);

    // This was the last reference to the old record, so held must not be read from here on; only
    // the table and the slot counts can still be checked.
    held->Release();
    EXPECT_EQ(table->GetRefCount(), tableReferences);
    EXPECT_EQ(s_BufferReferences[4], 0) << "the holder's last release drops the snapshot";
}

// Unlike a setter, destruction must work on the shared record itself. If it made a copy first, the
// holder would be left with a filled list.
TEST_F(LightTest, PreDestroyEmptiesTheCommandBuffersOfEveryHolder)
{
    Light& light = MakeLight();
    light.AddCommandBuffer(0, FakeBuffer(1), 1);
    LightRenderData* held = light.AcquireLightData();
    // Taken before the destruction, since the light reference cannot be used afterwards.
    GameObject* gameObject = &light.GetGameObject();
    // Removed from the list so that TearDown does not destroy it a second time.
    std::erase(m_Made, gameObject);
    DestroyObjectImmediate(gameObject);
    EXPECT_TRUE(held->commandBuffers[0].empty());
    EXPECT_TRUE(held->commandBufferMasks[0].empty());
    EXPECT_EQ(held->GetRefCount(), 1) << "the light dropped its reference";
    EXPECT_EQ(s_BufferReferences[1], 0);
    held->Release();
}

TEST_F(LightTest, ANullCommandBufferIsRefusedWithAnError)
{
    Light& light = MakeLight();
    // The extra reference makes any write visible: with two holders, a change would move the light
    // to a new record, and the pointer comparison below would fail.
    LightRenderData* held = light.AcquireLightData();
    // Capturing starts after the light has been made, so the one expected record can only come
    // from the call below.
    test::LogCapture log;
    light.AddCommandBuffer(1, nullptr, 0);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "null CommandBuffer passed to Light.AddCommandBuffer");
    EXPECT_EQ(records[0].instanceID, light.GetInstanceID());
    EXPECT_EQ(&light.GetLightData(), held) << "nothing was added, nothing copied";
    EXPECT_TRUE(light.GetLightData().commandBuffers[1].empty());
    held->Release();
}

TEST_F(LightTest, FalloffSamplesAreZeroOrThirteenAndEqualSamplesShareATable)
{
    Light& first = MakeLight("First");
    Light& second = MakeLight("Second");
    // Filled with 1/2, 1/3 and so on to 1/14. All thirteen differ, so a table shifted by one entry
    // cannot pass.
    std::vector<float> samples(13);
    for (int i = 0; i < 13; ++i)
        samples[size_t(i)] = 1.0f / static_cast<float>(i + 2);
    ASSERT_TRUE(first.SetFalloffSamples(samples.data(), 13));
    ASSERT_TRUE(second.SetFalloffSamples(samples.data(), 13));
    const float* data = first.GetLightData().GetFalloffTableData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(first.GetLightData().falloff.table, second.GetLightData().falloff.table);
    // The table has sixteen entries: two zeros, the thirteen samples, and a closing 1. Sample i
    // therefore sits at entry i + 2, the first at 2 and the last at 14.
    EXPECT_EQ(data[0], 0.0f);
    EXPECT_EQ(data[1], 0.0f);
    EXPECT_EQ(data[2], samples[0]);
    EXPECT_EQ(data[14], samples[12]);
    EXPECT_EQ(data[15], 1.0f);

    const LightFalloffTable* before = first.GetLightData().falloff.table;
    // A count other than 0 or 13 is refused as a whole: neither the table nor the stored samples
    // change, although five valid values were passed.
    EXPECT_FALSE(first.SetFalloffSamples(samples.data(), 5));
    EXPECT_EQ(first.GetLightData().falloff.table, before);
    EXPECT_EQ(first.GetLightData().falloff.samples[0], samples[0]);

    // Null with a count of 0 is a valid call and the way back to the default: it returns true,
    // takes the registry's table and clears the stored samples.
    EXPECT_TRUE(first.SetFalloffSamples(nullptr, 0));
    EXPECT_EQ(first.GetLightData().falloff.table, GetLightRegistry()->GetDefaultFalloffTable());
    EXPECT_EQ(first.GetLightData().falloff.samples[0], 0.0f);
}

TEST_F(LightTest, CookiesFollowTheTypeRules)
{
    Light& light = MakeLight();
    Texture2D* flat = MakeTexture2D();
    ASSERT_TRUE(flat->InitTexture(64, 64, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    Texture2D* wide = MakeTexture2D();
    ASSERT_TRUE(wide->InitTexture(256, 128, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));

    // A 2D cookie on a point light is dropped without a word.
    {
        test::LogCapture log;
        // This texture is square and is accepted by the spot light further down, so only the
        // light's type can be the reason it is dropped here.
        light.SetCookie(flat);
        EXPECT_EQ(light.GetCookieID(), 0);
        EXPECT_TRUE(log.Records().empty());
    }
    // A spot cookie must be square.
    light.SetType(LightType::Spot);
    {
        test::LogCapture log;
        // The type is right now and only the 256 by 128 shape is wrong. This refusal does log an
        // error, unlike the one above.
        light.SetCookie(wide);
        EXPECT_EQ(light.GetCookieID(), 0);
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Spotlight cookies must be square (width and height must be equal)");
        EXPECT_EQ(records[0].instanceID, light.GetInstanceID());
    }
    light.SetCookie(flat);
    EXPECT_EQ(light.GetCookieID(), flat->GetInstanceID());
    EXPECT_TRUE(light.GetLightData().HasCookie());
    // The same cookie again does nothing: not even the shared record is copied.
    LightRenderData* held = light.AcquireLightData();
    light.SetCookie(flat);
    // The record is shared at this point, so an unchanged address proves that the call returned
    // before asking for write access.
    EXPECT_EQ(&light.GetLightData(), held);
    held->Release();
}

TEST_F(LightTest, TheRegistryBringsAMovedLightUpToDate)
{
    Light& light = MakeLight("Moved", Vector3f(1.0f, 2.0f, 3.0f));
    LightRegistry& registry = *GetLightRegistry();
    // Handles the lights that are waiting for an update, this new one among them; after that the
    // record holds the transform's position.
    registry.UpdateChangedLights();
    EXPECT_TRUE(registry.IsLightUpToDate(light));
    EXPECT_EQ(light.GetLightData().GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));

    LightRenderData* held = light.AcquireLightData();
    // Moving the transform does not touch the record. It only makes the light out of date, and the
    // new position arrives with EnsureUpToDate.
    light.GetGameObject().QueryTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(registry.IsLightUpToDate(light));
    light.EnsureUpToDate();
    EXPECT_TRUE(registry.IsLightUpToDate(light));
    EXPECT_EQ(light.GetLightData().GetPosition(), Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_EQ(held->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f)) << "the moved light copied the shared record";
    held->Release();

    light.SetEnabled(false);
    EXPECT_FALSE(registry.IsLightUpToDate(light)) << "an unregistered light is never up to date";
}

// ---- The animatable property table, through a stand-in animation module.

struct RecordingAnimation
{
    // What the last registration passed in. The members are static because Register is installed
    // as a plain function pointer and has no object to write to. The binder must not be used once
    // the table has been released.
    static inline const TypeRecord* s_Type = nullptr;
    static inline BoundPropertyKind s_Kind = kBoundPropertyNone;
    static inline PropertyBinder* s_Binder = nullptr;
    static void Register(const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder)
    {
        s_Type = &type;
        s_Kind = kind;
        s_Binder = &binder;
    }
};

class LightAnimationTest : public LightTest
{
protected:
    void SetUp() override
    {
        LightTest::SetUp();
        // Read before the first assertion: if that one ends SetUp early, TearDown still runs and
        // needs the right value to put back.
        m_Previous = GetAnimationInterface();
        ASSERT_EQ(GetLightAnimationTable(), nullptr) << "no animation module, no table";
        m_Interface.RegisterBindingInterface = &RecordingAnimation::Register;
        // The function pointer is filled in and the module installed before the table is
        // registered; without a module there would be no table.
        SetAnimationInterface(&m_Interface);
        RegisterLightAnimationTable();
        ASSERT_NE(GetLightAnimationTable(), nullptr);
    }
    void TearDown() override
    {
        ReleaseLightAnimationTable();
        SetAnimationInterface(m_Previous);
        LightTest::TearDown();
    }

    // Reads a property as an animation would, by path. If binding failed, the binder stays null
    // and -12345 comes back, a number no check expects.
    float Get(Light& light, const char* path)
    {
        BoundProperty bound;
        Bind(light, path, bound);
        return bound.binder != nullptr ? bound.binder->GetFloatValue(bound) : -12345.0f;
    }
    // Writes by path. A failed binding writes nothing, and Bind has already reported it.
    void Set(Light& light, const char* path, float value)
    {
        BoundProperty bound;
        Bind(light, path, bound);
        if (bound.binder != nullptr)
            bound.binder->SetFloatValue(bound, value);
    }
    // Works in two steps: the path becomes a binding that carries its hash, then that binding is
    // resolved against one light. It returns void because the ASSERT macros need that, so callers
    // must look at bound.binder: a failed assertion leaves only this function.
    void Bind(Light& light, const char* path, BoundProperty& bound)
    {
        AnimatablePropertyTable& table = *GetLightAnimationTable();
        GenericBinding binding;
        ASSERT_TRUE(table.GenerateBinding(String(path), false, binding)) << path;
        EXPECT_EQ(binding.attribute, AnimatablePropertyTable::HashPath(path));
        ASSERT_NE(table.BindValue(light, binding, bound), nullptr);
    }

    // Installed by address, so it must stay in place until TearDown has put the previous module
    // back.
    AnimationModuleInterface m_Interface;
    const AnimationModuleInterface* m_Previous = nullptr;
};

TEST_F(LightAnimationTest, TheTableHasFourteenEntriesInOrderUnderTheLightBinding)
{
    EXPECT_EQ(RecordingAnimation::s_Type, &Light::s_TypeRecord);
    // Compared with a literal, so renumbering the enum fails here.
    EXPECT_EQ(RecordingAnimation::s_Kind, 25);
    EXPECT_EQ(RecordingAnimation::s_Binder, GetLightAnimationTable());
    const char* const paths[] = {"m_Color.r",
                                 "m_Color.g",
                                 "m_Color.b",
                                 "m_Color.a",
                                 "m_CookieSize",
                                 "m_DrawHalo",
                                 "m_Intensity",
                                 "m_Range",
                                 "m_Shadows.m_Strength",
                                 "m_Shadows.m_Bias",
                                 "m_Shadows.m_NormalBias",
                                 "m_Shadows.m_NearPlane",
                                 "m_SpotAngle",
                                 "m_ColorTemperature"};
    const AnimatablePropertyTable& table = *GetLightAnimationTable();
    ASSERT_EQ(table.GetPropertyCount(), 14);
    for (int i = 0; i < 14; ++i)
    {
        EXPECT_STREQ(table.GetPath(i), paths[i]);
        // Entry 5 is m_DrawHalo and entry 13 is m_ColorTemperature; the other twelve are floats.
        const bool isBool = i == 5 || i == 13;
        EXPECT_EQ(table.GetKind(i), isBool ? AnimatableValueKind::Bool : AnimatableValueKind::Float) << paths[i];
    }
}

TEST_F(LightAnimationTest, EntriesReadAndWriteThroughTheLight)
{
    Light& light = MakeLight();
    LightRenderData* held = light.AcquireLightData();
    // One channel is written on its own, and the other three must keep the white they had.
    Set(light, "m_Color.g", 0.25f);
    EXPECT_EQ(light.GetColor(), ColorRGBA(1.0f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(held->color.g, 1.0f) << "every setter makes the record unique first";
    held->Release();
    EXPECT_EQ(Get(light, "m_Color.g"), 0.25f);

    Set(light, "m_Range", -5.0f);
    EXPECT_EQ(light.GetRange(), 0.0f);
    Set(light, "m_Range", 4.0f);
    EXPECT_EQ(Get(light, "m_Range"), 4.0f);
    light.SetType(LightType::Area);
    // Reading and writing differ for an area light: a read gives the derived area range, while the
    // write below still goes to the plain range.
    EXPECT_NEAR(Get(light, "m_Range"), light.GetLightData().areaRange, 1e-6f) << "an area light answers its area range";
    Set(light, "m_Range", 6.0f);
    EXPECT_EQ(light.GetRange(), 6.0f);

    // A float becomes a bool by its size, not by its sign or by being exactly zero: 0.0005 counts
    // as off and -0.5 as on. Reading back gives 1, not the number written.
    Set(light, "m_DrawHalo", 0.0005f);
    EXPECT_FALSE(light.GetLightData().drawHalo);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    Set(light, "m_DrawHalo", -0.5f);
    EXPECT_TRUE(light.GetLightData().drawHalo);
    EXPECT_EQ(Get(light, "m_DrawHalo"), 1.0f);
    EXPECT_NE(light.GetHaloHandle(), 0) << "the halo list holds the light's halo";
    Set(light, "m_DrawHalo", 0.0005f);
    EXPECT_EQ(light.GetHaloHandle(), 0) << "and gives it back";

    Set(light, "m_Intensity", -2.0f);
    EXPECT_EQ(light.GetIntensity(), 0.0f);
    Set(light, "m_Shadows.m_Bias", 0.5f);
    EXPECT_EQ(light.GetLightData().shadows.m_Bias, 0.5f);
    Set(light, "m_SpotAngle", 500.0f);
    EXPECT_EQ(light.GetSpotAngle(), 179.0f) << "the spot angle goes through the consistency check";

    // Read as a Bool entry, so the answer is 1 and not a temperature. The write of 0 below does
    // reach the float field itself.
    EXPECT_EQ(Get(light, "m_ColorTemperature"), 1.0f);
    Set(light, "m_ColorTemperature", 0.0f);
    EXPECT_EQ(light.GetLightData().colorTemperature, 0.0f);
    EXPECT_EQ(Get(light, "m_ColorTemperature"), 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
