/*
 * Checks how AwakeOrderQueue sorts objects into 18 buckets by class and wakes them bucket by
 * bucket. Probe classes registered under engine class names append a record to a shared call log
 * whenever they are woken or consistency-checked, and the tests compare that log with an expected
 * order. The fixture registers the classes once, clears the log and installs the scripting hooks
 * before each test, then deletes the objects the test made. Two drains are compared throughout:
 * the sorted one, by ascending instance ID, and the in-order one, by addition order with scripts
 * arranged by execution order.
 */
#include "Runtime/Serialization/AwakeOrderQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What an awake or consistency check saw, in call order.
struct Call
{
    InstanceID instanceID;
    // Selects which fields carry meaning: a 'c' record holds 0 for both mode and restrictions,
    // since a consistency check is given no mode.
    char kind; // 'a' awake, 'c' consistency check
    int mode;
    // Sampled inside the callback, so it shows what was in force during the awake, not before or
    // after the drain.
    uint32_t restrictions;
    void* scriptingContext;
};
std::vector<Call> s_Calls;
// Needed because the threaded test wakes probes from four threads at once. The tests read s_Calls
// without the lock, which works because no worker is running at that point.
std::mutex s_CallsMutex;

void RecordCall(const Call& call)
{
    std::lock_guard<std::mutex> lock(s_CallsMutex);
    s_Calls.push_back(call);
}

class AwakeProbe : public Object
{
public:
    explicit AwakeProbe(MemoryLabel label) : Object(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Records first and runs onAwake last, so the log entry of an object precedes any effect its
    // hook has, such as destroying another queued object.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        RecordCall(Call{GetInstanceID(), 'a', awakeMode, GetObjectCallbackRestrictions(), GetScriptingContext()});
        // Relaxed order is enough for these two atomics: the threaded test reads them after
        // joining the workers, and the join makes the writes visible.
        awakeCount.fetch_add(1, std::memory_order_relaxed);
        lastMode.store(awakeMode, std::memory_order_relaxed);
        if (onAwake != nullptr)
            onAwake(this);
    }
    void CheckConsistency() override { RecordCall(Call{GetInstanceID(), 'c', 0, 0, GetScriptingContext()}); }

    // Reaches the queue through ProbeExecutionOrder, the installed scripting hook. Setting it on a
    // class that is not a script is expected to have no effect.
    int32_t executionOrder = 0;
    // A plain function pointer, so a test can assign only a lambda without captures; whatever the
    // hook needs travels through userData.
    void (*onAwake)(AwakeProbe* self) = nullptr;
    void* userData = nullptr;
    std::atomic<int> awakeCount{0};
    // Stays -1 until the first awake.
    std::atomic<int> lastMode{-1};
};
TypeRecord AwakeProbe::s_TypeRecord;

// One test class per engine class the bucket chain names, registered under that name.
#define MORIX_AWAKE_TEST_CLASS(Name, Base)                                                                                                 \
    class Name : public Base                                                                                                               \
    {                                                                                                                                      \
    public:                                                                                                                                \
        explicit Name(MemoryLabel label) : Base(label) {}                                                                                  \
        static TypeRecord s_TypeRecord;                                                                                                    \
        const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }                                                         \
    };                                                                                                                                     \
    TypeRecord Name::s_TypeRecord;

// The base named here has to agree with the base column of kClassRows, because the registry learns
// the hierarchy from that table and not from C++ inheritance.
MORIX_AWAKE_TEST_CLASS(TestComponent, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestTransform, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestRectTransform, TestTransform)
MORIX_AWAKE_TEST_CLASS(TestMonoBehaviour, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestAnimator, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestRigidbody, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestRigidbody2D, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestCollider2D, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestBoxCollider2D, TestCollider2D)
MORIX_AWAKE_TEST_CLASS(TestCompositeCollider2D, TestCollider2D)
MORIX_AWAKE_TEST_CLASS(TestCanvas, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestSortingGroup, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestGrid, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestTilemap, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestNavMeshAgent, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestLight, TestComponent)
MORIX_AWAKE_TEST_CLASS(TestGameObject, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestGameManager, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestTagManager, TestGameManager)
MORIX_AWAKE_TEST_CLASS(TestMaterial, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestShader, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestTexture, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestRenderTexture, TestTexture)
MORIX_AWAKE_TEST_CLASS(TestTerrainData, AwakeProbe)
MORIX_AWAKE_TEST_CLASS(TestMesh, AwakeProbe)
#undef MORIX_AWAKE_TEST_CLASS

struct ClassRow
{
    // Must be the s_TypeRecord that the class returns from GetTypeRecord, otherwise its objects
    // would report a type that was never registered.
    TypeRecord* record;
    TypeRecord* base;
    const char* name;
    // Null marks the class as abstract when it is registered, as for Component, Collider2D and
    // Texture.
    ObjectFactory factory;
};

// Gives each class a function with an address that fits ClassRow::factory, with the class fixed by
// the template argument.
template<class T>
Object* Make(MemoryLabel label, CreationMode mode)
{
    return ProduceObjectOfClass<T>(label, mode);
}

// Each base stands above the classes derived from it, for example Texture before RenderTexture;
// keep that order when adding a row. The position also decides the class ID, counted up from
// 97001.
const ClassRow kClassRows[] = {
    {&AwakeProbe::s_TypeRecord, &Object::s_TypeRecord, "AwakeProbe", nullptr},
    {&TestComponent::s_TypeRecord, &AwakeProbe::s_TypeRecord, "Component", nullptr},
    {&TestTransform::s_TypeRecord, &TestComponent::s_TypeRecord, "Transform", &Make<TestTransform>},
    {&TestRectTransform::s_TypeRecord, &TestTransform::s_TypeRecord, "RectTransform", &Make<TestRectTransform>},
    {&TestMonoBehaviour::s_TypeRecord, &TestComponent::s_TypeRecord, "MonoBehaviour", &Make<TestMonoBehaviour>},
    {&TestAnimator::s_TypeRecord, &TestComponent::s_TypeRecord, "Animator", &Make<TestAnimator>},
    {&TestRigidbody::s_TypeRecord, &TestComponent::s_TypeRecord, "Rigidbody", &Make<TestRigidbody>},
    {&TestRigidbody2D::s_TypeRecord, &TestComponent::s_TypeRecord, "Rigidbody2D", &Make<TestRigidbody2D>},
    {&TestCollider2D::s_TypeRecord, &TestComponent::s_TypeRecord, "Collider2D", nullptr},
    {&TestBoxCollider2D::s_TypeRecord, &TestCollider2D::s_TypeRecord, "BoxCollider2D", &Make<TestBoxCollider2D>},
    {&TestCompositeCollider2D::s_TypeRecord, &TestCollider2D::s_TypeRecord, "CompositeCollider2D", &Make<TestCompositeCollider2D>},
    {&TestCanvas::s_TypeRecord, &TestComponent::s_TypeRecord, "Canvas", &Make<TestCanvas>},
    {&TestSortingGroup::s_TypeRecord, &TestComponent::s_TypeRecord, "SortingGroup", &Make<TestSortingGroup>},
    {&TestGrid::s_TypeRecord, &TestComponent::s_TypeRecord, "Grid", &Make<TestGrid>},
    {&TestTilemap::s_TypeRecord, &TestComponent::s_TypeRecord, "Tilemap", &Make<TestTilemap>},
    {&TestNavMeshAgent::s_TypeRecord, &TestComponent::s_TypeRecord, "NavMeshAgent", &Make<TestNavMeshAgent>},
    {&TestLight::s_TypeRecord, &TestComponent::s_TypeRecord, "Light", &Make<TestLight>},
    {&TestGameObject::s_TypeRecord, &AwakeProbe::s_TypeRecord, "GameObject", &Make<TestGameObject>},
    {&TestGameManager::s_TypeRecord, &AwakeProbe::s_TypeRecord, "GameManager", nullptr},
    {&TestTagManager::s_TypeRecord, &TestGameManager::s_TypeRecord, "TagManager", &Make<TestTagManager>},
    {&TestMaterial::s_TypeRecord, &AwakeProbe::s_TypeRecord, "Material", &Make<TestMaterial>},
    {&TestShader::s_TypeRecord, &AwakeProbe::s_TypeRecord, "Shader", &Make<TestShader>},
    {&TestTexture::s_TypeRecord, &AwakeProbe::s_TypeRecord, "Texture", nullptr},
    {&TestRenderTexture::s_TypeRecord, &TestTexture::s_TypeRecord, "RenderTexture", &Make<TestRenderTexture>},
    {&TestTerrainData::s_TypeRecord, &AwakeProbe::s_TypeRecord, "TerrainData", &Make<TestTerrainData>},
    {&TestMesh::s_TypeRecord, &AwakeProbe::s_TypeRecord, "Mesh", &Make<TestMesh>},
};

// The cast is unchecked, so it holds only for objects derived from AwakeProbe, as all the objects
// made in these tests are.
int32_t ProbeExecutionOrder(const Object* object) { return static_cast<const AwakeProbe*>(object)->executionOrder; }
const ScriptingRuntimeHooks kScriptingHooks = [] {
    ScriptingRuntimeHooks hooks;
    hooks.getScriptExecutionOrder = &ProbeExecutionOrder;
    return hooks;
}();

// The classes are registered once and numbered with everything else.
void RegisterAwakeTestClasses()
{
    // Suite set-up can run again in the same process, for example with --gtest_repeat, and a
    // second pass would register the same records twice.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    TypeRegistry& registry = GetTypeRegistry();
    int32_t classID = 97001;
    for (const ClassRow& row : kClassRows)
    {
        TypeRegistrationDesc desc;
        desc.type = row.record;
        desc.init.base = row.base;
        desc.init.factory = row.factory;
        desc.init.className = row.name;
        desc.init.classID = classID++;
        desc.init.isAbstract = row.factory == nullptr ? 1 : 0;
        registry.RegisterType(desc);
    }
    // Has to come after the loop and before the table write below, which uses the typeIndex of
    // TestNavMeshAgent as its subscript.
    registry.AssignTypeIndices();
    ResolveAwakeOrderClasses(registry);
    // Places a class that is not a script in the script bucket, 17, with a class-wide execution
    // order of -100. By its base class alone it would land in bucket 14 with the other components.
    // Several tests rely on this entry.
    GetTypeAwakeOrderTable()[TestNavMeshAgent::s_TypeRecord.typeIndex] = TypeAwakeOrderEntry{17, -100};
}

class AwakeOrderQueueTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterAwakeTestClasses(); }

    void SetUp() override
    {
        s_Calls.clear();
        SetScriptingRuntimeHooks(&kScriptingHooks);
    }

    void TearDown() override
    {
        // Goes by ID because a test may already have destroyed the object, which would leave a
        // stored pointer dangling.
        for (InstanceID instanceID : m_Made)
            DeleteObjectByInstanceID(instanceID, false);
        // These are deleted by pointer: they were not entered in the instance-ID map when made, so
        // a lookup by ID could miss them.
        for (AwakeProbe* loose : m_Loose)
            Object::DeleteWithoutStore(loose);
        SetScriptingRuntimeHooks(nullptr);
        SetObjectStoreHooks(nullptr);
        s_Calls.clear();
    }

    // A registered object of the class; a positive ID stands for a loaded object.
    template<class T>
    T* MakeObject(InstanceID instanceID = 0, int32_t executionOrder = 0)
    {
        // An instanceID of 0 asks for a run-time ID, which is negative. That is why the ID is read
        // back from the object below instead of reusing the argument.
        Object* object = ProduceObject(nullptr, &T::s_TypeRecord, instanceID, kMemDefault, CreationMode::kRegister);
        T* probe = static_cast<T*>(object);
        probe->executionOrder = executionOrder;
        m_Made.push_back(probe->GetInstanceID());
        return probe;
    }

    // Produced with its ID but left out of the instance-ID map, as loading does.
    template<class T>
    T* MakeUnregistered(InstanceID instanceID)
    {
        T* probe = static_cast<T*>(ProduceObject(nullptr, &T::s_TypeRecord, instanceID, kMemDefault, CreationMode::kDeferInsert));
        m_Loose.push_back(probe);
        return probe;
    }

    // Leaves out the consistency checks, so tests that turn them on can still compare the plain
    // awake order.
    static std::vector<InstanceID> AwokenIDs()
    {
        std::vector<InstanceID> ids;
        for (const Call& call : s_Calls)
            if (call.kind == 'a')
                ids.push_back(call.instanceID);
        return ids;
    }

    // Lists the entries in bucket order and, within a bucket, in their current order, which shows
    // whether a drain has rearranged them.
    static std::vector<InstanceID> QueuedIDs(const AwakeOrderQueue& queue)
    {
        dynamic_array<InstanceID> ids(kMemTempAlloc);
        queue.CollectInstanceIDs(ids);
        return std::vector<InstanceID>(ids.begin(), ids.end());
    }

    // Holds IDs for objects registered in the map, while m_Loose holds pointers to the others. An
    // object belongs in one of the two, or it would outlive its test.
    std::vector<InstanceID> m_Made;
    std::vector<AwakeProbe*> m_Loose;
};

TEST_F(AwakeOrderQueueTest, ClassesGoToTheBucketsOfTheirKind)
{
    struct Case
    {
        const TypeRecord* type;
        int bucket;
    };
    // Abstract bases are listed too, since the bucket depends on the type record and needs no
    // object. Derived classes follow their base unless a closer rule exists: BoxCollider2D shares
    // 13 with Collider2D, but CompositeCollider2D gets 12 and so wakes before the other 2D
    // colliders. A null type and a class with no rule of its own both fall to 7.
    const Case cases[] = {
        // clang-format off
        {&TestTagManager::s_TypeRecord, 0},       {&TestGameManager::s_TypeRecord, 0},   {&TestGameObject::s_TypeRecord, 1},
        {&TestTransform::s_TypeRecord, 2},        {&TestRectTransform::s_TypeRecord, 2}, {&TestTexture::s_TypeRecord, 3},
        {&TestRenderTexture::s_TypeRecord, 3},    {&TestShader::s_TypeRecord, 4},        {&TestMaterial::s_TypeRecord, 5},
        {&TestTerrainData::s_TypeRecord, 6},      {&TestMesh::s_TypeRecord, 7},          {&AwakeProbe::s_TypeRecord, 7},
        {nullptr, 7},                             {&TestCanvas::s_TypeRecord, 8},        {&TestGrid::s_TypeRecord, 9},
        {&TestTilemap::s_TypeRecord, 10},         {&TestRigidbody::s_TypeRecord, 11},    {&TestRigidbody2D::s_TypeRecord, 11},
        {&TestCompositeCollider2D::s_TypeRecord, 12}, {&TestBoxCollider2D::s_TypeRecord, 13}, {&TestCollider2D::s_TypeRecord, 13},
        {&TestLight::s_TypeRecord, 14},           {&TestComponent::s_TypeRecord, 14},    {&TestAnimator::s_TypeRecord, 15},
        {&TestSortingGroup::s_TypeRecord, 16},    {&TestMonoBehaviour::s_TypeRecord, 17}, {&TestNavMeshAgent::s_TypeRecord, 17},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAwakeOrderBucket(c.type), c.bucket) << (c.type != nullptr ? c.type->className : "null");
}

TEST_F(AwakeOrderQueueTest, AwakeOrderTableEntryOverridesTheClassChain)
{
    test::ExpectedLogRecords expected({"Awake-order bucket 25 of class Material is out of range; its objects wake with the other assets"});
    TypeAwakeOrderEntry& entry = GetTypeAwakeOrderTable()[TestMaterial::s_TypeRecord.typeIndex];
    // The table is shared by the whole process, so the entry is put back at the end; otherwise
    // later tests would see materials in the wrong bucket.
    const TypeAwakeOrderEntry saved = entry;
    entry = TypeAwakeOrderEntry{12, 0};
    EXPECT_EQ(GetAwakeOrderBucket(&TestMaterial::s_TypeRecord), 12);

    // Buckets run from 0 to 17, so 25 is rejected. The fallback is the general asset bucket, 7,
    // and not 5, which the class chain would give a material.
    entry = TypeAwakeOrderEntry{25, 0};
    {
        test::LogCapture log;
        EXPECT_EQ(GetAwakeOrderBucket(&TestMaterial::s_TypeRecord), 7);
        EXPECT_TRUE(log.Contains("out of range"));
    }
    entry = saved;
    EXPECT_EQ(GetAwakeOrderBucket(&TestMaterial::s_TypeRecord), 5);
}

TEST_F(AwakeOrderQueueTest, SortAndAwakeAllWakesKindsInOrderAndEachBucketByAscendingID)
{
    AwakeOrderQueue queue(kMemTempAlloc);
    // The two scripts have execution orders that contradict their IDs: 40 has -50 and 10 has 50.
    // The sorted drain is expected to go by ID alone, so 10 still wakes before 40.
    queue.Add(MakeObject<TestMonoBehaviour>(40, -50));
    queue.Add(MakeObject<TestMonoBehaviour>(10, 50));
    queue.Add(MakeObject<TestMaterial>(20));
    queue.Add(MakeObject<TestTransform>(32));
    queue.Add(MakeObject<TestRectTransform>(30));
    queue.Add(MakeObject<TestGameObject>(50));
    queue.Add(MakeObject<TestTagManager>(60));
    queue.Add(MakeObject<TestBoxCollider2D>(70));
    queue.Add(MakeObject<TestRenderTexture>(80));
    queue.SortAndAwakeAll();

    // By bucket: 60 in 0, 50 in 1, 30 and 32 in 2, 80 in 3, 20 in 5, 70 in 13, then 10 and 40 in
    // 17. A RectTransform and a Transform share a bucket, so their IDs are sorted together.
    EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{60, 50, 30, 32, 80, 20, 70, 10, 40}));
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.mode, kAwakeModeLoadedFromFile);
    // The buckets stay sorted and keep their entries.
    EXPECT_EQ(QueuedIDs(queue), (std::vector<InstanceID>{60, 50, 30, 32, 80, 20, 70, 10, 40}));
}

TEST_F(AwakeOrderQueueTest, AwakeAllKeepsAdditionOrderAndRunsScriptsByExecutionOrder)
{
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(MakeObject<TestMonoBehaviour>(10, 5));
    queue.Add(MakeObject<TestLight>(26)); // C
    queue.Add(MakeObject<TestMonoBehaviour>(12, -5));
    queue.Add(MakeObject<TestLight>(22)); // A
    queue.Add(MakeObject<TestMonoBehaviour>(20, 0));
    queue.Add(MakeObject<TestLight>(24)); // B
    queue.Add(MakeObject<TestMonoBehaviour>(30, 0));
    queue.Add(MakeObject<TestNavMeshAgent>(40));
    queue.Add(MakeObject<TestGameObject>(8));
    queue.AwakeAll(kAwakeModeActivation, false);

    // Game object 8 comes from bucket 1, and the lights keep their addition order 26, 22, 24.
    // Bucket 17 then runs by execution order: 40 at -100, 12 at -5, 30 and 20 at 0 with the higher
    // ID first, and 10 at 5.
    EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{8, 26, 22, 24, 40, 12, 30, 20, 10}));
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.mode, kAwakeModeActivation);
    // The script bucket is sorted in place, so the queue lists its entries in the order they woke,
    // no longer in the order they were added.
    EXPECT_EQ(QueuedIDs(queue), (std::vector<InstanceID>{8, 26, 22, 24, 40, 12, 30, 20, 10}));
}

TEST_F(AwakeOrderQueueTest, EqualExecutionOrdersGoByDescendingIDInAwakeAllAndAscendingInSortAndAwakeAll)
{
    struct Case
    {
        bool sortedDrain;
        InstanceID first;
        InstanceID second;
        std::vector<InstanceID> expected;
    };
    // The second case uses new IDs because the objects of the first stay registered until
    // TearDown.
    const Case cases[] = {{false, 10, 20, {20, 10}}, {true, 110, 120, {110, 120}}};
    for (const Case& c : cases)
    {
        s_Calls.clear();
        AwakeOrderQueue queue(kMemTempAlloc);
        queue.Add(MakeObject<TestMonoBehaviour>(c.first, 7));
        queue.Add(MakeObject<TestMonoBehaviour>(c.second, 7));
        if (c.sortedDrain)
            queue.AwakeSortedByInstanceID();
        else
            queue.AwakeInOrder(kAwakeModeClone);
        EXPECT_EQ(AwokenIDs(), c.expected) << (c.sortedDrain ? "sorted drain" : "in-order drain");
    }
}

TEST_F(AwakeOrderQueueTest, ExecutionOrderIsTheScriptsForLiveBehavioursAndTheClassDefaultOtherwise)
{
    TypeAwakeOrderEntry& behaviourEntry = GetTypeAwakeOrderTable()[TestMonoBehaviour::s_TypeRecord.typeIndex];
    const TypeAwakeOrderEntry saved = behaviourEntry;
    // Differs from the -7 set on the scripts, so each result shows whether it came from the object
    // or from the class entry.
    behaviourEntry.executionOrder = 99;

    TestMonoBehaviour* live = MakeObject<TestMonoBehaviour>(0, -7);
    TestMonoBehaviour* gone = MakeObject<TestMonoBehaviour>(0, -7);
    TestNavMeshAgent* agent = MakeObject<TestNavMeshAgent>(0, 55); // not a script: its order is ignored
    TestLight* light = MakeObject<TestLight>(0, 55);
    // An entry carries the ID and type beside the pointer, so it can still be ordered after its
    // object is gone.
    const AwakeOrderQueue::Entry liveEntry{live, live->GetInstanceID(), live->GetTypeRecord()};
    const AwakeOrderQueue::Entry goneEntry{gone, gone->GetInstanceID(), gone->GetTypeRecord()};
    const AwakeOrderQueue::Entry agentEntry{agent, agent->GetInstanceID(), agent->GetTypeRecord()};
    const AwakeOrderQueue::Entry lightEntry{light, light->GetInstanceID(), light->GetTypeRecord()};
    // Points at a live script but has ID 0. The expected 99 shows that the object is looked up by
    // ID and the pointer is not relied on.
    const AwakeOrderQueue::Entry zeroEntry{live, 0, live->GetTypeRecord()};
    // Must follow the creation of goneEntry, which reads the ID and type from the object.
    Object::DeleteWithoutStore(gone);

    struct Case
    {
        const AwakeOrderQueue::Entry* entry;
        int32_t order;
    };
    // The agent gives -100 from its class entry and the light gives 0, so the 55 set on both
    // probes is never consulted.
    const Case cases[] = {{&liveEntry, -7}, {&goneEntry, 99}, {&zeroEntry, 99}, {&agentEntry, -100}, {&lightEntry, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(AwakeOrderQueue::GetExecutionOrder(*c.entry), c.order) << c.entry->instanceID;

    EXPECT_TRUE(AwakeOrderQueue::CompareByExecutionOrder(agentEntry, liveEntry));
    EXPECT_TRUE(AwakeOrderQueue::CompareByExecutionOrder(liveEntry, goneEntry));
    // Equal orders: the higher instance ID first (0 is above every run-time ID).
    EXPECT_TRUE(AwakeOrderQueue::CompareByExecutionOrder(zeroEntry, goneEntry));
    EXPECT_FALSE(AwakeOrderQueue::CompareByExecutionOrder(goneEntry, zeroEntry));
    // An entry must not come before itself, since std::sort and similar algorithms require a
    // strict ordering.
    EXPECT_FALSE(AwakeOrderQueue::CompareByExecutionOrder(liveEntry, liveEntry));
    behaviourEntry = saved;
}

TEST_F(AwakeOrderQueueTest, OnlyTheSortedDrainRestrictsSendMessageAndOnlyForGameObjects)
{
    // The call returns the previous setting, which is put back at the end. A value other than
    // SendMessage is installed so that the test can tell whether a drain replaces it, restores it
    // or leaves it alone.
    const ObjectCallbackRestrictions outside = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    {
        AwakeOrderQueue queue(kMemTempAlloc);
        queue.Add(MakeObject<TestGameObject>(2));
        queue.Add(MakeObject<TestTransform>(4));
        queue.SortAndAwakeAll();
        ASSERT_EQ(s_Calls.size(), 2u);
        // An equality test on purpose: during the awake of the game object the SendMessage
        // restriction replaces the outer one and is not added to it. The transform that follows
        // already sees the outer value again.
        EXPECT_EQ(s_Calls[0].restrictions, kObjectCallbackRestrictSendMessage);
        EXPECT_EQ(s_Calls[1].restrictions, kObjectCallbackRestrictDestroyImmediate);
        EXPECT_EQ(GetObjectCallbackRestrictions(), kObjectCallbackRestrictDestroyImmediate);

        s_Calls.clear();
        // Draining the single bucket applies the same restriction, and it takes the mode from the
        // caller where SortAndAwakeAll uses the loaded-from-file mode.
        queue.SortAndAwakeBucket(kAwakeOrderGameObjectBucket, kAwakeModeDefault);
        ASSERT_EQ(s_Calls.size(), 1u);
        EXPECT_EQ(s_Calls[0].restrictions, kObjectCallbackRestrictSendMessage);
        EXPECT_EQ(s_Calls[0].mode, kAwakeModeDefault);

        s_Calls.clear();
        queue.AwakeAll(kAwakeModeActivation, false);
        ASSERT_EQ(s_Calls.size(), 2u);
        EXPECT_EQ(s_Calls[0].restrictions, kObjectCallbackRestrictDestroyImmediate);
    }
    EXPECT_EQ(GetObjectCallbackRestrictions(), kObjectCallbackRestrictDestroyImmediate);
    SetObjectCallbackRestrictions(outside);
}

TEST_F(AwakeOrderQueueTest, ObjectsDestroyedBeforeOrDuringTheDrainAndUnnumberedEntriesAreSkipped)
{
    for (bool sortedDrain : {false, true})
    {
        s_Calls.clear();
        AwakeOrderQueue queue(kMemTempAlloc);
        TestLight* destroyedEarly = MakeObject<TestLight>();
        TestLight* destroyer = MakeObject<TestLight>();
        TestLight* victim = MakeObject<TestLight>(); // a run-time object, negative ID
        TestLight* survivor = MakeObject<TestLight>();
        // Made without an instance ID, so the drain has nothing to look it up by and must skip it.
        // It bypasses MakeObject, hence the entry in m_Loose.
        AwakeProbe* unnumbered = static_cast<AwakeProbe*>(ProduceObjectOfClass<TestLight>(kMemDefault, CreationMode::kRegister));
        m_Loose.push_back(unnumbered);
        ASSERT_LT(victim->GetInstanceID(), 0);
        // Saved now because the victim is destroyed during either drain and cannot be asked for
        // its ID afterwards.
        const InstanceID victimID = victim->GetInstanceID();
        destroyer->userData = victim;
        destroyer->onAwake = [](AwakeProbe* self) { Object::DeleteWithoutStore(static_cast<Object*>(self->userData)); };

        for (AwakeProbe* probe : {static_cast<AwakeProbe*>(destroyedEarly), static_cast<AwakeProbe*>(destroyer),
                                  static_cast<AwakeProbe*>(victim), static_cast<AwakeProbe*>(survivor), unnumbered})
            queue.Add(probe);
        Object::DeleteWithoutStore(destroyedEarly);
        // Proves that the victim is alive and registered when the drain starts, so its absence
        // from the in-order result can only come from the destroyer.
        ASSERT_EQ(GetInstanceIDMap()->Find(victimID), victim);

        // Run-time IDs descend, so the ascending sort puts the victim before its destroyer.
        if (sortedDrain)
        {
            queue.SortAndAwakeAll();
            EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{survivor->GetInstanceID(), victimID, destroyer->GetInstanceID()}));
        }
        else
        {
            queue.AwakeAll(kAwakeModeActivation, false);
            // Here the destroyer was added before the victim, so the victim is gone when its turn
            // comes, while the survivor after it still wakes.
            EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{destroyer->GetInstanceID(), survivor->GetInstanceID()}));
        }
        EXPECT_EQ(unnumbered->awakeCount.load(), 0);
    }
}

TEST_F(AwakeOrderQueueTest, DrainFindsObjectsAgainByIDAndLoadsMissingOnesThroughTheStore)
{
    // Static so that the loadObject lambda, which has to convert to a function pointer, can use it
    // without a capture.
    static TestMaterial* s_Replacement = nullptr;
    s_Replacement = MakeUnregistered<TestMaterial>(44);
    ObjectStoreHooks hooks;
    hooks.loadObject = [](InstanceID instanceID) -> Object* { return instanceID == 44 ? s_Replacement : nullptr; };
    SetObjectStoreHooks(&hooks);

    // Shares ID 44 with the replacement, and neither is in the map. The drain therefore misses on
    // the lookup and asks the store, which returns the replacement, so that object wakes and not
    // the one that was queued.
    TestMaterial* original = MakeUnregistered<TestMaterial>(44);
    // The store returns null for 46, so this entry is skipped even though the queued pointer is
    // still valid.
    TestMaterial* unloadable = MakeUnregistered<TestMaterial>(46);
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(original);
    queue.Add(unloadable);
    queue.SortAndAwakeAll();

    EXPECT_EQ(s_Replacement->awakeCount.load(), 1);
    EXPECT_EQ(original->awakeCount.load(), 0);
    EXPECT_EQ(unloadable->awakeCount.load(), 0);
}

TEST_F(AwakeOrderQueueTest, ConsistencyChecksRunGameObjectsAndTransformsFirstThenEachBucketBeforeItWakes)
{
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(MakeObject<TestMonoBehaviour>(10, 1));
    queue.Add(MakeObject<TestMonoBehaviour>(12, 0));
    queue.Add(MakeObject<TestLight>(14));
    queue.Add(MakeObject<TestTransform>(16));
    queue.Add(MakeObject<TestGameObject>(18));
    queue.Add(MakeObject<TestTagManager>(20));
    queue.AwakeAll(kAwakeModeClone, true);

    std::string trace;
    for (const Call& call : s_Calls)
        trace += std::string(1, call.kind) + std::to_string(call.instanceID) + " ";
    // Buckets 1 and 2 are checked ahead of everything, even bucket 0, and are not checked again
    // when they wake. Each other bucket is checked in full before its first awake. Scripts are
    // already in execution order for their checks: 12 with order 0 goes before 10 with order 1.
    EXPECT_EQ(trace, "c18 c16 c20 a20 a18 a16 c14 a14 c12 c10 a12 a10 ");

    s_Calls.clear();
    queue.AwakeAll(kAwakeModeClone, false);
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.kind, 'a');
}

TEST_F(AwakeOrderQueueTest, ScriptingContextIsClearedAroundEveryAwakeAndRestoredAfter)
{
    // Only its address matters: a non-null context that can be recognised when it is restored.
    int marker = 0;
    SetScriptingContext(&marker);
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(MakeObject<TestGameObject>(2));
    queue.Add(MakeObject<TestMonoBehaviour>(4));
    queue.SortAndAwakeAll();
    queue.AwakeAll(kAwakeModeClone, true);
    AwakeObjectWithoutScriptContext(MakeObject<TestMesh>(6), kAwakeModeDefault);
    // Null is accepted and wakes nothing, so the list below ends with 6.
    AwakeObjectWithoutScriptContext(nullptr, kAwakeModeDefault);

    ASSERT_EQ(AwokenIDs(), (std::vector<InstanceID>{2, 4, 2, 4, 6}));
    // Covers the consistency checks as well as the awakes, since AwakeAll ran with checks on and
    // both kinds record the context.
    for (const Call& call : s_Calls)
        EXPECT_EQ(call.scriptingContext, nullptr) << call.kind << call.instanceID;
    EXPECT_EQ(GetScriptingContext(), &marker);
    SetScriptingContext(nullptr);
}

TEST_F(AwakeOrderQueueTest, ContainsCollectReserveAndClearBucketWorkOnTheBuckets)
{
    test::ExpectedLogRecords expected({"AwakeOrderQueue::ClearBucket: bucket 18 is not one of the 18 buckets",
                                       "AwakeOrderQueue::SortAndAwakeBucket: bucket -1 is not one of the 18 buckets",
                                       "AwakeOrderQueue::GetBucket: bucket 40 is not one of the 18 buckets",
                                       "AwakeOrderQueue::Add was given a null object"});
    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Reserve(5);
    // Reserve leaves the manager bucket, 0, without storage and gives each of the other 17 the
    // full count.
    EXPECT_EQ(queue.GetBucket(0).capacity(), 0u);
    for (int bucket = 1; bucket < kAwakeOrderBucketCount; ++bucket)
        EXPECT_EQ(queue.GetBucket(bucket).capacity(), 5u) << bucket;

    TestLight* light = MakeObject<TestLight>(8);
    TestMesh* mesh = MakeObject<TestMesh>(6);
    TestGameObject* gameObject = MakeObject<TestGameObject>(4);
    TestLight* absent = MakeObject<TestLight>(2);
    queue.Add(light);
    queue.Add(mesh);
    queue.Add(gameObject);
    // The queue does not filter duplicates: the light is stored twice, which makes four entries
    // and lists ID 8 twice below.
    queue.Add(light);
    EXPECT_TRUE(queue.Contains(light));
    EXPECT_TRUE(queue.Contains(gameObject));
    EXPECT_FALSE(queue.Contains(absent));
    EXPECT_FALSE(queue.Contains(nullptr));
    EXPECT_EQ(queue.GetEntryCount(), 4u);

    dynamic_array<InstanceID> ids(kMemTempAlloc);
    // A value already in the array shows that collecting appends and does not clear it first. The
    // rest follows in bucket order: 4 from bucket 1, 6 from 7, then 8 twice from 14.
    ids.push_back(99);
    queue.CollectInstanceIDs(ids);
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), (std::vector<InstanceID>{99, 4, 6, 8, 8}));

    queue.ClearBucket(14);
    EXPECT_EQ(queue.GetBucket(14).size(), 0u);
    // Clearing releases the storage as well as the entries, so the room reserved earlier is gone
    // for this bucket.
    EXPECT_EQ(queue.GetBucket(14).capacity(), 0u);
    EXPECT_FALSE(queue.Contains(light));
    EXPECT_TRUE(queue.Contains(mesh));

    // Created here so that it counts just the four bad calls below, each of which logs one record.
    test::LogCapture log;
    queue.ClearBucket(18);
    queue.SortAndAwakeBucket(-1, kAwakeModeDefault);
    // A bad index still yields a bucket that can be read, and it is empty.
    EXPECT_EQ(queue.GetBucket(40).size(), 0u);
    queue.Add(nullptr);
    EXPECT_EQ(log.Records().size(), 4u);
    // Four entries less the two removed with bucket 14 leaves the mesh and the game object; the
    // null was not stored.
    EXPECT_EQ(queue.GetEntryCount(), 2u);
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(AwakeOrderQueueTest, RegisterInstanceIDsEntersLoadedObjectsIntoTheMap)
{
    TestTransform* transform = MakeUnregistered<TestTransform>(62);
    TestMaterial* material = MakeUnregistered<TestMaterial>(64);
    // Confirms the starting state, without which the lookups after RegisterInstanceIDs would prove
    // nothing.
    ASSERT_EQ(GetInstanceIDMap()->Find(62), nullptr);

    AwakeOrderQueue queue(kMemTempAlloc);
    queue.Add(material);
    queue.Add(transform);
    queue.RegisterInstanceIDs();
    EXPECT_EQ(GetInstanceIDMap()->Find(62), transform);
    EXPECT_EQ(GetInstanceIDMap()->Find(64), material);
    // Registering also fills in the type index cached on the object.
    EXPECT_EQ(transform->GetCachedTypeIndex(), TestTransform::s_TypeRecord.typeIndex);

    queue.SortAndAwakeAll();
    // The transform wakes first although the material was added first, because bucket 2 comes
    // before bucket 5.
    EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{62, 64}));
}

TEST_F(AwakeOrderQueueTest, QueuesOnSeveralThreadsWakeOnlyTheirOwnObjects)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 64;
    std::vector<std::vector<AwakeProbe*>> objects(kThreads);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPerThread; ++i)
        {
            // Gives each object its own even, positive ID: thread 1 with i = 3 gets 1000 + 2 * 67
            // = 1134, and the last object gets 1510.
            const InstanceID id = 1000 + 2 * (t * kPerThread + i);
            // Alternates two classes so that each queue fills two buckets. The objects are all
            // made on the main thread before any worker starts.
            objects[t].push_back(i % 2 == 0 ? static_cast<AwakeProbe*>(MakeObject<TestMesh>(id)) : MakeObject<TestLight>(id));
        }

    // Activation-style drains: the callback restrictions, a main-thread setting, stay untouched.
    // Each thread wakes with a mode of its own, so a crossed object shows.
    static constexpr AwakeFromLoadMode kThreadModes[kThreads] = {kAwakeModeDefault, kAwakeModeLoadedFromFile, kAwakeModeClone,
                                                                 kAwakeModeActivation};
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while workers run; objects can be
    // captured by reference since the threads are joined before it goes away.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&objects, t] {
            AwakeOrderQueue queue(kMemDefault);
            for (AwakeProbe* probe : objects[t])
                queue.Add(probe);
            queue.AwakeAll(kThreadModes[t], false);
        });
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        for (AwakeProbe* probe : objects[t])
        {
            // A count of 0 would mean a lost object and 2 one that was woken twice; the mode check
            // then shows that the right thread woke it.
            EXPECT_EQ(probe->awakeCount.load(), 1);
            EXPECT_EQ(probe->lastMode.load(), kThreadModes[t]);
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
