// The local wind manager: six trees of two wind assets walking in and out of two sphere zones
// under two directional ones for 400 frames, against the NumPy port of the manager
// (Fixtures/speedtree_local_wind_reference.py over the wind port and the zone model): per frame
// and tree the wind used (none, shared, a private record: the frames a record is made and
// released), the property set's 61 or 13 floats and the time record within 1 ulp, with the port
// that never releases records as the negative control; then the manager's rows.
#include "Modules/Terrain/SpeedTreeLocalWind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Tests/SpeedTreeWindTestSupport.h"
#include "Modules/Wind/WindManager.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Hex;
using test::UlpDistance;

// A fresh manager for the test (last update time 0, nothing registered), and a fresh one after.
class LocalWindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleanup comes before Initialize so that no update time or registered wind is carried
        // over from an instance that already exists.
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        ASSERT_NE(GetSpeedTreeLocalWind(), nullptr);
    }
    void TearDown() override
    {
        // The order matters for the assets: deleting one takes its wind out of the current
        // manager, so they go after Initialize, when a manager is in place again. That manager
        // never saw these winds, and taking out an unregistered wind changes nothing, as
        // TheRowsOfTheManager shows.
        for (GameObject* zone : m_Zones)
            DestroyObjectImmediate(zone);
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        for (SpeedTreeWindAsset* asset : m_Assets)
            Object::Delete(asset);
    }
    // The instance is looked up on each call because SetUp and TearDown replace it; a reference
    // kept across them would dangle.
    SpeedTreeLocalWind& Manager() { return *GetSpeedTreeLocalWind(); }

    // The zone's fields are written straight into the component after its transform is placed. The
    // fixture owns the game object, so the returned reference holds until TearDown. A directional
    // zone is given a radius too, 1 in the tests here.
    WindZone& AddZone(int32_t mode, const Vector3f& position, const Quaternionf& rotation, float radius, float main)
    {
        GameObject* gameObject = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        gameObject->QueryTransform()->SetPosition(position);
        gameObject->QueryTransform()->SetRotation(rotation);
        m_Zones.push_back(gameObject);
        WindZone& zone = *gameObject->QueryComponent<WindZone>();
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        zone.m_WindMain = main;
        return zone;
    }
    // A loaded asset: awaking it registers its wind.
    SpeedTreeWindAsset& AddAsset()
    {
        SpeedTreeWindAsset* asset = test::ProduceForTest<SpeedTreeWindAsset>();
        m_Assets.push_back(asset);
        return *asset;
    }

    std::vector<GameObject*> m_Zones;
    std::vector<SpeedTreeWindAsset*> m_Assets;
};

// What a tree keeps from one look to the next. UpdateTreeWind takes the time record and the slot
// by reference and changes both, so a tree has to pass its own pair each time.
struct Tree
{
    const SpeedTreeWindAsset* asset = nullptr;
    bool reduced = false;
    WindTimeRecord time;
    // Null while the tree has no private record. UpdateTreeWind fills it when it makes a record
    // and clears it when it releases one; a slot still filled at the end is handed to
    // ReleaseLocalWind.
    LocalWindRecord* slot = nullptr;
    std::unique_ptr<ShaderPropertyStore> store = std::make_unique<ShaderPropertyStore>(kMemTerrain);
};

// Copies the whole value block from offset 0, so later writes to the store do not change the
// result. The length follows the layout last prepared: 244 bytes give 61 floats, 52 bytes give 13.
std::vector<float> StoreFloats(const ShaderPropertyStore& store)
{
    const float* values = static_cast<const float*>(store.GetValuePointerAt(0));
    return std::vector<float>(values, values + store.GetValueByteCount() / 4);
}

// The engine's answer to one look: the wind used, the set's floats, the time record.
std::vector<float> Look(SpeedTreeLocalWind& manager, Tree& tree, const AABB& bounds)
{
    // The wind is updated before the set is written, because WriteWindProperties reads the phases
    // that this call has just moved on.
    const SpeedTreeWind* wind =
        manager.UpdateTreeWind(tree.time, tree.slot, bounds, tree.asset != nullptr ? &tree.asset->GetWind() : nullptr);
    // The store has to have the layout that matches tree.reduced before values are written to it.
    PrepareWindProperties(*tree.store, tree.reduced);
    WriteWindProperties(*tree.store, tree.reduced, wind, tree.time);
    // The null test comes first, so tree.asset is dereferenced only when a wind was returned. A
    // pointer that is neither null nor the asset's own wind counts as a private record, 2.
    std::vector<float> row = {wind == nullptr ? 0.0f : wind == &tree.asset->GetWind() ? 1.0f : 2.0f};
    const std::vector<float> floats = StoreFloats(*tree.store);
    row.insert(row.end(), floats.begin(), floats.end());
    // The columns after the set are the last time, the flag as 0 or 1, and the phases. The port's
    // rows have to keep this order, since they are compared column by column.
    row.push_back(tree.time.lastTime);
    row.push_back(tree.time.resynchronise ? 1.0f : 0.0f);
    row.insert(row.end(), tree.time.phases, tree.time.phases + kWindOscillationCount);
    return row;
}

// Both runs take the same input text; the extra argument is the one difference between the port
// and its negative control.
std::string RunManagerPort(const std::string& input, bool release)
{
    return test::RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/speedtree_local_wind_reference.py", {}, input,
                                  release ? std::vector<std::string>{} : std::vector<std::string>{"norelease"});
}

// The test drives the manager and writes the same steps as text lines, then runs the port once
// over the finished text. Whatever changes the manager or a tree needs its line at the same place
// in the text, or the port's rows no longer belong to the same looks.
TEST_F(LocalWindTest, TreesWalkingThroughSphereZonesFollowThePortFrameByFrame)
{
    // With a fixed seed the wind parameters are the same in each run, and so are the counts of
    // records checked further down.
    XorshiftRandom random(440u);
    AddZone(WindZone::kDirectional, Vector3f(0, 5, 0), EulerToQuaternion(Vector3f(0.1f, 0.7f, 0.0f)), 1.0f, 0.6f);
    AddZone(WindZone::kDirectional, Vector3f(3, 0, 0), EulerToQuaternion(Vector3f(0.0f, 2.1f, 0.2f)), 1.0f, 0.35f);
    // Along its own x axis this sphere reaches from -18 to -2 and the next one from 6 to 18. The
    // trees walk between -22 and 22, so they can leave a sphere on either side and cross a gap
    // between the two.
    AddZone(WindZone::kSpherical, Vector3f(-10, 0, 0), Quaternionf::identity(), 8.0f, 2.5f);
    AddZone(WindZone::kSpherical, Vector3f(12, 1, 3), Quaternionf::identity(), 6.0f, 1.75f);
    std::string input;
    // The lines come from the zones' own state, so the port gets position and rotation as the
    // component reports them.
    for (GameObject* gameObject : m_Zones)
        input += test::ZoneLine(gameObject->QueryComponent<WindZone>()->GetState());
    for (int a = 0; a < 2; ++a)
    {
        SpeedTreeWindAsset& asset = AddAsset();
        test::Randomise(asset.GetWind(), random, false);
        // Both responses are set after Randomise, which would overwrite them, and before
        // ParamsLine, so that the port reads the final values.
        asset.GetWind().m_sParams.m_fDirectionResponse = 0.5f + random.GetFloat();
        asset.GetWind().m_sParams.m_fStrengthResponse = 0.5f + random.GetFloat();
        const std::string params = test::ParamsLine(asset.GetWind());
        // The first six characters of the line give way to the word "asset"; the parameters behind
        // them stay as they are.
        input += "asset" + params.substr(6);
        asset.AwakeFromLoad(kAwakeModeLoadedFromFile);
        asset.AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    ASSERT_EQ(Manager().GetRegisteredWindCount(), 2u) << "awaking twice registers once";
    std::vector<Tree> trees(6);
    for (size_t i = 0; i < trees.size(); ++i)
    {
        // Even trees share the first asset and odd ones the second, three each. The reduced trees,
        // 2 and 5, fall on different assets, so both assets are seen through both sets.
        trees[i].asset = m_Assets[i % 2];
        trees[i].reduced = i == 2 || i == 5;
        trees[i].time.resynchronise = true;
        input += "tree " + std::to_string(i % 2) + (trees[i].reduced ? " 1\n" : " 0\n");
        input += "resync " + std::to_string(i) + "\n";
    }
    // One row per look, in the order of the calls: 400 frames of six trees plus 58 second looks of
    // tree 1 make 2458 rows.
    std::vector<std::vector<float>> engine;
    float time = 0.0f;
    for (int frame = 0; frame < 400; ++frame)
    {
        // The sum is rounded at each step, so the port is given the accumulated value and does not
        // add up its own.
        time += 0.05f;
        // The manager steps before the trees look, and the "frame" line stands before the "look"
        // lines for the same reason.
        Manager().Update(time);
        input += "frame " + Hex(time) + "\n";
        // A resynchronisation in mid-run, on a tree whose time record already has 150 frames
        // behind it. The flag is set before this frame's looks on both sides.
        if (frame == 150)
        {
            trees[4].time.resynchronise = true;
            input += "resync 4\n";
        }
        for (size_t i = 0; i < trees.size(); ++i)
        {
            // Each tree walks back and forth along x through the spheres at its own pace.
            const float x = 22.0f * std::sin(0.011f * float(frame) * float(i + 1) + float(i));
            const AABB bounds(Vector3f(x, 0.5f * float(i), 1.0f), Vector3f(0.5f, 3.0f, 0.5f));
            // Every seventh frame tree 1 looks twice with no Update in between, which checks the
            // second look of a frame against the port as well.
            const int looks = (i == 1 && frame % 7 == 0) ? 2 : 1;
            for (int look = 0; look < looks; ++look)
            {
                engine.push_back(Look(Manager(), trees[i], bounds));
                input += "look " + std::to_string(i);
                for (int axis = 0; axis < 3; ++axis)
                    input += " " + Hex(bounds.GetCenter()[axis]);
                for (int axis = 0; axis < 3; ++axis)
                    input += " " + Hex(bounds.GetExtent()[axis]);
                input += "\n";
            }
        }
        EXPECT_LE(Manager().GetLocalWindCount(), trees.size()) << "one record a tree at most";
    }
    const std::vector<std::vector<float>> port = test::ParseLocalWindPortRows(RunManagerPort(input, true));
    ASSERT_EQ(port.size(), engine.size());
    // Comparing stops at the first row reached with 20 or more failures, which keeps the output
    // short when the two sides part early. The count of records then covers just the rows compared
    // so far.
    int failures = 0, records = 0, created = 0, released = 0;
    std::vector<float> previousKind(trees.size(), 0.0f);
    for (size_t i = 0; i < engine.size() && failures < 20; ++i)
    {
        ASSERT_EQ(port[i].size(), engine[i].size()) << i;
        for (size_t c = 0; c < engine[i].size(); ++c)
            if (UlpDistance(engine[i][c], port[i][c]) > 1)
            {
                ADD_FAILURE() << "look " << i << " value " << c << ": " << engine[i][c] << " against " << port[i][c];
                ++failures;
            }
        // A row whose kind is 2 was answered from a private record.
        records += engine[i][0] == 2.0f;
    }
    // The scenario makes and releases records: each tree's wind from look to look.
    int lookIndex = 0;
    // These loops repeat the walk's order to find out which tree a row belongs to. The condition
    // for two looks has to stay the same as in the walk, or lookIndex drifts onto other trees'
    // rows.
    for (int frame = 0; frame < 400; ++frame)
        for (size_t t = 0; t < trees.size(); ++t)
        {
            const int looks = (t == 1 && frame % 7 == 0) ? 2 : 1;
            for (int look = 0; look < looks; ++look, ++lookIndex)
            {
                const float kind = engine[static_cast<size_t>(lookIndex)][0];
                // A change into kind 2 counts as made and a change out of it as released: the
                // kinds 1, 2, 2, 1 give one of each. A record still held after the last frame is
                // not counted as released.
                created += previousKind[t] != 2.0f && kind == 2.0f;
                released += previousKind[t] == 2.0f && kind != 2.0f;
                previousKind[t] = kind;
            }
        }
    // Without these lower bounds the comparison could pass on a walk that hardly uses private
    // records.
    EXPECT_GT(records, 200);
    EXPECT_GE(created, 6);
    EXPECT_GE(released, 4);

    const std::vector<std::vector<float>> kept = test::ParseLocalWindPortRows(RunManagerPort(input, false));
    ASSERT_EQ(kept.size(), engine.size());
    int differing = 0;
    // Only the first column, the kind of wind used, is compared here.
    for (size_t i = 0; i < engine.size(); ++i)
        differing += kept[i][0] != engine[i][0];
    EXPECT_GT(differing, 50) << "a port that never releases records parts from the manager";

    for (Tree& tree : trees)
    {
        // The slot may be null for a tree that holds no record at this point. It is cleared
        // afterwards because the record it pointed to is gone.
        Manager().ReleaseLocalWind(tree.slot);
        tree.slot = nullptr;
    }
    EXPECT_EQ(Manager().GetLocalWindCount(), 0u);
}

// The three blocks share one manager and build on each other: the first leaves two winds
// registered, the second needs a scene without zones, and the third adds a sphere. Their order
// cannot be changed freely.
TEST_F(LocalWindTest, TheRowsOfTheManager)
{
    SpeedTreeLocalWind& manager = Manager();
    SpeedTreeWindAsset& first = AddAsset();
    SpeedTreeWindAsset& second = AddAsset();
    SpeedTreeWindAsset& third = AddAsset();
    {
        // Registering twice keeps one entry; unregistering in the middle keeps the order.
        manager.RegisterWind(first.GetWind());
        manager.RegisterWind(second.GetWind());
        manager.RegisterWind(first.GetWind());
        manager.RegisterWind(third.GetWind());
        ASSERT_EQ(manager.GetRegisteredWindCount(), 3u);
        // A new asset's wind has a last time of -1, so 0 shows that registering has stepped it.
        EXPECT_EQ(first.GetWind().GetLastTime(), 0.0) << "a disabled step at the last update time";
        EXPECT_EQ(first.GetWind().GetShaderValues()[kWindGlobal], Vector4f(0, 0, 1, 1)) << "the rest values";
        manager.UnregisterWind(second.GetWind());
        // Taking out a wind that is no longer registered is harmless: the count stays at 2.
        manager.UnregisterWind(second.GetWind());
        ASSERT_EQ(manager.GetRegisteredWindCount(), 2u);
        EXPECT_EQ(manager.GetRegisteredWind(0), &first.GetWind());
        EXPECT_EQ(manager.GetRegisteredWind(1), &third.GetWind());
        // An asset deleted outright takes its wind out too.
        SpeedTreeWindAsset* passing = test::ProduceForTest<SpeedTreeWindAsset>();
        passing->AwakeFromLoad(kAwakeModeLoadedFromFile);
        ASSERT_EQ(manager.GetRegisteredWindCount(), 3u);
        Object::Delete(passing);
        ASSERT_EQ(manager.GetRegisteredWindCount(), 2u);
        EXPECT_EQ(manager.GetRegisteredWind(1), &third.GetWind());
    }
    {
        // No zones: the wind at rest is no wind; the time record resets; the set holds zeros and
        // a store already at the reference hash is left alone.
        Tree tree;
        tree.asset = &first;
        // Values other than zero, so that the reset by the look can be seen.
        tree.time.lastTime = 3.0f;
        tree.time.phases[2] = 7.0f;
        EXPECT_EQ(manager.UpdateTreeWind(tree.time, tree.slot, AABB(Vector3f::zero, Vector3f::one), &first.GetWind()), nullptr);
        EXPECT_EQ(tree.time.lastTime, 0.0f);
        EXPECT_EQ(tree.time.phases[2], 0.0f);
        EXPECT_FALSE(manager.RegisteredWindNeedsUpdate(0));
        PrepareWindProperties(*tree.store, false);
        EXPECT_EQ(tree.store->GetValueByteCount(), size_t(kFullWindPropertyFloats) * 4);
        // ComputeHash has to be called before the stored hash is compared; it does not follow
        // direct writes to the values.
        tree.store->ComputeHash();
        EXPECT_EQ(tree.store->GetContentHash(), GetWindPropertiesReferenceHash(false));
        // The shortcut for no wind goes by the stored hash, not by the floats. With the old hash
        // the 5 survives the write; after ComputeHash the hash differs, and the same call clears
        // the whole set.
        static_cast<float*>(tree.store->GetValuePointerAt(0))[9] = 5.0f; // not rehashed: still the reference hash
        WriteWindProperties(*tree.store, false, nullptr, tree.time);
        EXPECT_EQ(StoreFloats(*tree.store)[9], 5.0f) << "untouched";
        tree.store->ComputeHash();
        WriteWindProperties(*tree.store, false, nullptr, tree.time);
        EXPECT_EQ(StoreFloats(*tree.store), std::vector<float>(kFullWindPropertyFloats, 0.0f));
        EXPECT_EQ(tree.store->GetContentHash(), GetWindPropertiesReferenceHash(false));
        PrepareWindProperties(*tree.store, true);
        EXPECT_EQ(tree.store->GetValueByteCount(), size_t(kReducedWindPropertyFloats) * 4);
        tree.store->ComputeHash();
        EXPECT_EQ(tree.store->GetContentHash(), GetWindPropertiesReferenceHash(true));
        EXPECT_NE(GetWindPropertiesReferenceHash(true), GetWindPropertiesReferenceHash(false));
    }
    {
        // Entering a sphere: one record for two lookups in one frame, flagged; the reduced set
        // shows "_ST_WindGlobal".x 0; leaving, the record settles and goes.
        AddZone(WindZone::kSpherical, Vector3f::zero, Quaternionf::identity(), 10.0f, 2.0f);
        first.GetWind().m_sParams.m_fDirectionResponse = 0.2f;
        first.GetWind().m_sParams.m_fStrengthResponse = 0.2f;
        // Oscillation k gets k + 1 as its first value, so oscillation 3, whose phase is followed
        // below, gets 4.
        for (int k = 0; k < kWindOscillationCount; ++k)
            first.GetWind().m_sParams.m_afOscillation[k][0] = 1.0f + float(k);
        Tree tree;
        tree.asset = &first;
        const AABB inside(Vector3f(4, 0, 0), Vector3f::one), outside(Vector3f(40, 0, 0), Vector3f::one);
        // The returned wind lives inside the record in the slot, so the pointer is good until the
        // record is released. Its last use below comes before the tree leaves the sphere.
        const SpeedTreeWind* wind = manager.UpdateTreeWind(tree.time, tree.slot, inside, &first.GetWind());
        ASSERT_NE(tree.slot, nullptr);
        EXPECT_EQ(wind, &tree.slot->wind);
        EXPECT_EQ(manager.UpdateTreeWind(tree.time, tree.slot, inside, &first.GetWind()), wind);
        EXPECT_EQ(manager.GetLocalWindCount(), 1u);
        EXPECT_TRUE(tree.slot->needsUpdate);
        // From the zone to the point three quarters up the box, (4, 0.5, 0).
        const Vector3f away = tree.slot->wind.GetTargetDirection();
        EXPECT_NEAR(away.x, 4.0 / std::sqrt(16.25), 1e-6);
        EXPECT_NEAR(away.y, 0.5 / std::sqrt(16.25), 1e-6);
        EXPECT_EQ(away.z, 0.0f);
        // A look sets needsUpdate and the next Update takes it down again.
        manager.Update(0.5f);
        EXPECT_FALSE(tree.slot->needsUpdate);
        tree.time.resynchronise = true;
        manager.UpdateTreeWind(tree.time, tree.slot, inside, &first.GetWind());
        EXPECT_EQ(tree.time.phases[3], tree.slot->wind.GetPhases()[3]) << "resynchronised: the wind's phases";
        EXPECT_FALSE(tree.time.resynchronise);
        manager.Update(1.0f);
        // Taken before the look, which adds the wind's step to the tree's own phase. With the flag
        // down the phases are no longer copied from the wind.
        const float before = tree.time.phases[3];
        manager.UpdateTreeWind(tree.time, tree.slot, inside, &first.GetWind());
        EXPECT_EQ(tree.time.phases[3], before + tree.slot->wind.GetStepDeltas()[3]) << "then the deltas";
        tree.reduced = true;
        PrepareWindProperties(*tree.store, true);
        WriteWindProperties(*tree.store, true, wind, tree.time);
        const std::vector<float> reduced = StoreFloats(*tree.store);
        // The first float is 1 with a wind and 0 without. Vectors of four follow from index 1, so
        // "_ST_WindGlobal", second in the reduced set, has its x at 5 and its y at 6.
        EXPECT_EQ(reduced[0], 1.0f);
        EXPECT_EQ(reduced[5], 0.0f);
        EXPECT_EQ(reduced[6], wind->GetShaderValues()[kWindGlobal].y);
        // The full set carries the tree's phases; its reduced copy is the reduced set.
        ShaderPropertyStore full(kMemTerrain), copy(kMemTerrain);
        // A value the wind itself does not supply: finding it in x of the frond ripple shows that
        // x comes from the tree's record, while y comes from the wind. In the full set vector v
        // starts at 1 + 4 * v.
        tree.time.phases[9] = 42.0f;
        PrepareWindProperties(full, false);
        WriteWindProperties(full, false, wind, tree.time);
        EXPECT_EQ(StoreFloats(full)[1 + 4 * kWindFrondRipple], 42.0f);
        EXPECT_EQ(StoreFloats(full)[1 + 4 * kWindFrondRipple + 1], wind->GetShaderValues()[kWindFrondRipple].y);
        // The target store is new and was not prepared; the copy gives it the reduced layout. It
        // is compared with floats taken before phase 9 became 42, so that phase does not reach the
        // reduced set.
        CopyReducedWindProperties(copy, full);
        EXPECT_EQ(StoreFloats(copy), reduced);
        // Out of the sphere the record follows the global force (none) and is released once it
        // has settled.
        float time = 1.0f;
        int lookups = 0;
        // The look clears the slot through the reference once the record is released. Time goes on
        // from the last Update in steps of 0.1, and the limit of 200 ends the loop if the record
        // never settles, in which case the check on the slot fails.
        while (tree.slot != nullptr && lookups < 200)
        {
            manager.UpdateTreeWind(tree.time, tree.slot, outside, &first.GetWind());
            time += 0.1f;
            manager.Update(time);
            ++lookups;
        }
        EXPECT_EQ(tree.slot, nullptr);
        EXPECT_GT(lookups, 1) << "it takes its transition first";
        EXPECT_EQ(manager.GetLocalWindCount(), 0u);
    }
}

// Checks that the manager's callback sits in the frame slot, then calls it directly and compares
// the time it passed on.
TEST_F(LocalWindTest, TheFrameStepSitsAtPosition58)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFrameCallback(kPlayerLoopWindZonesFrameUpdate), &SpeedTreeLocalWind::UpdateCallback);
    EXPECT_EQ(kPlayerLoopWindZonesFrameUpdate, 58);
    SpeedTreeLocalWind::UpdateCallback();
    // The time manager's time is narrowed to float before the comparison. Without a time manager
    // the expected time is 0.
    EXPECT_EQ(Manager().GetLastUpdateTime(),
              TimeManagerInstance() != nullptr ? static_cast<float>(TimeManagerInstance()->GetCurrentTime()) : 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
