// The vehicle registry: counts rounded to blocks of four, the raycast buffers' growth, removal
// moving the last vehicle into the hole (re-tagged at the next step), the work flag, the
// interface's slots and the ray pre-filter against an independent Python transcription.
#include "Modules/Vehicles/VehicleRegistry.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Modules/Vehicles/Tests/VehicleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Creates bodies with a chosen number of wheels and watches the registry's global state: vehicle
// and wheel counts, dirty bits, raycast buffers and filter tags. Adding or disabling wheels
// changes the counts at once, while buffer growth and new tags wait for the next simulation step,
// so the tests look both before and after one. The last tests turn to the rays, first calling the
// pre-filter directly with hand-packed filter words, then letting a whole car settle through slabs
// its rays must ignore.
class VehicleRegistryTest : public test::VehicleTest
{
protected:
    // A body at x with its wheels.
    Rigidbody* Vehicle(int wheels, float x)
    {
        GameObject* root = Node("vehicle");
        Place(*root, Vector3f(x, 5, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Rigidbody* body = Add<Rigidbody>(*root);
        // Wheels go two to a row: wheel 3 lands at x = 1, z = 1.
        for (int i = 0; i < wheels; ++i)
            Wheel(*root, "wheel", Vector3f(float(i % 2), -0.3f, float(i / 2)));
        return body;
    }
};

TEST_F(VehicleRegistryTest, WheelCountsRoundUpToFourAndTheBuffersGrowOnlyWhenShort)
{
    EXPECT_EQ(GetVehicleRaycastCapacity(), kVehicleInitialRaycasts);
    EXPECT_EQ(GetVehicleDirtyBitCapacity(), kVehicleRegistryReserve);
    EXPECT_FALSE(VehiclesHaveWork()) << "no vehicle, nothing dirty";
    for (int i = 0; i < 24; ++i)
        Vehicle(4, float(i) * 3);
    // One wheel still takes a block of four, so the total is 24 * 4 + 4 = 100.
    Vehicle(1, -10);
    EXPECT_EQ(GetRegisteredVehicleCount(), 25u);
    EXPECT_EQ(GetVehicleTotalWheelCount(), 100u);
    EXPECT_TRUE(VehiclesHaveWork());
    Step(1);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 128u) << "100 rays fit the first buffers";
    EXPECT_EQ(GetDirtyVehicles()->size(), 0u);
    for (int i = 0; i < 8; ++i)
        Vehicle(1, -20 - float(i) * 3);
    // Eight more single-wheel vehicles add 8 * 4 = 32, taking the total past the 128 rays the
    // buffers hold.
    EXPECT_EQ(GetVehicleTotalWheelCount(), 132u);
    Step(1);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 164u) << "132 rays and 32 spare";
    ASSERT_NE(GetVehicleBatchQuery(), nullptr);
    // The batch query keeps its own buffer size, so it has to follow the growth too.
    EXPECT_EQ(GetVehicleBatchQuery()->getDesc().queryMemory.raycastResultBufferSize, 164u);
}

TEST_F(VehicleRegistryTest, RemovingTheFirstOfThreeMovesTheLastIntoItsPlace)
{
    Rigidbody* bodies[3] = {Vehicle(1, 0), Vehicle(2, 5), Vehicle(1, 10)};
    // Gives the last body a shape of its own, whose filter tag must change along with its wheels'
    // tags.
    Add<BoxCollider>(bodies[2]->GetGameObject());
    Step(1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bodies[i]->GetVehicleIndex(), i);
    // One, two and one wheels each fill a block of four.
    EXPECT_EQ(GetVehicleTotalWheelCount(), 12u);
    void* moved = bodies[2]->GetVehicle();

    Transform* wheel = bodies[0]->GetGameObject().QueryTransform()->GetChild(0);
    // Disabling the only wheel of body 0 takes its vehicle out of the registry without a step.
    wheel->GetGameObject().QueryComponent<WheelCollider>()->SetEnabled(false);
    EXPECT_EQ(GetRegisteredVehicleCount(), 2u);
    EXPECT_EQ(GetVehicleTotalWheelCount(), 8u);
    EXPECT_EQ(bodies[2]->GetVehicleIndex(), 0);
    // Only the index changes; the vehicle object stays the same, so pointers to it remain good.
    EXPECT_EQ(bodies[2]->GetVehicle(), moved);
    EXPECT_EQ(GetRegisteredVehicle(0), moved);
    EXPECT_TRUE(IsVehicleDirtyBitSet(0));
    // The dirty bit moves with the vehicle, and its old slot must not stay marked.
    EXPECT_FALSE(IsVehicleDirtyBitSet(2));
    EXPECT_EQ(bodies[0]->GetVehicleIndex(), -1);

    auto* vehicle = static_cast<physx::PxVehicleNoDrive*>(moved);
    // The upper 16 bits hold the index plus one: slot 2 is tagged 3, and after the move to slot 0
    // it becomes 1. The dirty bit carries the change to the next step.
    EXPECT_EQ(vehicle->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 3u) << "still the old tag";
    Step(1);
    EXPECT_EQ(vehicle->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 1u);
    physx::PxShape* shape = nullptr;
    ASSERT_EQ(bodies[2]->GetActor()->getShapes(&shape, 1), 1u);
    EXPECT_EQ(shape->getQueryFilterData().word2 >> 16, 1u);
    EXPECT_FALSE(IsVehicleDirtyBitSet(0));
}

TEST_F(VehicleRegistryTest, TheInterfaceFillsItsTenSlotsAndTheSystemFreesEverything)
{
    const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
    EXPECT_NE(vehicles->HasWork, nullptr);
    EXPECT_NE(vehicles->ForgetCollider, nullptr);
    EXPECT_NE(vehicles->Update, nullptr);
    EXPECT_NE(vehicles->RecomputeSprungMasses, nullptr);
    EXPECT_NE(vehicles->GetWheelCollider, nullptr);
    EXPECT_NE(vehicles->SetVehicleDirty, nullptr);
    EXPECT_NE(vehicles->InitializeVehicleSDK, nullptr);
    EXPECT_NE(vehicles->InitializeVehicleSystem, nullptr);
    EXPECT_NE(vehicles->ShutdownVehicleSystem, nullptr);
    EXPECT_NE(vehicles->CloseVehicleSDK, nullptr);
    EXPECT_TRUE(physx::PxIsVehicleSDKInitialized());
    ASSERT_NE(GetVehicleFrictionPairs(), nullptr);
    EXPECT_EQ(GetVehicleFrictionPairs()->getNbSurfaceTypes(), 1u);
    EXPECT_EQ(GetVehicleFrictionPairs()->getNbTireTypes(), 1u);

    Rigidbody* body = Vehicle(2, 0);
    EXPECT_EQ(vehicles->GetWheelCollider(body->GetVehicle(), 1),
              body->GetGameObject().QueryTransform()->GetChild(1)->GetGameObject().QueryComponent<WheelCollider>());
    // Index 7 lies beyond the two wheels and beyond their block of four as well.
    EXPECT_EQ(vehicles->GetWheelCollider(body->GetVehicle(), 7), nullptr) << "past the wheels";
    // The scene's release frees every vehicle; the bodies forget them when their wheels go.
    vehicles->ShutdownVehicleSystem();
    EXPECT_EQ(GetRegisteredVehicleCount(), 0u);
    EXPECT_EQ(GetVehicleTotalWheelCount(), 0u);
    EXPECT_EQ(GetVehicleRaycastCapacity(), 0u);
    EXPECT_EQ(GetVehicleBatchQuery(), nullptr);
    EXPECT_FALSE(VehiclesHaveWork());
    EXPECT_EQ(body->GetVehicle(), nullptr);
    EXPECT_EQ(body->GetVehicleIndex(), -1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(body->GetGameObject().QueryTransform()->GetChild(i)->GetGameObject().QueryComponent<WheelCollider>()->GetWheelIndex(),
                  -1);
    // Starts the system again so that the fixture's teardown has one to shut down.
    vehicles->InitializeVehicleSystem();
    EXPECT_EQ(GetVehicleRaycastCapacity(), kVehicleInitialRaycasts);
}

// Every combination of the pre-filter's seven inputs from real colliders: the wheel, boxes that
// are or are not triggers and ignore the wheel or not, layers that do or do not ignore it.
TEST_F(VehicleRegistryTest, ThePreFilterMatchesItsTranscription)
{
    Rigidbody* body = Vehicle(1, 0);
    WheelCollider* wheel = body->GetGameObject().QueryTransform()->GetChild(0)->GetGameObject().QueryComponent<WheelCollider>();
    // Indexed by trigger, then by whether the wheel ignores the box, so a table row can pick its
    // collider directly.
    BoxCollider* boxes[2][2];
    for (int trigger = 0; trigger < 2; ++trigger)
        for (int pair = 0; pair < 2; ++pair)
        {
            GameObject* node = Node("box");
            boxes[trigger][pair] = Add<BoxCollider>(*node);
            boxes[trigger][pair]->SetIsTrigger(trigger != 0);
            if (pair != 0)
                wheel->IgnoreCollision(*boxes[trigger][pair], true);
        }
    // Layer 9 stands for the ignoring case and layer 10 for the other; the query is on layer 8.
    manager->IgnoreLayerCollision(8, 9, true);
    // Filter data has 32-bit words, so a pointer travels as two halves.
    const auto low = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    const auto high = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 32); };

    std::istringstream table(Reference("prefilter"));
    int same, noWheel, trigger, layers, pair, wheelBit, shapeBit, answer, rows = 0;
    while (table >> same >> noWheel >> trigger >> layers >> pair >> wheelBit >> shapeBit >> answer)
    {
        const Collider* other = boxes[trigger][pair];
        // Packed as layer, low pointer half, tag with flag bit, high pointer half. A missing wheel
        // is two zero halves.
        physx::PxFilterData query(8, noWheel ? 0 : low(wheel), (1u << 16) | (wheelBit ? 16u : 0u), noWheel ? 0 : high(wheel));
        // Tag 1 equals the query's tag and means the same car; tag 2 is another one.
        physx::PxFilterData object(layers ? 9 : 10, low(other), ((same ? 1u : 2u) << 16) | (shapeBit ? 16u : 0u), high(other));
        physx::PxHitFlags flags;
        EXPECT_EQ(static_cast<int>(VehicleRaycastPreFilter(query, object, nullptr, 0, flags)), answer)
            << same << noWheel << trigger << layers << pair << wheelBit << shapeBit;
        ++rows;
    }
    // Seven yes-or-no inputs make 2^7 = 128 rows, so a short or empty table fails here.
    EXPECT_EQ(rows, 128);
    manager->IgnoreLayerCollision(8, 9, false);
    for (auto& row : boxes)
        for (BoxCollider* box : row)
            wheel->IgnoreCollision(*box, false);
}

// A wheel's ray never stops on its own car, a trigger, or an ignoring layer: such a car falls
// through to the ground.
TEST_F(VehicleRegistryTest, RaysPassTheirOwnCarTriggersAndIgnoringLayers)
{
    Ground();
    test::Car car = MakeCar();
    // A trigger slab and a slab on an ignoring layer just under the wheels.
    GameObject* triggerSlab = Node("trigger slab");
    // Spans y from 0.175 to 0.225, below the chassis, whose underside rests at 0.55, but in the
    // way of the wheels' rays.
    Place(*triggerSlab, Vector3f(0, 0.2f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    BoxCollider* trigger = Add<BoxCollider>(*triggerSlab);
    trigger->SetSize(Vector3f(10, 0.05f, 10));
    trigger->SetIsTrigger(true);
    GameObject* layerSlab = Node("layer slab");
    Place(*layerSlab, Vector3f(0, 0.1f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    layerSlab->SetLayer(9);
    Add<BoxCollider>(*layerSlab)->SetSize(Vector3f(10, 0.05f, 10));
    // The car's parts are left on layer 0, so this makes the second slab invisible to them.
    manager->IgnoreLayerCollision(0, 9, true);
    Step(60);
    for (WheelCollider* wheel : car.wheels)
    {
        WheelHit hit;
        ASSERT_TRUE(wheel->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->GetGameObject().GetName(), std::string("ground"));
        // A ray that stopped on a slab would report a height near 0.225 or 0.125 instead of 0.
        EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    }
    manager->IgnoreLayerCollision(0, 9, false);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
