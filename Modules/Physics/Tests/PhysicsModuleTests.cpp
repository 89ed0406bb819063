// The module's start-up and shut-down of PhysX on the real engine, its interface, and the three
// callback objects PhysX runs on.
#include "Modules/Physics/Module/PhysicsModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Physics/Joints/FixedJoint.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Materials/PhysicMaterial.h"
#include "Modules/Physics/Module/PhysXCallbacks.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/ScopedStoppedJobQueue.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(PhysicsModule, TheClassInitialisationStartedPhysXWithASceneAndTheBuiltinMaterial)
{
    ASSERT_TRUE(IsPhysicsStarted());
    ASSERT_NE(GetPhysicsFoundation(), nullptr);
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    EXPECT_NE(GetPhysicsCooking(), nullptr);
    EXPECT_NE(GetPhysicsTransformInterestMap(), nullptr);
    physx::PxScene* scene = GetPhysicsScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(GetPhysicsFoundation()->getErrorLevel(), static_cast<physx::PxErrorCode::Enum>(0xFFFFFF7D));
    EXPECT_EQ(scene->getBroadPhaseType(), physx::PxBroadPhaseType::eSAP);
    EXPECT_EQ(static_cast<uint32_t>(scene->getFlags()), 0x4u | 0x200u) << "continuous detection and PCM";
    EXPECT_EQ(scene->getCpuDispatcher(), &GetPhysXCpuDispatcher());
    const physx::PxVec3 gravity = scene->getGravity();
    EXPECT_FLOAT_EQ(gravity.y, -9.81f);

    // The built-in material is the SDK's first.
    physx::PxMaterial* first = nullptr;
    ASSERT_EQ(GetPhysicsSDK()->getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, GetBuiltinPhysicsMaterial());

    const physx::PxTolerancesScale& scale = GetPhysicsSDK()->getTolerancesScale();
    EXPECT_FLOAT_EQ(scale.length, 1.0f);
    EXPECT_FLOAT_EQ(scale.mass, 1000.0f);
    EXPECT_FLOAT_EQ(scale.speed, 10.0f);
    const physx::PxCookingParams& cooking = GetPhysicsCooking()->getParams();
    EXPECT_FLOAT_EQ(cooking.skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(cooking.areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(cooking.meshSizePerformanceTradeOff, 0.55f);

    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    EXPECT_NE(systems.scale, -1);
    EXPECT_NE(systems.positionRotation, -1);
    EXPECT_NE(systems.full, -1);
    EXPECT_NE(systems.animation, -1);
    EXPECT_NE(systems.hierarchy, -1);
}

// The module's classes carry its name; the manager holds the class callbacks.
TEST(PhysicsModule, TheModulesClassesAreRegisteredUnderItsName)
{
    const TypeRecord* manager = PhysicsManager::GetStaticTypeRecord();
    const TypeRecord* material = PhysicMaterial::GetStaticTypeRecord();
    EXPECT_EQ(manager->classID, 55);
    EXPECT_STREQ(manager->module, "Physics");
    EXPECT_EQ(material->classID, 134);
    EXPECT_STREQ(material->module, "Physics");
}

// Start-up and shut-down as the engine runs them: PhysX goes and comes back; the stop leaves no
// live allocation of the engine's, and takes the scene-reset hook with it.
TEST(PhysicsModule, StoppingReleasesEveryPhysXAllocationAndStartingAgainRebuildsIt)
{
    ASSERT_TRUE(GetEngineCallbacks().sceneObjectsDestroyed.Contains(&ResetPhysicsSceneAfterUnload));
    StopPhysX();
    EXPECT_FALSE(IsPhysicsStarted());
    EXPECT_EQ(GetPhysicsSDK(), nullptr);
    EXPECT_EQ(GetPhysicsScene(), nullptr);
    EXPECT_EQ(GetPhysicsCooking(), nullptr);
    EXPECT_EQ(GetBuiltinPhysicsMaterial(), nullptr);
    EXPECT_EQ(GetPhysicsFoundation(), nullptr);
    EXPECT_EQ(GetPhysicsTransformInterestMap(), nullptr);
    EXPECT_EQ(physx::PxGetLiveAllocationCount(), 0u);
    EXPECT_FALSE(GetEngineCallbacks().sceneObjectsDestroyed.Contains(&ResetPhysicsSceneAfterUnload));
    EXPECT_EQ(GetPhysicsTransformSystems().scale, -1);

    test::LogCapture capture;
    StartPhysX();
    EXPECT_TRUE(capture.Messages().empty()) << capture.Messages()[0];
    EXPECT_TRUE(IsPhysicsStarted());
    EXPECT_NE(GetPhysicsScene(), nullptr);
    EXPECT_NE(GetBuiltinPhysicsMaterial(), nullptr);
    EXPECT_TRUE(GetEngineCallbacks().sceneObjectsDestroyed.Contains(&ResetPhysicsSceneAfterUnload));
}

// The module's initialise callback installs the interface (the player runs it before the
// classes start; this program starts no modules); the slots of operations not built yet stay
// null for their callers to skip. The clean-up callback removes it.
TEST(PhysicsModule, TheInterfaceHoldsTheSettingsOperations)
{
    CreatePhysicsInterface();
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->GetGravity, nullptr);
    ASSERT_NE(physics->Unused, nullptr);
    ASSERT_NE(physics->GetAutoSyncTransforms, nullptr);
    ASSERT_NE(physics->SetAutoSyncTransforms, nullptr);
    physics->Unused();
    EXPECT_NE(physics->CookMeshForm, nullptr);
    EXPECT_NE(physics->CookMeshToBytes, nullptr);
    EXPECT_NE(physics->CreateHeightField, nullptr);
    EXPECT_NE(physics->ReleaseTriangleMeshForm, nullptr);
    EXPECT_NE(physics->ReleaseConvexMeshForm, nullptr);
    EXPECT_NE(physics->CreateMeshFormFromCookedData, nullptr);
    EXPECT_NE(physics->GetMeshColliderMesh, nullptr);
    EXPECT_NE(physics->GetColliderShape, nullptr);
    EXPECT_NE(physics->GetCollidersInChildren, nullptr);
    EXPECT_NE(physics->SetCapsuleColliderHeight, nullptr);
    // Without a loaded manager: the default gravity, no automatic sync.
    if (GetPhysicsManager() == nullptr)
    {
        const Vector3f gravity = physics->GetGravity();
        EXPECT_FLOAT_EQ(gravity.y, -9.81f);
        EXPECT_FALSE(physics->GetAutoSyncTransforms());
    }

    DestroyPhysicsInterface();
    EXPECT_EQ(GetPhysicsInterface(), nullptr);
}

TEST(PhysXErrorCallback, ReportsBecomeErrorsWithThePrefixAndDebugWarningsAreDropped)
{
    struct Case
    {
        physx::PxErrorCode::Enum code;
        std::vector<LogType> types;
    };
    const Case cases[] = {
        {physx::PxErrorCode::ePERF_WARNING, {}},
        {physx::PxErrorCode::eDEBUG_WARNING, {}},
        {physx::PxErrorCode::eINVALID_PARAMETER, {kLogTypeError}},
        {physx::PxErrorCode::eINVALID_OPERATION, {kLogTypeError}},
        {physx::PxErrorCode::eDEBUG_INFO, {kLogTypeLog, kLogTypeError}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(static_cast<int>(entry.code));
        test::LogCapture capture;
        GetPhysXErrorCallback().reportError(entry.code, "shape is bad", "SomeEngineFile.cpp", 77);
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), entry.types.size());
        for (size_t i = 0; i < records.size(); ++i)
        {
            EXPECT_EQ(records[i].type, entry.types[i]);
            EXPECT_EQ(records[i].message, "[Physics.PhysX] shape is bad");
        }
        // The error carries the engine's own file.
        if (!records.empty())
        {
            EXPECT_EQ(records.back().file, "SomeEngineFile.cpp");
        }
    }
}

TEST(PhysXErrorCallback, ALongMessageIsCutAfterThePrefixIsApplied)
{
    const std::string message(12000, 'x');
    test::LogCapture capture;
    GetPhysXErrorCallback().reportError(physx::PxErrorCode::eINVALID_PARAMETER, message.c_str(), "f.cpp", 1);
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].size(), 10239u);
    EXPECT_EQ(messages[0], "[Physics.PhysX] " + std::string(10239 - 16, 'x'));
}

TEST(PhysXAllocator, BlocksAreAlignedTo16AndFreedUnderTheLabel)
{
    for (size_t size : {size_t(1), size_t(24), size_t(4096)})
    {
        void* block = GetPhysXAllocator().allocate(size, "type", "file", 1);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        GetPhysXAllocator().deallocate(block);
    }
}

class CountingTask final : public physx::PxBaseTask
{
public:
    void run() override { ran.fetch_add(1); }
    const char* getName() const override { return "counting"; }
    void release() override
    {
        // Released after running, never before.
        releasedAfterRun = ran.load() == 1;
        released.store(true);
    }
    std::atomic<int> ran{0};
    std::atomic<bool> released{false};
    bool releasedAfterRun = false;
};

TEST(PhysXCpuDispatcher, ATaskRunsOnTheJobQueueThenIsReleased)
{
    CountingTask task;
    GetPhysXCpuDispatcher().submitTask(task);
    while (!task.released.load())
        ExecuteOneJobFromQueue();
    EXPECT_EQ(task.ran.load(), 1);
    EXPECT_TRUE(task.releasedAfterRun);
}

// The simulation waits for every task it hands over: without a job system, and on a queue that
// has stopped (quitting), the task has run and been released when the submit returns.
TEST(PhysXCpuDispatcher, ATaskThatIsNotScheduledRunsHereThenIsReleased)
{
    for (test::JobQueueState state : {test::JobQueueState::kNone, test::JobQueueState::kStopped})
    {
        test::ScopedJobQueueState queue(state);
        test::LogCapture log;
        CountingTask task;
        GetPhysXCpuDispatcher().submitTask(task);
        EXPECT_EQ(task.ran.load(), 1) << test::JobQueueStateName(state);
        EXPECT_TRUE(task.released.load());
        EXPECT_TRUE(task.releasedAfterRun);
    }
}

TEST(PhysXCpuDispatcher, TheWorkerCountCountsTheMainThreadToo)
{
    EXPECT_EQ(GetPhysXCpuDispatcher().getWorkerCount(), static_cast<physx::PxU32>(GetJobWorkerCount()) + 1u);
}
CallbackListBase::AnyFunction TakeLast(CallbackList<void()>& list)
{
    CallbackListBase::Entry entry;
    if (!list.ReadEntry(list.GetCount() - 1, entry))
        return nullptr;
    list.Unregister(reinterpret_cast<void (*)()>(entry.function));
    return entry.function;
}

// The registration adds one entry to each of the three lists, as plain functions.
TEST(PhysicsModule, RegistrationAddsTheBindingsTheInterfaceAndItsRemoval)
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterPhysicsModule();
    EXPECT_EQ(TakeLast(lists.moduleCleanup), reinterpret_cast<CallbackListBase::AnyFunction>(&DestroyPhysicsInterface));
    EXPECT_EQ(TakeLast(lists.moduleInitialize), reinterpret_cast<CallbackListBase::AnyFunction>(&CreatePhysicsInterface));
    EXPECT_EQ(TakeLast(lists.moduleRegisterBindings), reinterpret_cast<CallbackListBase::AnyFunction>(&RegisterPhysicsBindings));
}

PlayerLoopCallback s_Positions[kPlayerLoopPositionCount] = {};
void WritePosition(PlayerLoopPosition position, PlayerLoopCallback callback) { s_Positions[position] = callback; }
PlayerLoopCallback ReadPosition(PlayerLoopPosition position) { return s_Positions[position]; }
bool Playing() { return true; }
bool Rendering() { return true; }
const ModuleFrameSlots kFrame = {&WritePosition, &ReadPosition, &Playing, &Rendering, nullptr, nullptr, nullptr};

// Start-up takes positions 33, 45 and 51 through the frame door; stopping gives them back.
TEST(PhysicsModule, StartUpTakesItsThreeFramePositionsAndStoppingGivesThemBack)
{
    const ModuleFrameSlots* saved = GetFrameSlotsInterface();
    SetFrameSlotsInterface(&kFrame);
    StopPhysX();
    for (PlayerLoopCallback& position : s_Positions)
        position = nullptr;
    StartPhysX();
    for (int position = 0; position < kPlayerLoopPositionCount; ++position)
    {
        const bool physics = position == 33 || position == 45 || position == 51;
        EXPECT_EQ(s_Positions[position] != nullptr, physics) << position;
    }
    // The fixed step runs with no manager loaded and with an empty scene alike.
    s_Positions[45]();
    StopPhysX();
    for (PlayerLoopCallback position : s_Positions)
        EXPECT_EQ(position, nullptr);
    SetFrameSlotsInterface(saved);
    StartPhysX();
    EXPECT_NE(GetPhysicsScene(), nullptr);
}

// The simulation finds the joints through the record PhysX's start installs: a joint's ID names
// its component, any other object's none, and a joint with no engine joint applied no force.
// Stopping takes the record away again.
TEST(PhysicsModule, StartUpInstallsTheJointBreakRecordAndStoppingRemovesIt)
{
    StopPhysX();
    EXPECT_EQ(GetPhysicsJointBreakHooks(), nullptr);
    StartPhysX();
    const PhysicsJointBreakHooks* hooks = GetPhysicsJointBreakHooks();
    ASSERT_EQ(hooks, &GetJointBreakHooks());
    Object* joint = ProduceObject(nullptr, FixedJoint::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    Object* material = ProduceObject(nullptr, PhysicMaterial::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    Component* found = hooks->aliveJoint(joint->GetInstanceID());
    EXPECT_EQ(found, static_cast<Component*>(static_cast<FixedJoint*>(joint)));
    EXPECT_EQ(hooks->aliveJoint(material->GetInstanceID()), nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(hooks->lastForceMagnitude(*found), 0.0f);
    Object::Delete(joint);
    Object::Delete(material);
}

// What the vehicles and cloth modules hear, in order, with whether the SDK and the scene exist.
std::vector<std::string> s_Heard;
void Hear(const char* what)
{
    s_Heard.push_back(std::string(what) + (GetPhysicsSDK() != nullptr ? " sdk" : "") + (GetPhysicsScene() != nullptr ? " scene" : ""));
}
const VehiclesModuleInterface kVehicles = {
    .InitializeVehicleSDK = [] { Hear("vehicle library"); },
    .InitializeVehicleSystem = [] { Hear("vehicle system"); },
    .ShutdownVehicleSystem = [] { Hear("vehicle system off"); },
    .CloseVehicleSDK = [] { Hear("vehicle library off"); },
};
const ClothModuleInterface kCloth = {
    .SetGravity = [](const Vector3f& gravity) { Hear(gravity.z == 2.0f ? "cloth gravity" : "cloth other gravity"); },
    .RegisterClothModule = [] { Hear("cloth module"); },
    .ForgetClothScene = [] { Hear("cloth scene forgotten"); },
    .ReleaseClothScene = [] { Hear("cloth scene released"); },
    .SetInterCollisionDistance = [](float) { Hear("cloth distance"); },
};

// Start-up tells the vehicles and cloth modules after the first scene exists; the scene's
// release comes before the vehicle library closes, and the SDK outlives both.
TEST(PhysicsModule, TheVehiclesAndClothModulesHearStartUpAndShutDownInOrder)
{
    SetVehiclesInterface(&kVehicles);
    SetClothInterface(&kCloth);
    s_Heard.clear();
    StopPhysX();
    StartPhysX();
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"vehicle system off sdk scene", "cloth scene released sdk scene",
                                                 "vehicle library off sdk", "vehicle system sdk scene", "cloth scene forgotten sdk scene",
                                                 "vehicle library sdk scene", "cloth module sdk scene"}));

    // The manager's gravity and inter-collision distance reach the cloth module on a change only.
    s_Heard.clear();
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    manager->Reset();
    manager->SetGravity(Vector3f(0.0f, -9.81f, 0.0f));
    manager->SetGravity(Vector3f(0.0f, -9.81f, 2.0f));
    manager->SetClothInterCollisionDistance(0.0f);
    manager->SetClothInterCollisionDistance(0.5f);
    EXPECT_EQ(s_Heard, (std::vector<std::string>{"cloth gravity sdk scene", "cloth distance sdk scene"}));
    Object::Delete(manager);
    SetVehiclesInterface(nullptr);
    SetClothInterface(nullptr);
    GetPhysicsScene()->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
}

// The managed classes come from the module's assembly, once per domain.
TEST(PhysicsModuleClasses, TheElevenEntriesAreFoundInTheModulesAssembly)
{
    test::ScopedScriptingManager scripting;
    test::LogCapture capture;
    const PhysicsModuleClasses* classes = GetPhysicsModuleClasses();
    ASSERT_NE(classes, nullptr);
    EXPECT_TRUE(capture.Messages().empty()) << capture.Messages()[0];
    const void* entries[] = {classes->boxCollider,  classes->capsuleCollider, classes->collider,
                             classes->collision,    classes->contactPoint,    classes->controllerColliderHit,
                             classes->meshCollider, classes->raycast,         classes->raycastAll,
                             classes->raycastHit,   classes->sphereCollider};
    for (const void* entry : entries)
        EXPECT_NE(entry, nullptr);
    EXPECT_EQ(GetPhysicsModuleClasses(), classes);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
