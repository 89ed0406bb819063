// The lights module: which new particles carry a light (both distributions, across spawns, the
// same seed twice), the stored form with its limits, the animated rows and the reset keeping the
// prefab; the records a step makes (position, look direction, range by size, intensity by
// alpha, colour) against values worked out by hand; the pool across steps (reuse, a prefab
// change, a record a camera still holds) and the hand-over to a camera's light culling (the
// first maxLights only, none for maxLights 0 or a directional prefab).
#include "Modules/ParticleSystem/Appearance/LightsModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LightCulling.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleTestSupport.h"
#include "Modules/ParticleSystem/Tests/Support/ParticleTestScene.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Follows a particle light from the choice of particles to a camera's list of visible lights. A
// spawn sets light bits in the store, a step turns lit particles into reference-counted records
// taken from a pool, and light culling adds its own reference to the records it takes. Most checks
// therefore read the used and free lists together with reference counts: 1 means only the pool
// holds a record, 2 that a camera list does too. UpdateTemplate has to run before UpdateLights,
// and a culling result has to be gone before a step can reuse its records. The first tests drive
// the module alone, and the last ones run whole systems through scene frames and culling jobs.
std::vector<bool> LightBits(const ParticleStore& store)
{
    std::vector<bool> bits;
    for (size_t i = 0; i < store.GetCount(); ++i)
        bits.push_back(store.GetLightBit(i));
    return bits;
}

// Spawns counts particles one batch after another, each batch selected as it comes.
std::vector<bool> Spawn(LightsModule& module, ParticleStore& store, const std::vector<size_t>& batches)
{
    // The running count is also the index of the first particle of the next batch.
    size_t count = 0;
    for (size_t batch : batches)
    {
        // The store has to grow first, because the selection writes the light bits of the new
        // slots from count on.
        store.Resize(count + batch);
        module.SelectNewParticles(store, count, batch);
        count += batch;
    }
    return LightBits(store);
}

// The even distribution adds the ratio for each particle and lights one when the sum reaches 1,
// keeping the rest. With 0.3 the sums run 0.3, 0.6, 0.9, 1.2: the fourth is lit and 0.2 stays,
// which two more particles raise to 0.8.
TEST(LightsModuleSelection, TheDistributionRows)
{
    struct Row
    {
        const char* name;
        float ratio;
        bool random;
        // The split into spawns is part of the row: the accumulator has to carry over from one
        // batch to the next.
        std::vector<size_t> batches;
        std::vector<bool> expected;
        float accumulator;
    };
    const Row rows[] = {
        {"random, ratio 0", 0.0f, true, {3, 2}, {false, false, false, false, false}, 0.0f},
        {"random, ratio 1", 1.0f, true, {3, 2}, {true, true, true, true, true}, 0.0f},
        {"even, ratio 0", 0.0f, false, {3}, {false, false, false}, 0.0f},
        {"even, ratio 1", 1.0f, false, {2, 2}, {true, true, true, true}, 0.0f},
        {"even, ratio 0.3, the fourth lit", 0.3f, false, {2, 2}, {false, false, false, true}, 0.2f},
        {"even, ratio 0.3 over spawns of two", 0.3f, false, {2, 2, 2}, {false, false, false, true, false, false}, 0.8f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::ModuleTestSystem fixture;
        ParticleStore& store = fixture.Store();
        store.Reserve(32);
        // The light bits must exist in the store before a selection can write them.
        store.EnableLights();
        LightsModule& module = fixture.Modules().lights;
        module.ResetRandom(77u);
        module.ratio = row.ratio;
        module.randomDistribution = row.random;
        EXPECT_EQ(Spawn(module, store, row.batches), row.expected);
        // The remainder comes from repeated float additions, so it is compared with a tolerance.
        EXPECT_NEAR(module.GetRatioAccumulator(), row.accumulator, 1e-5f);
    }
}

// Three runs from the same seed have to agree; the third first spends four particles at ratio 0,
// which must not use up any random numbers.
TEST(LightsModuleSelection, RatioZeroDrawsNothingAndTheSameSeedLightsTheSameParticles)
{
    std::vector<bool> runs[3];
    for (int run = 0; run < 3; ++run)
    {
        test::ModuleTestSystem fixture;
        ParticleStore& store = fixture.Store();
        store.Reserve(64);
        store.EnableLights();
        LightsModule& module = fixture.Modules().lights;
        module.ResetRandom(1234u);
        if (run == 2)
        {
            // Four particles at ratio 0 first: the draws that follow are those of a fresh seed.
            module.ratio = 0.0f;
            Spawn(module, store, {4});
            // Back to an empty store, so that the third run's bits line up with those of the other
            // two from index 0.
            store.Resize(0);
        }
        module.ratio = 0.4f;
        runs[run] = Spawn(module, store, {10, 7, 13});
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
    size_t lit = 0;
    for (bool bit : runs[0])
        lit += bit ? 1 : 0;
    // Some lit and some not; otherwise equal runs would say nothing about the draws.
    EXPECT_GT(lit, 0u);
    EXPECT_LT(lit, runs[0].size());
    // Against the draws themselves: lit where the ratio reaches the draw.
    XorshiftRandom random(1234u);
    // Replays the generator outside the module, one word for each particle in spawn order. The
    // batches of 10, 7 and 13 leave no trace in the sequence.
    for (size_t i = 0; i < runs[0].size(); ++i)
    {
        const uint32_t word = random.Get();
        // Only the low 23 bits of the word count. If they are all 0 then u is 0 and the particle
        // is lit, since the comparison below includes equality.
        const float u = static_cast<float>(word & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u);
        EXPECT_EQ(runs[0][i], 0.4f >= u) << i;
    }
}

// Reads, animates and resets one and the same module in turn, so the order of the three parts
// matters: the reset starts from what the first two left behind.
TEST(LightsModuleSettings, StoredFormAnimatedRowsAndTheReset)
{
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    // A ratio of 1.5 and a limit of -3 are out of range; they have to come back as 1 and 0.
    test::LightsFieldBytes(bytes, 1.5f, -3);
    LightsModule module(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    EXPECT_TRUE(module.enabled);
    EXPECT_EQ(module.ratio, 1.0f);
    EXPECT_EQ(module.maxLights, 0);
    EXPECT_EQ(test::WriteValueBytes(module).size(), bytes.Size());

    struct Row
    {
        int32_t index;
        float value;
        float readBack;
    };
    // The ratio (1) and the curve values (6 and 9) are held at 0 from below. The switches take a
    // magnitude above 0.001 as on, so 0.0005 and 0.001 read 0 while -0.002 reads 1.
    const Row rows[] = {{1, -0.2f, 0.0f}, {1, 0.7f, 0.7f}, {3, 0.0005f, 0.0f}, {4, -0.002f, 1.0f}, {6, -2.0f, 0.0f},
                        {7, 3.0f, 3.0f},  {9, -1.0f, 0.0f}, {10, 5.0f, 0.0f}, {0, 0.001f, 0.0f}};
    for (const Row& row : rows)
    {
        module.SetAnimatedProperty(row.index, row.value);
        EXPECT_EQ(module.GetAnimatedProperty(row.index), row.readBack) << row.index << " " << row.value;
    }
    // Row 3 wrote 0.0005, which ties the index to this member as well as to the path checked
    // below.
    EXPECT_FALSE(module.color);
    EXPECT_STREQ(LightsModule::kAnimatedProperties[3].path, "LightsModule.useParticleColor");
    EXPECT_STREQ(LightsModule::kAnimatedProperties[4].path, "LightsModule.sizeAffectsRange");
    EXPECT_STREQ(LightsModule::kAnimatedProperties[5].path, "LightsModule.alphaAffectsIntensity");

    // The ID need not belong to a live light; only its survival through Reset is looked at.
    module.light = PPtr<Light>::FromInstanceID(4242);
    module.maxLights = 3;
    module.randomDistribution = false;
    module.range = false;
    module.intensity = false;
    // Both curves leave the scalar state and the value 1, so the check after the reset covers
    // state and value.
    module.rangeCurve.Reset(kMinMaxCurveScalarRange, 4.0f);
    module.intensityCurve.Reset(kMinMaxCurveScalarRange, 5.0f);
    module.Reset();
    EXPECT_EQ(module.light.GetInstanceID(), 4242) << "the reset keeps the prefab";
    EXPECT_FALSE(module.enabled);
    EXPECT_EQ(module.maxLights, 20);
    EXPECT_EQ(module.ratio, 0.0f);
    EXPECT_TRUE(module.randomDistribution);
    EXPECT_TRUE(module.color);
    EXPECT_TRUE(module.range);
    EXPECT_TRUE(module.intensity);
    for (const MinMaxCurve* curve : {&module.rangeCurve, &module.intensityCurve})
    {
        EXPECT_EQ(curve->GetState(), kMinMaxCurveScalar);
        EXPECT_EQ(curve->scalar, 1.0f);
    }
}

// NaN curve scalars, stored (a damaged file) or animated, take 0 like the negative ones.
TEST(LightsModuleSettings, NaNCurveScalarsTakeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    test::HandWrittenBytes bytes;
    bytes.UInt8(1).Align();
    // In stored order the ratio, the light reference and four switches of one byte, which together
    // fill four bytes; the two curves and the light limit follow.
    bytes.Float(0.5f).Reference(0, 0).UInt8(1).UInt8(1).UInt8(1).UInt8(1);
    test::ScalarCurveBytes(bytes, 0, nan, nan);
    test::ScalarCurveBytes(bytes, 0, nan, -2.0f);
    bytes.Int32(4);
    LightsModule module(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(bytes.ToArray(), module));
    for (const float read :
         {module.rangeCurve.scalar, module.rangeCurve.minScalar, module.intensityCurve.scalar, module.intensityCurve.minScalar})
        EXPECT_EQ(read, 0.0f);
    // The limit is stored last, so reading 4 also shows that the curves before it took up the
    // expected number of bytes.
    EXPECT_EQ(module.maxLights, 4);

    // Rows 6 and 9 are the scalars of the range and the intensity.
    for (const int32_t index : {6, 9})
    {
        // Writes a plain 2 first. Without it a 0 left over from the read above would pass even if
        // the NaN had been ignored.
        module.SetAnimatedProperty(index, 2.0f);
        module.SetAnimatedProperty(index, nan);
        EXPECT_EQ(module.GetAnimatedProperty(index), 0.0f) << index;
    }
}

// A system whose particles are all lit, a prefab light, and the step that makes the records.
class LightsModuleRecordTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The pool's records are given back before the prefab objects they were made from are
        // destroyed.
        fixture.Modules().lights.ReleaseLights();
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
    }

    // The object is noted in m_Made and destroyed in TearDown, so the returned reference stays
    // good to the end of the test body, also when a test makes several lights.
    Light& MakeLight(LightType type, float range, float intensity, const ColorRGBA& colour)
    {
        GameObject* gameObject = CreateGameObject("Prefab", "Transform", "Light", nullptr);
        m_Made.push_back(gameObject);
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetRange(range);
        light.SetIntensity(intensity);
        light.SetColor(colour);
        return light;
    }

    // n particles, all lit, at rest at x = i, age 50 of a 2 s life, colour (255, 128, 0, 64).
    void MakeParticles(size_t n)
    {
        // Can be called again within a test: the columns named here get their starting values
        // back, while others, such as the velocities, are not written.
        fixture.Resize(n);
        ParticleStore& store = fixture.Store();
        store.EnableLights();
        for (size_t i = 0; i < n; ++i)
        {
            store.Floats(kParticlePositionX)[i] = static_cast<float>(i);
            store.Floats(kParticlePositionY)[i] = 0.0f;
            store.Floats(kParticlePositionZ)[i] = 10.0f;
            store.Floats(kParticleAgePercent)[i] = 50.0f;
            // The inverse of the 2 s lifetime.
            store.Floats(kParticleInvStartLifetime)[i] = 0.5f;
            store.Floats(kParticleStartSizeX)[i] = 2.0f;
            // The lowest byte is red: FF, 80, 00, 40 are 255, 128, 0 and 64.
            store.Words(kParticleColor)[i] = 0x400080FFu;
            store.Words(kParticleRandomSeed)[i] = static_cast<uint32_t>(i * 7u + 1u);
            store.SetLightBit(i, true);
        }
        // Identity and unit scale, so that particle positions are world positions and sizes pass
        // through unscaled unless a test changes this.
        fixture.State().localToWorld = Matrix4x4f::Identity();
        fixture.State().emitterScale = Vector3f(1.0f, 1.0f, 1.0f);
    }

    // The frame's part for the lights in small. Without a renderer the sizes follow the billboard
    // rule, as the test of the render modes shows.
    void Step(const ParticleSystemRenderer* renderer = nullptr)
    {
        LightsModule& module = fixture.Modules().lights;
        // Takes up the current prefab; a test that assigns module.light sees the change from its
        // next Step on.
        module.UpdateTemplate();
        ParticleSystemUpdateData data(fixture.System(), renderer);
        // Starts at particle 0 and takes both colour modules, which tint the particle colour when
        // they are enabled.
        module.UpdateLights(data, fixture.Store(), 0, ParticleStepLengths::Splat(0.02f), fixture.Modules().color,
                            fixture.Modules().colorBySpeed);
    }

    test::ModuleTestSystem fixture;
    std::vector<GameObject*> m_Made;
};

// Each expected number is a product of the prefab's value, the curve's scalar and what the
// particle contributes, so that a factor left out shows.
TEST_F(LightsModuleRecordTest, PointRecordsFollowPositionSizeAlphaAndColour)
{
    Light& prefab = MakeLight(LightType::Point, 3.0f, 2.0f, ColorRGBA(0.5f, 0.5f, 1.0f, 1.0f));
    MakeParticles(3);
    LightsModule& module = fixture.Modules().lights;
    module.enabled = true;
    module.light = PPtr<Light>(&prefab);
    module.rangeCurve.Reset(kMinMaxCurveScalar, 0.5f);
    module.intensityCurve.Reset(kMinMaxCurveScalar, 1.5f);
    // Unequal axes with the product 8, whose cube root 2 is the factor for the range; an average
    // or a maximum of the axes would give another number.
    fixture.State().emitterScale = Vector3f(2.0f, 4.0f, 1.0f);
    Step();
    ASSERT_EQ(module.GetUsedLights().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const LightRenderData& record = *module.GetUsedLights()[i];
        EXPECT_EQ(record.type, LightType::Point);
        EXPECT_EQ(record.GetPosition(), Vector3f(static_cast<float>(i), 0.0f, 10.0f));
        // 3 x size 2 x cbrt(8) x 0.5.
        EXPECT_FLOAT_EQ(record.range, 6.0f);
        // 1.5 x 2 x 64 / 255.
        EXPECT_FLOAT_EQ(record.intensity, 3.0f * 64.0f / 255.0f);
        EXPECT_FLOAT_EQ(record.color.r, 1.0f);
        EXPECT_FLOAT_EQ(record.color.g, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(record.color.b, 0.0f);
        // One reference, the pool's own; no camera has looked yet.
        EXPECT_EQ(record.GetRefCount(), 1);
        // The copy carries an owner of its own and cannot be mistaken for the prefab's light.
        EXPECT_NE(record.ownerID, prefab.GetLightData().ownerID);
    }
    // Colour off, alpha still driving the intensity; the size off.
    module.color = false;
    module.range = false;
    Step();
    const LightRenderData& record = *module.GetUsedLights()[0];
    EXPECT_FLOAT_EQ(record.color.b, 1.0f) << "the prefab's colour";
    EXPECT_FLOAT_EQ(record.intensity, 3.0f * 64.0f / 255.0f);
    // The switch takes out the particle's size 2 only; the emitter scale still counts, so half of
    // the earlier 6 is left.
    EXPECT_FLOAT_EQ(record.range, 3.0f * 2.0f * 0.5f);
}

// The colour over lifetime and then the colour by speed tint the particle's colour before the
// light takes it, its alpha driving the intensity.
TEST_F(LightsModuleRecordTest, TheColourModulesTintTheLightsColourAndIntensity)
{
    Light& prefab = MakeLight(LightType::Point, 3.0f, 2.0f, ColorRGBA(0.5f, 0.5f, 1.0f, 1.0f));
    MakeParticles(2);
    LightsModule& module = fixture.Modules().lights;
    module.enabled = true;
    module.light = PPtr<Light>(&prefab);
    ParticleSystemModules& modules = fixture.Modules();
    modules.color.enabled = true;
    modules.color.gradient.Reset(kMinMaxGradientFixedColor);
    // Takes out the red and keeps the rest, so the red of 255 must end as 0 while the alpha of 64
    // is unchanged.
    modules.color.gradient.maxColor = ColorRGBA(0.0f, 1.0f, 1.0f, 1.0f);
    Step();
    // (255, 128, 0, 64) times (0, 1, 1, 1).
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->color.r, 0.0f);
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->color.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->intensity, 2.0f * 64.0f / 255.0f);
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.gradient.Reset(kMinMaxGradientFixedColor);
    // White with half alpha: the colour keeps what the first module made of it, and only the
    // intensity drops.
    modules.colorBySpeed.gradient.maxColor = ColorRGBA(1.0f, 1.0f, 1.0f, 0.5f);
    Step();
    // Then half the alpha: 32.
    for (const LightRenderData* record : module.GetUsedLights())
    {
        EXPECT_FLOAT_EQ(record->color.r, 0.0f);
        EXPECT_FLOAT_EQ(record->color.g, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(record->color.a, 32.0f / 255.0f);
        EXPECT_FLOAT_EQ(record->intensity, 2.0f * 32.0f / 255.0f);
    }
    // Without the colour switch the prefab's colour, the alpha still the intensity's.
    module.color = false;
    Step();
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->color.b, 1.0f);
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->intensity, 2.0f * 32.0f / 255.0f);
}

// Uses a spot because its direction matters. Particle 0 has no velocity and is expected to look
// along +x; particle 1 moves along +y and looks that way.
TEST_F(LightsModuleRecordTest, OrientedRecordsLookAlongTheVelocityAndSizesFollowTheRenderMode)
{
    Light& prefab = MakeLight(LightType::Spot, 1.0f, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    MakeParticles(2);
    ParticleStore& store = fixture.Store();
    store.Floats(kParticleVelocityY)[1] = 3.0f;
    // Gives the particles separate y and z sizes, which have to exist before they are written
    // below.
    store.Enable3DSize();
    for (size_t i = 0; i < 2; ++i)
    {
        // 2, 8 and 1 tell the two rules apart: the square root of 16 is 4, its cube root about
        // 2.52.
        store.Floats(kParticleStartSizeX)[i] = 2.0f;
        store.Floats(kParticleStartSizeY)[i] = 8.0f;
        store.Floats(kParticleStartSizeZ)[i] = 1.0f;
    }
    LightsModule& module = fixture.Modules().lights;
    module.enabled = true;
    module.light = PPtr<Light>(&prefab);
    Step();
    ASSERT_EQ(module.GetUsedLights().size(), 2u);
    const auto expectForward = [](const LightRenderData& record, const Vector3f& expected) {
        const Vector3f forward = record.GetForward();
        EXPECT_NEAR(forward.x, expected.x, 1e-5f);
        EXPECT_NEAR(forward.y, expected.y, 1e-5f);
        EXPECT_NEAR(forward.z, expected.z, 1e-5f);
    };
    expectForward(*module.GetUsedLights()[0], Vector3f(1.0f, 0.0f, 0.0f));
    expectForward(*module.GetUsedLights()[1], Vector3f(0.0f, 1.0f, 0.0f));
    // Billboards: the square root of x and y; mesh particles the cube root of all three.
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->range, 4.0f);
    // Made by hand and deleted below; it only has to live through the one Step that receives it.
    ParticleSystemRenderer* renderer = test::ProduceForTest<ParticleSystemRenderer>();
    renderer->SetRenderMode(kParticleSystemRenderMesh);
    Step(renderer);
    EXPECT_FLOAT_EQ(module.GetUsedLights()[0]->range, std::cbrt(16.0f));
    Object::Delete(renderer);
    // The two matrices have to be inverse to each other. One diagonal and one translation element
    // are checked, on the record that is both turned and moved away from the origin.
    const Matrix4x4f product = module.GetUsedLights()[1]->localToWorld * module.GetUsedLights()[1]->worldToLocal;
    EXPECT_NEAR(product.Get(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(product.Get(1, 3), 0.0f, 1e-5f);
}

// Random lit particles under every switch combination, point, spot and directional prefabs,
// billboards and mesh particles, local and world systems with a turned and scaled emitter.
TEST_F(LightsModuleRecordTest, RecordsFollowTheModel)
{
    // Runs through all the cases without being seeded again, so an added draw changes the cases
    // that come after it.
    std::mt19937 random(3430u);
    const auto draw = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    std::string input;
    std::vector<float> engine;
    constexpr size_t kParticles = 24;
    int caseIndex = 0;
    // Three types, eight switch settings and four layouts make 96 cases; with 24 particles each
    // that is 2304 records.
    for (LightType type : {LightType::Point, LightType::Spot, LightType::Directional})
        for (int switches = 0; switches < 8; ++switches)
            for (int layout = 0; layout < 4; ++layout)
            {
                // Bit 0 of the layout picks mesh or billboard, bit 1 world or local simulation.
                const bool mesh = (layout & 1) != 0;
                const bool world = (layout & 2) != 0;
                // Every third case, while the layout repeats every four, so the size scale meets
                // all four layouts.
                const bool scaled = caseIndex % 3 == 0;
                ++caseIndex;
                // A system for each case, so that size scale columns enabled in one do not linger
                // in the next. The prefabs go to the test's own list and live until TearDown.
                test::ModuleTestSystem system;
                Light& prefab = MakeLight(type, draw(0.5f, 4.0f), draw(0.2f, 3.0f), ColorRGBA(0.3f, 0.6f, 0.9f, 1.0f));
                LightsModule& module = system.Modules().lights;
                module.enabled = true;
                module.light = PPtr<Light>(&prefab);
                // Bit 0 is the colour, bit 1 the range and bit 2 the intensity, so the eight
                // values cover all combinations.
                module.color = (switches & 1) != 0;
                module.range = (switches & 2) != 0;
                module.intensity = (switches & 4) != 0;
                // The counter has already moved on here, so the first case, number 0, sees 1 and
                // takes a scaled curve.
                const test::CurveCase rangeCase = test::RandomCurveCase(random, caseIndex % 2 == 0 ? kMinMaxCurveScalarRange : kMinMaxCurveScaledCurve,
                                                                        0.2f, 2.0f, 3);
                const test::CurveCase intensityCase = test::RandomCurveCase(random, kMinMaxCurveScalarRange, 0.1f, 1.5f, 3);
                test::ApplyCurveCase(rangeCase, module.rangeCurve);
                test::ApplyCurveCase(intensityCase, module.intensityCurve);
                system.Settings().moveWithTransform = world ? kParticleSimulationWorld : kParticleSimulationLocal;
                Matrix4x4f localToWorld;
                const float angle = draw(-1.5f, 1.5f);
                // A unit quaternion for a turn about y, built from the half angle. The matrix has
                // no scale of its own; that goes separately into emitterScale.
                localToWorld.SetTRS(Vector3f(draw(-3.0f, 3.0f), draw(-3.0f, 3.0f), draw(-3.0f, 3.0f)),
                                    Quaternionf(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)), Vector3f(1.0f, 1.0f, 1.0f));
                system.State().localToWorld = localToWorld;
                system.State().emitterScale = Vector3f(draw(0.5f, 2.0f), draw(0.5f, 2.0f), draw(0.5f, 2.0f));
                system.Resize(kParticles);
                ParticleStore& store = system.Store();
                store.EnableLights();
                store.Enable3DSize();
                if (scaled)
                    store.EnableSizeScale();
                ParticleSystemRenderer* renderer = test::ProduceForTest<ParticleSystemRenderer>();
                renderer->SetRenderMode(mesh ? kParticleSystemRenderMesh : kParticleSystemRenderBillboard);
                const Matrix4x4f& m = localToWorld;
                // The range and intensity are read back from the light, so the model works with
                // what the setters stored and not with what was drawn.
                input += "case " + std::to_string(kParticles) + " " + std::to_string(static_cast<int>(type)) + " " +
                         test::FloatText(prefab.GetLightData().range) + " " + test::FloatText(prefab.GetLightData().intensity);
                const ColorRGBA& tint = prefab.GetLightData().color;
                for (float channel : {tint.r, tint.g, tint.b, tint.a})
                    input += " " + test::FloatText(channel);
                for (int flag : {module.color ? 1 : 0, module.range ? 1 : 0, module.intensity ? 1 : 0, mesh ? 1 : 0, 1, scaled ? 1 : 0, world ? 1 : 0})
                    input += " " + std::to_string(flag);
                input += "\nmatrix";
                for (int k = 0; k < 16; ++k)
                    input += " " + test::FloatText(m.GetPtr()[k]);
                const Vector3f& es = system.State().emitterScale;
                input += "\nscale " + test::FloatText(es.x) + " " + test::FloatText(es.y) + " " + test::FloatText(es.z) + "\n";
                input += "curve range " + test::CurveCaseText(rangeCase) + "\ncurve intensity " + test::CurveCaseText(intensityCase) + "\n";
                // The model reads the values in this order. Entries 3 to 5 are the velocity and 6
                // to 8 the velocity the modules add.
                const ParticleArrayId columns[] = {kParticlePositionX,  kParticlePositionY,  kParticlePositionZ, kParticleVelocityX,
                                                   kParticleVelocityY,  kParticleVelocityZ,  kParticleModuleVelocityX,
                                                   kParticleModuleVelocityY, kParticleModuleVelocityZ};
                const ParticleArrayId sizes[] = {kParticleStartSizeX, kParticleStartSizeY, kParticleStartSizeZ,
                                                 kParticleSizeScaleX, kParticleSizeScaleY, kParticleSizeScaleZ};
                for (size_t i = 0; i < kParticles; ++i)
                {
                    store.SetLightBit(i, true);
                    const uint32_t seed = static_cast<uint32_t>(random());
                    store.Words(kParticleRandomSeed)[i] = seed;
                    store.Floats(kParticleAgePercent)[i] = draw(0.0f, 99.0f);
                    store.Floats(kParticleInvStartLifetime)[i] = draw(0.2f, 2.0f);
                    input += "p " + std::to_string(seed) + " " + test::FloatText(store.Floats(kParticleAgePercent)[i]) + " " +
                             test::FloatText(store.Floats(kParticleInvStartLifetime)[i]);
                    for (size_t c = 0; c < std::size(columns); ++c)
                    {
                        // Every fourth particle at rest; of the others, every fourth moves
                        // straight up or down, where the look rotation takes its second up.
                        const bool still = i % 4 == 3 && c >= 3;
                        // Entry 4 is the y velocity. It alone stays drawn, and the module velocity
                        // is 0, so the sum of both is exactly vertical.
                        const bool vertical = i % 4 == 2 && c >= 3 && c != 4;
                        store.Floats(columns[c])[i] = still || vertical ? 0.0f : draw(-4.0f, 4.0f);
                        input += " " + test::FloatText(store.Floats(columns[c])[i]);
                    }
                    uint8_t bytes[4];
                    for (uint8_t& byte : bytes)
                        byte = static_cast<uint8_t>(random() & 0xFFu);
                    // Copied as bytes, so the first byte in memory is the first channel written to
                    // the text, whatever the byte order of the machine.
                    std::memcpy(&store.Words(kParticleColor)[i], bytes, 4);
                    for (uint8_t byte : bytes)
                        input += " " + std::to_string(byte);
                    for (ParticleArrayId id : sizes)
                    {
                        // Without the size scale the store has no such columns to write. The text
                        // still gets a 0 for each, which keeps the number of values in a line the
                        // same.
                        const bool present = scaled || id == kParticleStartSizeX || id == kParticleStartSizeY || id == kParticleStartSizeZ;
                        if (present)
                            store.Floats(id)[i] = draw(0.2f, 3.0f);
                        input += " " + test::FloatText(present ? store.Floats(id)[i] : 0.0f);
                    }
                    input += "\n";
                }
                input += "end\n";
                module.UpdateTemplate();
                ParticleSystemUpdateData data(system.System(), renderer);
                module.UpdateLights(data, store, 0, ParticleStepLengths::Splat(0.02f), data.modules->color, data.modules->colorBySpeed);
                // Does not stop the test; the comparison of the two list sizes at the end does.
                EXPECT_EQ(module.GetUsedLights().size(), kParticles);
                for (const LightRenderData* record : module.GetUsedLights())
                {
                    const Vector3f position = record->GetPosition();
                    // Points have no direction to compare. Zeros take the place of forward and up,
                    // so that a record is 15 values for all three types.
                    const Vector3f forward = type == LightType::Point ? Vector3f(0.0f, 0.0f, 0.0f) : record->GetForward();
                    const Matrix4x4f& turn = record->localToWorld;
                    const Vector3f up = type == LightType::Point ? Vector3f(0.0f, 0.0f, 0.0f) : Vector3f(turn.Get(0, 1), turn.Get(1, 1), turn.Get(2, 1));
                    for (float value : {position.x, position.y, position.z, forward.x, forward.y, forward.z, up.x, up.y, up.z, record->range,
                                        record->intensity, record->color.r, record->color.g, record->color.b, record->color.a})
                        engine.push_back(value);
                }
                // The records go back while the system and the prefab are still there.
                module.ReleaseLights();
                Object::Delete(renderer);
            }
    const std::vector<float> model = test::RunModelFloats("LightsModuleReference.py", "records", input);
    ASSERT_EQ(model.size(), engine.size());
    int failures = 0;
    // Stops after ten failures. The negated comparison makes a NaN fail, and the tolerance is
    // relative for values above 1.
    for (size_t i = 0; i < model.size() && failures < 10; ++i)
        if (!(std::fabs(engine[i] - model[i]) <= 1e-5f * std::max(1.0f, std::fabs(model[i]))))
        {
            ++failures;
            ADD_FAILURE() << "record " << i / 15 << " value " << i % 15 << ": " << engine[i] << " against " << model[i];
        }
}

// A camera at the origin looking along +z, as the light culling sees it.
struct CullFixture
{
    // The object holds pointers to its own members (job to parameters and shadow, shadow to
    // parameters), so a copy would still point into the original. It is used in place.
    CullFixture()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        Matrix4x4f flip;
        // The projection looks along -z. Mirroring z first turns the view to +z, the side on which
        // the particles lie.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        shadow.worldToClip = projection * flip;
        shadow.cullingMask = ~0u;
        shadow.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
        // The planes come from the matrix, but these distances are kept beside it and must repeat
        // the 0.3 and 100 given to the projection.
        shadow.nearClip = shadow.projectionNear = 0.3f;
        shadow.farClip = 100.0f;
        Plane planes[6];
        ExtractFrustumPlanes(shadow.worldToClip, planes);
        parameters.Init(LodCameraParameters(), ~0u, planes, 6);
        shadow.cullParameters = &parameters;
        job.parameters = &parameters;
        job.shadowCullData = &shadow;
        job.context.cullingMask = ~0u;
        job.context.farDistance = 100.0f;
    }
    // Gives back the references on the records taken, so that the next Step can reuse them.
    ~CullFixture() { lights.Release(); }

    ShadowCullData shadow;
    NodeCullParameters parameters;
    LightCullJobData job;
    VisibleLightList lights{kMemTempAlloc};
};

// Relies on the default limit of 20 and on the range following the particle size, neither of which
// is set here.
TEST_F(LightsModuleRecordTest, CamerasTakeTheFirstMaxLightsRecordsTheySee)
{
    Light& prefab = MakeLight(LightType::Point, 0.5f, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    MakeParticles(50);
    // Every particle in view: x from -5 to 5 at z 10.
    for (size_t i = 0; i < 50; ++i)
        fixture.Store().Floats(kParticlePositionX)[i] = -5.0f + 0.2f * static_cast<float>(i);
    LightsModule& module = fixture.Modules().lights;
    module.enabled = true;
    module.light = PPtr<Light>(&prefab);
    Step();
    ASSERT_EQ(module.GetUsedLights().size(), 50u);
    {
        CullFixture cull;
        int32_t counter = 0;
        // The counter is added to rather than set, so it is put back to 0 before each call that is
        // to be counted alone.
        module.AddVisibleLights(&cull.job, nullptr, &cull.lights, &counter, static_cast<int32_t>(LightType::Point));
        EXPECT_EQ(counter, 20);
        ASSERT_EQ(cull.lights.entries.size(), 20u);
        for (size_t k = 0; k < 20; ++k)
        {
            EXPECT_EQ(cull.lights.entries[k].lightData, module.GetUsedLights()[k]) << k;
            // One reference from the pool and one from the camera's list.
            EXPECT_EQ(module.GetUsedLights()[k]->GetRefCount(), 2);
        }
        EXPECT_EQ(module.GetUsedLights()[20]->GetRefCount(), 1);
        counter = 0;
        module.AddVisibleLights(&cull.job, nullptr, &cull.lights, &counter, static_cast<int32_t>(LightType::Spot));
        EXPECT_EQ(counter, 0) << "only the prefab's type";

        // A record a camera still holds at the next step stays ahead, untouched.
        LightRenderData* held = module.GetUsedLights()[0];
        const float heldRange = held->range;
        // A size of 9 would change the range of record 0 if the step rewrote it.
        fixture.Store().Floats(kParticleStartSizeX)[0] = 9.0f;
        Step();
        // The 20 records with a second reference cannot be reused, and all 50 particles still need
        // one, so the used list grows to 70.
        EXPECT_EQ(module.GetUsedLights().size(), 70u) << "20 held, 50 new";
        EXPECT_EQ(module.GetUsedLights()[0], held);
        EXPECT_EQ(held->range, heldRange);
    }
    // The camera's list released: the next step reuses the records.
    Step();
    // With the references gone, 50 of the 70 records serve the particles and the other 20 wait in
    // the free list.
    EXPECT_EQ(module.GetUsedLights().size(), 50u);
    EXPECT_EQ(module.GetFreeLights().size(), 20u);

    // No Step follows: the limit is read at the hand-over, and 0 stops it although 50 records are
    // there.
    module.maxLights = 0;
    CullFixture cull;
    int32_t counter = 0;
    module.AddVisibleLights(&cull.job, nullptr, &cull.lights, &counter, static_cast<int32_t>(LightType::Point));
    EXPECT_EQ(counter, 0);
    EXPECT_TRUE(cull.lights.entries.empty());
}

// The hand-over's stops and skips: a prefab the camera would not draw (its culling mask misses
// the camera's, or it is too dim) hands out nothing, however bright its copies; records too weak
// to light anything are never handed out but count against maxLights all the same.
TEST_F(LightsModuleRecordTest, TheHandOverStopsForAPrefabTheCameraSkipsAndCountsWeakRecords)
{
    struct Row
    {
        const char* name;
        int32_t prefabMask;
        uint32_t cameraMask;
        float prefabIntensity;
        float intensityScalar;
        // The indices of the records that must reach the camera, in order. With a limit of 5 only
        // 0 to 4 are looked at; 0 and 1 are too weak, which leaves 2, 3 and 4.
        std::vector<size_t> handed;
    };
    const Row rows[] = {
        {"seen: the first five looked at, the two weak ones skipped", -1, ~0u, 1.0f, 1.0f, {2, 3, 4}},
        {"the prefab's mask misses the camera's", 1 << 3, 1u << 4, 1.0f, 1.0f, {}},
        {"the masks share a layer", (1 << 3) | (1 << 4), 1u << 4, 1.0f, 1.0f, {2, 3, 4}},
        {"a prefab too dim to draw, its copies bright", -1, ~0u, 0.0005f, 1000.0f, {}},
        {"a prefab just bright enough", -1, ~0u, 0.002f, 250.0f, {2, 3, 4}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new prefab for each row, so the pool of the row before is dropped and the reference
        // counts start again from 1.
        Light& prefab = MakeLight(LightType::Point, 0.5f, row.prefabIntensity, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        prefab.SetCullingMask(row.prefabMask);
        // Also undoes the colour and size that the row before gave to particles 0 and 1.
        MakeParticles(10);
        ParticleStore& store = fixture.Store();
        for (size_t i = 0; i < 10; ++i)
            store.Floats(kParticlePositionX)[i] = -4.5f + static_cast<float>(i);
        // Particle 0 transparent (no intensity), particle 1 of size 0 (no range).
        store.Words(kParticleColor)[0] = 0x000080FFu;
        store.Floats(kParticleStartSizeX)[1] = 0.0f;
        LightsModule& module = fixture.Modules().lights;
        module.enabled = true;
        module.maxLights = 5;
        module.light = PPtr<Light>(&prefab);
        // Makes up for the dim prefabs: 0.0005 x 1000 x 64 / 255 is about 0.125, so the copies are
        // bright and only the prefab itself can be the reason for an empty list.
        module.intensityCurve.Reset(kMinMaxCurveScalar, row.intensityScalar);
        Step();
        ASSERT_EQ(module.GetUsedLights().size(), 10u);
        EXPECT_EQ(module.GetUsedLights()[0]->intensity, 0.0f);
        EXPECT_EQ(module.GetUsedLights()[1]->range, 0.0f);
        EXPECT_GT(module.GetUsedLights()[5]->intensity, 0.1f) << "records past the limit are bright but never looked at";
        CullFixture cull;
        // The mask is kept both in the job's context and in the shadow data, and the two have to
        // agree.
        cull.job.context.cullingMask = row.cameraMask;
        cull.shadow.cullingMask = row.cameraMask;
        int32_t counter = 0;
        module.AddVisibleLights(&cull.job, nullptr, &cull.lights, &counter, static_cast<int32_t>(LightType::Point));
        EXPECT_EQ(counter, static_cast<int32_t>(row.handed.size()));
        ASSERT_EQ(cull.lights.entries.size(), row.handed.size());
        for (size_t k = 0; k < row.handed.size(); ++k)
            EXPECT_EQ(cull.lights.entries[k].lightData, module.GetUsedLights()[row.handed[k]]) << k;
        for (size_t i = 0; i < 10; ++i)
        {
            // A record that was skipped or not looked at must not have gained a reference.
            const bool handed = std::find(row.handed.begin(), row.handed.end(), i) != row.handed.end();
            EXPECT_EQ(module.GetUsedLights()[i]->GetRefCount(), handed ? 2 : 1) << i;
        }
    }
}

// The prefabs differ in type, so the type of a record tells which of the two it was made from.
TEST_F(LightsModuleRecordTest, APrefabChangeReleasesThePoolAndTheSamePrefabKeepsIt)
{
    Light& first = MakeLight(LightType::Point, 1.0f, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    Light& second = MakeLight(LightType::Directional, 1.0f, 1.0f, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    MakeParticles(4);
    LightsModule& module = fixture.Modules().lights;
    module.enabled = true;
    module.light = PPtr<Light>(&first);
    Step();
    // A copy of the pointers, since the module's list is rebuilt by the next Step.
    const std::vector<LightRenderData*> records(module.GetUsedLights().begin(), module.GetUsedLights().end());
    Step();
    EXPECT_EQ(std::vector<LightRenderData*>(module.GetUsedLights().begin(), module.GetUsedLights().end()), records) << "the same records";
    // A camera still holds one of the first prefab's records: the change drops the pool's
    // reference (the camera's outlives it) and the record leaves both lists unreused.
    LightRenderData* held = records[0];
    // Stands in for a camera's list, and also keeps the record alive so that its count can be read
    // after the change.
    held->AddRef();
    module.light = PPtr<Light>(&second);
    Step();
    ASSERT_EQ(module.GetUsedLights().size(), 4u);
    EXPECT_EQ(held->GetRefCount(), 1) << "only the camera's reference is left";
    for (const auto* list : {&module.GetUsedLights(), &module.GetFreeLights()})
        for (const LightRenderData* record : *list)
        {
            // A record with a foreign reference must not be filled again for the new prefab, nor
            // wait in the free list for later use.
            EXPECT_NE(record, held);
            EXPECT_EQ(record->GetRefCount(), 1);
        }
    // Gives up the last reference; neither held nor records may be followed after this.
    held->Release();
    for (const LightRenderData* record : module.GetUsedLights())
        EXPECT_EQ(record->type, LightType::Directional);
    CullFixture cull;
    int32_t counter = 0;
    for (LightType type : {LightType::Spot, LightType::Point})
        module.AddVisibleLights(&cull.job, nullptr, &cull.lights, &counter, static_cast<int32_t>(type));
    EXPECT_EQ(counter, 0) << "directional records are never handed to a camera";
    // Something that is not a light: no template, and the pool goes.
    module.light = PPtr<Light>::FromInstanceID(first.GetGameObjectPtr()->GetInstanceID());
    Step();
    EXPECT_EQ(module.GetTemplate(), nullptr);
    EXPECT_TRUE(module.GetUsedLights().empty());
    EXPECT_TRUE(module.GetFreeLights().empty());
}
// The camera's light culling as a frame runs it, with the systems' renderers gathered.
void CullLightsOfSystems(const std::vector<ParticleSystem*>& systems, CullResults& results)
{
    // Lives only as long as this function. The jobs point into it, hence the wait before the
    // return.
    CullFixture camera;
    results.parameters = camera.parameters;
    results.parameters.sceneMask = ~0ull;
    results.parameters.cullLights = 1;
    results.parameters.renderingPath = kCameraRenderingPathForward;
    // The shadow data pointed to the fixture's own parameters; the culling works with the changed
    // copy in results.
    camera.shadow.cullParameters = &results.parameters;
    results.shadowCullData = &camera.shadow;
    for (ParticleSystem* system : systems)
        results.rendererTypeLists[kRendererParticleSystem].Append(system->GetParticleRenderer(), nullptr);
    ScheduleLightCulling(results.parameters, results);
    SyncJobGroup(results.lightFence);
    // The results outlive the local camera, so the pointer to its shadow data is cleared before it
    // dangles.
    results.shadowCullData = nullptr;
}

// One camera's light culling of the systems' renderers, scheduled apart from waiting for it so
// that two cameras can cull at once on the workers.
struct CameraLightCull
{
    explicit CameraLightCull(const std::vector<ParticleSystem*>& systems)
    {
        results.parameters = camera.parameters;
        results.parameters.sceneMask = ~0ull;
        results.parameters.cullLights = 1;
        results.parameters.renderingPath = kCameraRenderingPathForward;
        camera.shadow.cullParameters = &results.parameters;
        results.shadowCullData = &camera.shadow;
        for (ParticleSystem* system : systems)
            results.rendererTypeLists[kRendererParticleSystem].Append(system->GetParticleRenderer(), nullptr);
    }
    // Not copyable, because the members point at one another and the jobs hold those addresses.
    CameraLightCull(const CameraLightCull&) = delete;
    CameraLightCull& operator=(const CameraLightCull&) = delete;
    void Schedule() { ScheduleLightCulling(results.parameters, results); }
    // Has to follow Schedule before the object goes away; until then the jobs still use camera and
    // results.
    void Finish()
    {
        SyncJobGroup(results.lightFence);
        results.shadowCullData = nullptr;
    }

    // Declared before results and so destroyed after them, as results point into it.
    CullFixture camera;
    CullResults results;
};

// A point light of range 2 as the lights module's prefab, itself a light of the scene behind the
// camera (out of its list), and a system at z = 10 lighting every particle with copies of it,
// its emission off. The prefab goes at the end, after what the test destroys itself.
struct LitSystemScene
{
    // The order of the members matters: system is made from scene, and module is a reference into
    // that system.
    test::ParticleTestScene scene;
    GameObject* prefabObject = CreateGameObject("Prefab", "Transform", "Light", nullptr);
    ParticleSystem& system = scene.AddSystem("Lit", 9u);
    LightsModule& module = system.GetModules().lights;

    LitSystemScene()
    {
        Light& prefab = *prefabObject->QueryComponent<Light>();
        prefab.SetType(LightType::Point);
        prefab.SetRange(2.0f);
        // Behind the camera by far more than its range of 2, so the visible point lights counted
        // in the tests are the copies alone.
        prefabObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -50.0f));
        system.GetGameObject().QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, 10.0f));
        module.enabled = true;
        // Lights all particles whichever distribution is set, so the number of records equals the
        // number emitted.
        module.ratio = 1.0f;
        module.light = PPtr<Light>(&prefab);
        // Without emission the particles are exactly those the test asks for with Emit.
        system.GetModules().emission.enabled = false;
    }
    // The body runs before the members are destroyed, so the prefab goes while the scene still
    // exists.
    ~LitSystemScene() { DestroyObjectImmediate(prefabObject); }
    LitSystemScene(const LitSystemScene&) = delete;
    LitSystemScene& operator=(const LitSystemScene&) = delete;
};

TEST(LightsModuleFrame, APlayingSystemsLightsReachTheCamerasVisibleLights)
{
    LitSystemScene lit;
    test::ParticleTestScene& scene = lit.scene;
    ParticleSystem& system = lit.system;
    LightsModule& module = lit.module;
    system.Play(false);
    system.Emit(6);
    // Runs the update that selects the lights and makes the records.
    scene.Frame(0.02);
    ASSERT_EQ(system.GetParticles().GetCount(), 6u);
    ASSERT_EQ(module.GetUsedLights().size(), 6u);
    {
        // Kept in a block of its own, so that its references are given back before the system is
        // stopped.
        CullResults results;
        CullLightsOfSystems({&system}, results);
        EXPECT_EQ(results.visibleLights.visiblePointCount, 6u);
        size_t found = 0;
        for (const VisibleLight& entry : results.visibleLights.entries)
            for (size_t k = 0; k < 6; ++k)
                if (entry.lightData == module.GetUsedLights()[k])
                {
                    ++found;
                    // The particle position is local to the system, which stands at z 10; the
                    // sphere is in world space.
                    EXPECT_NEAR(entry.boundingSphere.z, system.GetParticles().Floats(kParticlePositionZ)[k] + 10.0f, 1e-4f);
                }
        // All six records were found by pointer, so the camera holds the pool's own records and
        // not copies.
        EXPECT_EQ(found, 6u);
    }
    system.Stop(kParticleStopEmittingAndClear);
    scene.Frame(0.02);
}
// A real camera's culling, as a frame runs it: the lit system's renderer is found in the scene,
// and the camera's visible lights gain the particles' records where the particles are.
TEST(LightsModuleFrame, ACamerasCullingFindsTheSystemAndTakesItsLights)
{
    LitSystemScene lit;
    test::ParticleTestScene& scene = lit.scene;
    ParticleSystem& system = lit.system;
    LightsModule& module = lit.module;
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    system.Play(false);
    system.Emit(5);
    scene.Frame(0.02);
    ASSERT_EQ(module.GetUsedLights().size(), 5u);
    {
        CullResults results;
        // Only starts the light culling. The visible lights may not be read before the fence below
        // is waited for.
        camera.Cull(results);
        SyncJobGroup(results.lightFence);
        EXPECT_EQ(results.visibleLights.visiblePointCount, 5u);
        size_t found = 0;
        for (const VisibleLight& entry : results.visibleLights.entries)
            for (size_t k = 0; k < 5; ++k)
                if (entry.lightData == module.GetUsedLights()[k])
                {
                    ++found;
                    const ParticleStore& store = system.GetParticles();
                    EXPECT_NEAR(entry.boundingSphere.x, store.Floats(kParticlePositionX)[k], 1e-4f);
                    EXPECT_NEAR(entry.boundingSphere.y, store.Floats(kParticlePositionY)[k], 1e-4f);
                    EXPECT_NEAR(entry.boundingSphere.z, store.Floats(kParticlePositionZ)[k] + 10.0f, 1e-4f);
                    // One reference from the pool and one from these results.
                    EXPECT_EQ(entry.lightData->GetRefCount(), 2);
                }
        EXPECT_EQ(found, 5u);
    }
    // The block above has ended, and the results with it.
    for (const LightRenderData* record : module.GetUsedLights())
        EXPECT_EQ(record->GetRefCount(), 1) << "the cull results gave their references back";
    system.Stop(kParticleStopEmittingAndClear);
    scene.Frame(0.02);
    DestroyObjectImmediate(cameraObject);
}

// Stopping gives the records only the pool holds back to the free list (those a camera still
// holds stay handed out); destroying the system drops every record of the pool.
TEST(LightsModuleFrame, AStopFreesTheUnheldRecordsAndTheDestructionReleasesThemAll)
{
    LitSystemScene lit;
    test::ParticleTestScene& scene = lit.scene;
    ParticleSystem& system = lit.system;
    LightsModule& module = lit.module;
    module.maxLights = 4;
    system.Play(false);
    system.Emit(6);
    scene.Frame(0.02);
    ASSERT_EQ(module.GetUsedLights().size(), 6u);
    const std::vector<LightRenderData*> records(module.GetUsedLights().begin(), module.GetUsedLights().end());
    {
        CullResults results;
        CullLightsOfSystems({&system}, results);
        ASSERT_EQ(results.visibleLights.visiblePointCount, 4u);
        system.Stop(kParticleStopEmittingAndClear);
        // The effect of the stop on the lists is looked at after one more frame, with the culling
        // results still holding their four records.
        scene.Frame(0.02);
        EXPECT_EQ(system.GetParticles().GetCount(), 0u);
        EXPECT_EQ(std::vector<LightRenderData*>(module.GetUsedLights().begin(), module.GetUsedLights().end()),
                  std::vector<LightRenderData*>(records.begin(), records.begin() + 4))
            << "the four the camera holds stay handed out";
        EXPECT_EQ(std::vector<LightRenderData*>(module.GetFreeLights().begin(), module.GetFreeLights().end()),
                  std::vector<LightRenderData*>(records.begin() + 4, records.end()));
    }
    // The results are gone here, so the four records that stayed in the used list are back to the
    // pool's reference.
    for (LightRenderData* record : records)
        EXPECT_EQ(record->GetRefCount(), 1);
    // One record held past the system's end: the pool's reference goes with the system.
    LightRenderData* held = records[5];
    held->AddRef();
    // Ends the system, so system and module must not be used below. The other pointers in records
    // lose the pool's reference here too.
    scene.Destroy(system);
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

// Two plays of a system with the same seed and the same emissions light the same particles;
// another seed lights others.
TEST(LightsModuleFrame, TwoPlaysWithTheSameSeedLightTheSameParticles)
{
    test::ParticleTestScene scene;
    ParticleSystem& system = scene.AddSystem("Lit", 31u);
    LightsModule& module = system.GetModules().lights;
    module.enabled = true;
    module.ratio = 0.4f;
    system.GetModules().emission.enabled = false;
    std::vector<bool> plays[3];
    for (int play = 0; play < 3; ++play)
    {
        // The seed changes while the system is stopped and empty, so the third play uses it from
        // its first particle on.
        if (play == 2)
            system.SetRandomSeed(32u);
        system.Play(false);
        for (int count : {10, 7, 13})
        {
            // Three spawns in separate frames, 30 particles together, so the sequence has to go on
            // across frames.
            system.Emit(count);
            scene.Frame(0.05);
        }
        const ParticleStore& store = system.GetParticles();
        for (size_t i = 0; i < store.GetCount(); ++i)
            plays[play].push_back(store.GetLightBit(i));
        // Clears the particles, so that the next play fills the store from index 0 and the bits
        // can be compared by position.
        system.Stop(kParticleStopEmittingAndClear);
        scene.Frame(0.05);
        EXPECT_EQ(system.GetParticles().GetCount(), 0u);
    }
    // All 30 must still be alive when the bits are read; a removed particle would change which
    // index means which particle.
    ASSERT_EQ(plays[0].size(), 30u);
    const size_t lit = static_cast<size_t>(std::count(plays[0].begin(), plays[0].end(), true));
    // A mix of lit and unlit is needed for the comparisons below to mean anything.
    EXPECT_GT(lit, 0u);
    EXPECT_LT(lit, plays[0].size());
    EXPECT_EQ(plays[0], plays[1]);
    EXPECT_NE(plays[0], plays[2]);
}
// Sixteen lit systems updating in jobs on eight workers, two cameras culling after each frame:
// every record a camera took is given back, and at the end the pools hold every reference.
TEST(LightsModuleFrame, SixteenSystemsOnEightWorkersAndTwoCameras)
{
    test::ParticleTestScene scene(8);
    GameObject* prefabObject = CreateGameObject("Prefab", "Transform", "Light", nullptr);
    Light& prefab = *prefabObject->QueryComponent<Light>();
    prefab.SetType(LightType::Point);
    prefab.SetRange(1.0f);
    prefabObject->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -50.0f));
    std::vector<ParticleSystem*> systems;
    for (int s = 0; s < 16; ++s)
    {
        ParticleSystem& system = scene.AddSystem("Lit", 100u + static_cast<uint32_t>(s));
        // A grid of four by four from -1.5 to 1.5 in x and y at z 12, around the camera's line of
        // sight.
        system.GetGameObject().QueryTransform()->SetPosition(Vector3f(static_cast<float>(s % 4) - 1.5f, static_cast<float>(s / 4) - 1.5f, 12.0f));
        LightsModule& module = system.GetModules().lights;
        module.enabled = true;
        module.ratio = 0.5f;
        module.light = PPtr<Light>(&prefab);
        // 200 a second over 0.05 s is about ten particles per system and frame, about half of them
        // lit.
        system.GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
        system.Play(false);
        systems.push_back(&system);
    }
    int lit = 0;
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.Frame(0.05);
        // Both cameras cull at once: their jobs take references on the same records.
        CameraLightCull first(systems);
        CameraLightCull second(systems);
        first.Schedule();
        second.Schedule();
        first.Finish();
        second.Finish();
        // Both cameras have the same view of the same records, so they must agree.
        EXPECT_EQ(first.results.visibleLights.visiblePointCount, second.results.visibleLights.visiblePointCount);
        for (const CameraLightCull* cull : {&first, &second})
            lit += cull->results.visibleLights.visiblePointCount > 0 ? 1 : 0;
    }
    // The first frame only starts the systems' clocks.
    EXPECT_GE(lit, 16);
    size_t records = 0;
    for (ParticleSystem* system : systems)
    {
        const LightsModule& module = system->GetModules().lights;
        // Both lists together are the whole pool, whether a record is in use or waiting.
        for (const auto* list : {&module.GetUsedLights(), &module.GetFreeLights()})
            for (const LightRenderData* record : *list)
            {
                EXPECT_EQ(record->GetRefCount(), 1);
                ++records;
            }
    }
    EXPECT_GT(records, 16u);
    // The systems are cleared and run through a last frame before the prefab that all of them
    // share is destroyed.
    for (ParticleSystem* system : systems)
        system->Stop(kParticleStopEmittingAndClear);
    scene.Frame(0.05);
    DestroyObjectImmediate(prefabObject);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
