// The light registry: its list (newest linked at the front, walked oldest first, by type and
// layer) and its shared falloff tables (the default table of the engine's attenuation, tables
// shared by hash, kept sorted and free of duplicates).
#include "Runtime/Rendering/Lighting/LightRegistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Hashing/SpookyHash.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Tests here need real Light components, so each light sits on a game object of its own. They run
// against the registry returned by GetLightRegistry(), which may already hold other lights, so
// counts are compared with a value read at the start.
class LightRegistryTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Destroying the objects keeps lights of one test from showing up in the registry for the
        // next. gtest builds a new fixture for each test, so the list of pointers is not reused.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
    }
    Light& MakeLight(LightType type, int32_t cullingMask)
    {
        GameObject* gameObject = CreateGameObject("Light", "Transform", "Light", nullptr);
        m_Made.push_back(gameObject);
        // The result is dereferenced unchecked: this relies on "Light" being among the component
        // names above.
        Light& light = *gameObject->QueryComponent<Light>();
        light.SetType(type);
        light.SetCullingMask(cullingMask);
        return light;
    }
    std::vector<GameObject*> m_Made;
};

// Copies the pointers in order, so that a whole result can be compared with an expected list in
// one check.
std::vector<Light*> ToVector(const dynamic_array<Light*>& lights) { return std::vector<Light*>(lights.begin(), lights.end()); }

TEST_F(LightRegistryTest, LightsAreListedOldestFirstByTypeAndLayer)
{
    LightRegistry& registry = *GetLightRegistry();
    const int32_t before = registry.GetLightCount();
    Light& first = MakeLight(LightType::Point, 1 << 3);
    Light& second = MakeLight(LightType::Spot, -1);
    // Bit 31 is the sign bit of the mask, so this light makes the mask negative; layer 31 must
    // still match it. The mask -1 of the light before has every bit set and matches every layer.
    Light& third = MakeLight(LightType::Point, (1 << 3) | (1 << 31));
    EXPECT_EQ(registry.GetLightCount(), before + 3);

    dynamic_array<Light*> lights(kMemTempAlloc);
    registry.GetLights(LightType::Point, 3, lights);
    EXPECT_EQ(ToVector(lights), (std::vector<Light*>{&first, &third}));
    // The same list is passed again without clearing. Only the third light is expected, so a query
    // must replace the old contents, not append to them.
    registry.GetLights(LightType::Point, 31, lights);
    EXPECT_EQ(ToVector(lights), (std::vector<Light*>{&third}));
    registry.GetLights(LightType::Point, 4, lights);
    EXPECT_TRUE(lights.empty()) << "a layer outside every mask";
    registry.GetLights(LightType::Spot, 4, lights);
    EXPECT_EQ(ToVector(lights), (std::vector<Light*>{&second}));

    // Added again, a light is listed once, now as the newest.
    registry.AddLight(first);
    EXPECT_EQ(registry.GetLightCount(), before + 3);
    registry.GetAllLights(lights);
    ASSERT_GE(lights.size(), 3u);
    EXPECT_EQ(ToVector(lights).back(), &first);
    // The order was first, second, third; after the second add it ends with second, third, first.
    EXPECT_EQ(lights[lights.size() - 3], &second);

    registry.RemoveLight(second);
    // Removing a light that is no longer listed must do nothing: the count drops by one, not two.
    registry.RemoveLight(second);
    EXPECT_EQ(registry.GetLightCount(), before + 2);
    EXPECT_FALSE(second.GetRegistryNode().IsLinked());
}

TEST(LightFalloffTables, TheDefaultTableSamplesTheEngineAttenuation)
{
    LightRegistry registry;
    const float* data = registry.GetDefaultFalloffTable()->GetData();
    // Entries of the attenuation 1 / (25 x + 1), faded out between x = 0.64 and 1.
    const float expected[16] = {0.0f,      0.0f,      0.0793201f, 0.122807f, 0.169184f, 0.21875f,  0.271845f, 0.328859f,
                                0.390244f, 0.456522f, 0.528302f,  0.606299f, 0.691358f, 0.784483f, 0.886878f, 1.0f};
    // The expected entries from 1 on fit x = (15 - i) / (14 i). Entry 8 has x = 7 / 112 = 0.0625
    // and so 1 / (25 * 0.0625 + 1) = 1 / 2.5625 = 0.390244, the value asked for directly below.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(data[i], expected[i], 2e-6f) << i;
    EXPECT_FLOAT_EQ(LightAttenuationOfSquaredDistance(0.0625f), 1.0f / 2.5625f);
    EXPECT_EQ(LightAttenuationOfSquaredDistance(1.5f), 0.0f);
}

TEST(LightFalloffTables, EqualSamplesShareOneTableAndDefaultSamplesTheDefault)
{
    LightRegistry registry;
    LightFalloffTable* defaultTable = registry.GetDefaultFalloffTable();
    const float zeros[13] = {};
    LightFalloffTable* fromZeros = registry.GetFalloffTable(zeros);
    EXPECT_EQ(fromZeros, defaultTable);
    float defaults[13];
    GetDefaultFalloffSamples(defaults);
    LightFalloffTable* fromDefaults = registry.GetFalloffTable(defaults);
    EXPECT_EQ(fromDefaults, defaultTable);
    // Neither request may add a shared table: both were answered with the default one.
    EXPECT_EQ(registry.GetSharedFalloffTableCount(), 0u);

    float samples[13];
    for (int i = 0; i < 13; ++i)
        samples[i] = 1.0f - static_cast<float>(i) / 13.0f;
    LightFalloffTable* first = registry.GetFalloffTable(samples);
    // A second array with equal contents shows that tables are matched by their samples, not by
    // address.
    const float copy[13] = {samples[0], samples[1], samples[2], samples[3],  samples[4],  samples[5], samples[6],
                            samples[7], samples[8], samples[9], samples[10], samples[11], samples[12]};
    LightFalloffTable* second = registry.GetFalloffTable(copy);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 3) << "the registry's and the two callers'";
    EXPECT_TRUE(registry.GetTablesChanged());
    // Only the last sample changes, which is enough for a separate table. The array named copy
    // keeps the old values for the hash check below.
    samples[12] = 0.5f;
    LightFalloffTable* other = registry.GetFalloffTable(samples);
    EXPECT_NE(other, first);
    EXPECT_EQ(registry.GetSharedFalloffTableCount(), 2u);

    // The identity is SpookyHash V2 of the 52 bytes with both seeds 0.
    uint64_t h1 = 0;
    uint64_t h2 = 0;
    SpookyHash128(copy, 52, &h1, &h2);
    EXPECT_EQ(first->GetHash().first, h1);
    EXPECT_EQ(first->GetHash().second, h2);
    const float* data = other->GetData();
    EXPECT_EQ(data[0], 0.0f);
    EXPECT_EQ(data[1], 0.0f);
    // Entry 14 is the changed last sample. With two zeros in front and a one at the end, entries 2
    // to 14 are left for the 13 samples.
    EXPECT_EQ(data[14], 0.5f);
    EXPECT_EQ(data[15], 1.0f);

    // Each call to GetFalloffTable gave the caller a reference, also when it returned the default
    // table, so all five are given back while the registry still exists.
    for (LightFalloffTable* table : {fromZeros, fromDefaults, first, second, other})
        table->Release();
}

TEST(LightFalloffTables, TablesAreSearchedSortedByHashWordsUnsigned)
{
    LightRegistry registry;
    std::vector<LightFalloffTable*> held;
    // The sample ranges do not overlap (13 to 25 for k = 1, 26 to 38 for k = 2), so 40 different
    // tables are made.
    for (int k = 1; k <= 40; ++k)
    {
        float samples[13];
        for (int i = 0; i < 13; ++i)
            samples[i] = static_cast<float>(k * 13 + i);
        held.push_back(registry.GetFalloffTable(samples));
    }
    registry.SortFalloffTables();
    // Every table is found again after the sort, and the order is by hash.
    for (int k = 1; k <= 40; ++k)
    {
        float samples[13];
        for (int i = 0; i < 13; ++i)
            samples[i] = static_cast<float>(k * 13 + i);
        LightFalloffTable* again = registry.GetFalloffTable(samples);
        EXPECT_EQ(again, held[size_t(k - 1)]);
        // Drops only the reference from this lookup; the one in held keeps its own until the end.
        again->Release();
    }
    EXPECT_EQ(registry.GetSharedFalloffTableCount(), 40u);
    // The first word decides, even against the largest second word. The top bit set in c would
    // make it the smallest if words compared as signed.
    LightFalloffHash a{1, 0xFFFFFFFFFFFFFFFFull};
    LightFalloffHash b{2, 0};
    LightFalloffHash c{0x8000000000000000ull, 0};
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b < c) << "words compare unsigned";
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    EXPECT_TRUE((LightFalloffHash{1, 1} < LightFalloffHash{1, 2}));
    for (LightFalloffTable* table : held)
        table->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
