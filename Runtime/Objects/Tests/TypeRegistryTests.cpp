/*
 * Builds small class trees in registries of their own and checks what registration, numbering and
 * lookup make of them. Most tests describe a tree as a list of shapes, let PrivateTree turn it
 * into registration descriptions, call AssignTypeIndices where indices matter, and then compare
 * the records. Names and class IDs can be looked up before numbering, while type indices and
 * subtree ranges need it. The last test reads the process's own registry instead, and so relies on
 * the start-up that main performs.
 */
#include "Runtime/Objects/Types/TypeRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A private class tree. Records are owned by the test so that numbering them leaves the
// process's registry alone.
struct ClassShape
{
    // Only the pointer is kept, here and in the registration description, so the string must
    // outlive its use by the tree.
    const char* name;
    int32_t classID;
    int parent; // index into the shape list, -1 for a root
    bool isAbstract;
};

// The record vector gets its full size in the constructor and is never resized. The registry and
// the base pointers hold addresses into it, and growth would leave them dangling.
class PrivateTree
{
public:
    explicit PrivateTree(const std::vector<ClassShape>& shapes) : m_Shapes(shapes), m_Records(shapes.size()) {}

    // Registers the shapes in the given order, which may put a child before its parent. The base
    // is the address of a record that already exists, so with order {3, 2, 1, 0} C can name A's
    // record before A itself is registered.
    void Register(TypeRegistry& registry, const std::vector<size_t>& order)
    {
        for (size_t index : order)
        {
            const ClassShape& shape = m_Shapes[index];
            TypeRegistrationDesc desc;
            desc.type = &m_Records[index];
            desc.init.base = shape.parent >= 0 ? &m_Records[shape.parent] : nullptr;
            desc.init.className = shape.name;
            desc.init.classID = shape.classID;
            desc.init.size = 16;
            desc.init.isAbstract = shape.isAbstract ? 1 : 0;
            registry.RegisterType(desc);
        }
    }
    void RegisterAll(TypeRegistry& registry)
    {
        std::vector<size_t> order;
        for (size_t i = 0; i < m_Shapes.size(); ++i)
            order.push_back(i);
        Register(registry, order);
    }

    // The subscript is the position in the shape list, not the type index: in kSmallTree, B is
    // tree[2] but gets type index 3.
    TypeRecord& operator[](size_t index) { return m_Records[index]; }

private:
    std::vector<ClassShape> m_Shapes;
    std::vector<TypeRecord> m_Records;
};

// The enumerators are positions in kSmallTree and also serve there as parent values, so both must
// keep the same order.
enum SmallTree
{
    kObject,
    kA,
    kB,
    kC,
};
const std::vector<ClassShape> kSmallTree = {
    {"Object", 0, -1, true},
    {"A", 10, kObject, false},
    {"B", 11, kObject, false},
    {"C", 12, kA, false},
};

// The expected numbers follow a walk that visits a parent before its children: Object 0, A 1, C 2,
// B 3. descendantCount includes the class itself, so A has 2 and covers indices 1 and 2; C falls
// inside that range and B, at 3, outside it.
TEST(TypeRegistry, NumbersTheTreeInPreOrderWhateverTheRegistrationOrder)
{
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 3, 0, 1}, {1, 3, 2, 0}};
    for (const std::vector<size_t>& order : orders)
    {
        // A new registry and tree for each order keep the numbers of one pass from satisfying the
        // checks of the next.
        TypeRegistry registry;
        PrivateTree tree(kSmallTree);
        tree.Register(registry, order);
        registry.AssignTypeIndices();

        struct Expected
        {
            SmallTree node;
            uint32_t typeIndex;
            uint32_t descendants;
        };
        for (const Expected& e : {Expected{kObject, 0, 4}, Expected{kA, 1, 2}, Expected{kC, 2, 1}, Expected{kB, 3, 1}})
        {
            EXPECT_EQ(tree[e.node].typeIndex, e.typeIndex) << tree[e.node].className;
            EXPECT_EQ(tree[e.node].descendantCount, e.descendants) << tree[e.node].className;
            EXPECT_EQ(registry.GetTypeByIndex(e.typeIndex), &tree[e.node]);
        }
        EXPECT_EQ(registry.GetTypeIndexCount(), 4u);
        EXPECT_TRUE(tree[kC].IsDerivedFrom(&tree[kA]));
        EXPECT_TRUE(tree[kC].IsDerivedFrom(&tree[kC]));
        EXPECT_FALSE(tree[kB].IsDerivedFrom(&tree[kA]));
        EXPECT_FALSE(tree[kA].IsDerivedFrom(&tree[kC]));
    }
}

TEST(TypeRegistry, SiblingsAreNumberedInByteOrderOfTheirNames)
{
    // "Zeta" < "alpha" in byte order; "Beta" registered first still comes after "Alpha".
    const std::vector<ClassShape> shapes = {
        // clang-format off
        {"Object", 0, -1, true}, {"alpha", 1, 0, false}, {"Beta", 2, 0, false}, {"Zeta", 3, 0, false}, {"Alpha", 4, 0, false},
        // clang-format on
    };
    TypeRegistry registry;
    PrivateTree tree(shapes);
    tree.Register(registry, {2, 0, 1, 3, 4});
    registry.AssignTypeIndices();
    // Subscripts are shape positions, so tree[4] is "Alpha" and tree[1] is "alpha". Capitals
    // precede small letters in byte order, which gives Alpha 1, Beta 2, Zeta 3 and alpha 4.
    EXPECT_EQ(tree[4].typeIndex, 1u);
    EXPECT_EQ(tree[2].typeIndex, 2u);
    EXPECT_EQ(tree[3].typeIndex, 3u);
    EXPECT_EQ(tree[1].typeIndex, 4u);
}

TEST(TypeRegistry, PseudoTypesFollowTheEngineClassesAndAreFoundByName)
{
    TypeRegistry registry;
    PrivateTree tree(kSmallTree);
    tree.RegisterAll(registry);
    registry.RegisterPseudoTypes();
    registry.AssignTypeIndices();

    // The tree's 4 classes and the 12 pseudo types make 16. The pseudo types have no base, so
    // Object's own count stays at 4.
    EXPECT_EQ(registry.GetTypeIndexCount(), 16u);
    EXPECT_EQ(tree[kObject].descendantCount, 4u);
    const TypeRecord* vector3 = registry.FindTypeByName("Vector3f", false);
    ASSERT_EQ(vector3, &pseudo_types::kVector3f);
    EXPECT_EQ(vector3->classID, 100005);
    EXPECT_EQ(vector3->size, 0);
    EXPECT_EQ(vector3->base, nullptr);
    // Only the lower bound is checked: a pseudo type comes after indices 0 to 3, and its place
    // among the twelve is left open.
    EXPECT_GE(vector3->typeIndex, 4u);
    EXPECT_EQ(vector3->descendantCount, 1u);
    EXPECT_EQ(registry.FindTypeByClassID(100011), &pseudo_types::kVoid);
    EXPECT_EQ(registry.FindTypeByName("RootMotionData", false), &pseudo_types::kRootMotionData);
}

TEST(TypeRegistry, NameLookupWithAndWithoutCaseFolding)
{
    const std::vector<ClassShape> shapes = {{"Object", 0, -1, true}, {"GameObject", 1, 0, false}, {"Transform", 4, 0, false}};
    TypeRegistry registry;
    PrivateTree tree(shapes);
    // No indices are assigned in this test, as name lookup has to work from registration alone.
    tree.RegisterAll(registry);

    struct Case
    {
        const char* name;
        bool ignoreCase;
        const TypeRecord* expected;
    };
    const Case cases[] = {
        // clang-format off
        {"GameObject", false, &tree[1]}, {"gameobject", false, nullptr}, {"gameobject", true, &tree[1]},
        {"TRANSFORM", true, &tree[2]},   {"Missing", true, nullptr},     {"", false, nullptr},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry.FindTypeByName(c.name, c.ignoreCase), c.expected) << c.name << " " << c.ignoreCase;
    EXPECT_EQ(registry.FindTypeByName(nullptr, false), nullptr);
}

// A stripped class can be found by its class ID but not by name, with or without case folding. It
// takes no type index either, so the count remains the 4 classes of the small tree.
TEST(TypeRegistry, StrippedClassesKeepOnlyTheirIdentity)
{
    TypeRegistry registry;
    PrivateTree tree(kSmallTree);
    tree.RegisterAll(registry);
    TypeRecord stripped;
    registry.RegisterStrippedType(87, &stripped, "Gone", "Morix");
    registry.AssignTypeIndices();

    EXPECT_EQ(registry.FindTypeByClassID(87), &stripped);
    EXPECT_EQ(registry.FindTypeByName("Gone", false), nullptr);
    EXPECT_EQ(registry.FindTypeByName("gone", true), nullptr);
    EXPECT_EQ(stripped.typeIndex, kTypeIndexUnassigned);
    EXPECT_EQ(stripped.size, -1);
    EXPECT_EQ(stripped.isStripped, 1);
    EXPECT_STREQ(stripped.classNamespace, "Morix");
    EXPECT_EQ(registry.GetTypeIndexCount(), 4u);
}

TEST(TypeRegistry, ConflictingClassIDIsLoggedAndTheLaterRecordWins)
{
    // This is the leading part of the message; the whole text is compared further down through the
    // capture.
    test::ExpectedLogRecords expected({"ClassID 4 (Impostor) conflicts with that of another class (Transform)."});
    TypeRegistry registry;
    const std::vector<ClassShape> shapes = {{"Object", 0, -1, true}, {"Transform", 4, 0, false}, {"Impostor", 4, 0, false}};
    PrivateTree tree(shapes);
    // The conflict is logged during registration, so the capture has to exist before RegisterAll
    // runs.
    test::LogCapture capture;
    tree.RegisterAll(registry);

    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "ClassID 4 (Impostor) conflicts with that of another class (Transform). Please resolve the conflict.");
    EXPECT_EQ(records[0].mode, 0x8011);
    EXPECT_EQ(registry.FindTypeByClassID(4), &tree[2]);
    EXPECT_EQ(registry.FindTypeByName("Transform", false), &tree[1]) << "the name map keeps both names";

    // A later record with an equal name replaces the earlier one in the name map.
    TypeRecord firstNamed, secondNamed;
    char sameName[] = "Twin";
    // The copy puts the same characters at another address, so the second record can replace the
    // first only if names are compared by content. The class IDs 50 and 51 differ, which leaves
    // the first record reachable by its ID.
    const std::string copy = sameName;
    for (TypeRecord* record : {&firstNamed, &secondNamed})
    {
        TypeRegistrationDesc desc;
        desc.type = record;
        desc.init.className = record == &firstNamed ? sameName : copy.c_str();
        desc.init.classID = record == &firstNamed ? 50 : 51;
        registry.RegisterType(desc);
    }
    EXPECT_EQ(registry.FindTypeByName("Twin", false), &secondNamed);
    EXPECT_EQ(registry.FindTypeByClassID(50), &firstNamed);
}

TEST(TypeRegistry, UnknownClassIDsGetOnePlaceholderEach)
{
    TypeRegistry registry;
    PrivateTree tree(kSmallTree);
    tree.RegisterAll(registry);
    EXPECT_EQ(registry.FindTypeByClassID(123456), nullptr);
    const TypeRecord* placeholder = registry.FindOrCreateTypeByClassID(123456);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
    EXPECT_EQ(placeholder->classID, 123456);
    EXPECT_EQ(placeholder->size, -1);
    EXPECT_EQ(placeholder->factory, nullptr);
    EXPECT_EQ(placeholder->typeIndex, kTypeIndexUnassigned);
    // Asking again must return the same record, since callers may compare types by address.
    EXPECT_EQ(registry.FindOrCreateTypeByClassID(123456), placeholder);
    EXPECT_EQ(registry.FindTypeByClassID(123456), nullptr) << "placeholders stay out of the class-ID map";
    // A registered ID yields its own record, not a placeholder.
    EXPECT_EQ(registry.FindOrCreateTypeByClassID(10), &tree[kA]);
}

TEST(TypeRegistry, ThreadsAskingForTheSameUnknownIDReceiveTheSamePlaceholder)
{
    TypeRegistry registry;
    constexpr int kThreads = 4;
    constexpr int kIDs = 200;
    // Sized in full beforehand: each thread writes only to its own row, so the results need no
    // lock.
    std::vector<std::vector<const TypeRecord*>> seen(kThreads, std::vector<const TypeRecord*>(kIDs));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before those locals go away.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Each thread waits until all four have started, so that their requests overlap
            // instead of running one thread after another.
            while (ready.load() < kThreads)
            {
                std::this_thread::yield();
            }
            // 7 and 200 share no factor, so each thread asks for all 200 IDs once, in an order
            // shifted by 13 per thread. At i = 0 the threads ask for 500000, 500013, 500026 and
            // 500039; thread 0 comes to 500013 at i = 59.
            for (int i = 0; i < kIDs; ++i)
                seen[t][i] = registry.FindOrCreateTypeByClassID(500000 + ((i * 7 + t * 13) % kIDs));
        });
    }
    // Joining makes the threads' writes to seen visible here, so the rows can be read without
    // further synchronisation.
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kIDs; ++i)
    {
        const TypeRecord* expected = registry.FindOrCreateTypeByClassID(500000 + i);
        EXPECT_EQ(expected->classID, 500000 + i);
        for (int t = 0; t < kThreads; ++t)
        {
            // Repeats the threads' formula to recover which ID a slot holds: for t = 1 and i = 30,
            // 210 + 13 = 223 gives ID 500023.
            const int asked = (i * 7 + t * 13) % kIDs;
            EXPECT_EQ(seen[t][i], registry.FindOrCreateTypeByClassID(500000 + asked));
        }
    }
}

TEST(TypeRegistry, FindAllDerivedTypesListsTheSubtreeInIndexOrder)
{
    const std::vector<ClassShape> shapes = {
        // clang-format off
        {"Object", 0, -1, true},        {"Component", 2, 0, true},       {"Behaviour", 8, 1, true},
        {"Camera", 20, 2, false},       {"MonoBehaviour", 114, 2, false}, {"AbstractDisplay", 300, 2, true},
        // clang-format on
        {"Display", 301, 5, false},
        {"Transform", 4, 1, false},
    };
    TypeRegistry registry;
    PrivateTree tree(shapes);
    tree.RegisterAll(registry);
    registry.AssignTypeIndices();

    dynamic_array<const TypeRecord*> all(kMemTempAlloc);
    // With siblings in name order, Behaviour gets index 2, AbstractDisplay 3, Display 4, Camera 5
    // and MonoBehaviour 6. The list starts with the queried class itself.
    registry.FindAllDerivedTypes(&tree[2], all, false);
    EXPECT_EQ(std::vector<const TypeRecord*>(all.begin(), all.end()),
              (std::vector<const TypeRecord*>{&tree[2], &tree[5], &tree[6], &tree[3], &tree[4]}));

    dynamic_array<const TypeRecord*> concrete(kMemTempAlloc);
    // The last argument drops abstract classes but not what lies below them: AbstractDisplay goes,
    // its child Display stays.
    registry.FindAllDerivedTypes(&tree[2], concrete, true);
    EXPECT_EQ(std::vector<const TypeRecord*>(concrete.begin(), concrete.end()),
              (std::vector<const TypeRecord*>{&tree[6], &tree[3], &tree[4]}));
    // Transform has index 7, just past Behaviour's range of 2 to 6 but still within Component's 1
    // to 7.
    EXPECT_FALSE(tree[7].IsDerivedFrom(&tree[2]));
    EXPECT_TRUE(tree[7].IsDerivedFrom(&tree[1]));
}

// An object of whichever private class the test names, to see the index an object caches.
class ClassProbe : public Object
{
public:
    // The index is cached in the constructor's body, when m_Record is set and GetTypeRecord
    // already resolves to this class. The registry must have assigned indices before a probe is
    // made, or the probe would not see them.
    explicit ClassProbe(const TypeRecord* record) : Object(kMemBaseObject), m_Record(record) { Object::CacheTypeIndex(this); }
    const TypeRecord* GetTypeRecord() const override { return m_Record; }

private:
    const TypeRecord* m_Record;
};

TEST(TypeRegistry, ClassesPastTheTypeTableGetNoIndexRatherThanOneThatAliases)
{
    // The tree has 4 + 2,100 = 2,104 classes, 1,080 more than the table's 1,024 entries. Leaf n
    // would take index 4 + n, so Leaf1020 is the first one past the end.
    test::ExpectedLogRecords expected(
        {"2104 classes exceed the type table's 1024 entries; 1080 classes from Leaf1020 on get no type index"});
    // Object 0, A 1, A1 2, Wide 3 and its 2,100 leaves from 4 on: leaves would reach past
    // 2,048, where an 11-bit cached index folds back onto A and A1.
    constexpr size_t kLeaves = 2100;
    std::vector<std::string> leafNames;
    // The zero padding makes byte order agree with numeric order, so leaves are numbered in the
    // order they are made here.
    for (size_t i = 0; i < kLeaves; ++i)
        leafNames.push_back(FormatString("Leaf%04zu", i).c_str());
    std::vector<ClassShape> shapes = {{"Object", 0, -1, true}, {"A", 1, 0, true}, {"A1", 2, 1, false}, {"Wide", 3, 0, true}};
    // A second loop, because the shapes keep c_str pointers: adding to leafNames while it still
    // grows could move the strings and invalidate pointers already taken.
    for (size_t i = 0; i < kLeaves; ++i)
        shapes.push_back({leafNames[i].c_str(), static_cast<int32_t>(1000 + i), 3, false});
    TypeRegistry registry;
    PrivateTree tree(shapes);
    tree.RegisterAll(registry);
    test::LogCapture capture;
    registry.AssignTypeIndices();

    EXPECT_TRUE(capture.Contains("2104 classes exceed the type table's 1024 entries; 1080 classes from Leaf1020 on get no type index"));
    constexpr uint32_t kMax = TypeRegistry::kMaxTypeIndices;
    EXPECT_EQ(registry.GetTypeIndexCount(), kMax);
    EXPECT_EQ(tree[0].descendantCount, kMax);
    EXPECT_EQ(tree[3].typeIndex, 3u);
    // Wide sits at index 3, and 1,024 - 3 = 1,021 covers itself and the 1,020 leaves that fit.
    EXPECT_EQ(tree[3].descendantCount, kMax - 3) << "Wide's range ends at the table";

    // What objects of the classes see through their cached index.
    struct Case
    {
        size_t leaf;
        bool numbered;
    };
    // Leaf 1019 would take index 1,023, the last entry, and leaf 1020 the first one outside.
    // Leaves 2044, 2045 and 2046 would take 2,048, 2,049 and 2,050, which in 11 bits fold to 0, 1
    // and 2, the indices of Object, A and A1.
    const Case cases[] = {{0, true}, {1019, true}, {1020, false}, {2044, false}, {2045, false}, {2046, false}, {2099, false}};
    for (const Case& c : cases)
    {
        const TypeRecord& leaf = tree[4 + c.leaf];
        const ClassProbe object(&leaf);
        EXPECT_EQ(leaf.typeIndex != kTypeIndexUnassigned, c.numbered) << leaf.className;
        // A class without an index does not count as derived even from its real bases, Wide and
        // Object.
        EXPECT_EQ(object.IsDerivedFrom(&tree[3]), c.numbered) << leaf.className;
        EXPECT_EQ(object.IsDerivedFrom(&tree[0]), c.numbered) << leaf.className;
        EXPECT_FALSE(object.IsDerivedFrom(&tree[1])) << leaf.className << " passes as A";
        EXPECT_FALSE(object.IsDerivedFrom(&tree[2])) << leaf.className << " passes as A1";
    }

    for (size_t i = 0; i < shapes.size(); ++i)
    {
        const TypeRecord& record = tree[i];
        if (record.typeIndex == kTypeIndexUnassigned)
        {
            // In this tree a shape's position equals the index it would get in an unlimited table,
            // so only positions from 1,024 on may lack one.
            EXPECT_GE(i, size_t{kMax}) << record.className << " was numbered inside the table";
            EXPECT_EQ(record.descendantCount, 0u) << record.className;
        }
        else
        {
            // An ASSERT, so that an index outside the table ends the test before it is used for
            // the lookup below.
            ASSERT_LT(record.typeIndex, kMax) << record.className;
            EXPECT_EQ(registry.GetTypeByIndex(record.typeIndex), &record);
            EXPECT_LE(record.typeIndex + record.descendantCount, kMax) << record.className;
        }
    }
}

// Shared by the callbacks below, which take no arguments: the class ID is a template parameter,
// giving each class functions of its own.
std::vector<std::string> s_CallbackLog;
template<int kID>
void LogInitialize()
{
    s_CallbackLog.push_back("init " + std::to_string(kID));
}
template<int kID>
void LogPostInitialize()
{
    s_CallbackLog.push_back("post " + std::to_string(kID));
}
template<int kID>
void LogCleanup()
{
    s_CallbackLog.push_back("cleanup " + std::to_string(kID));
}

TEST(TypeRegistry, ClassCallbacksRunInClassIDOrderAndCleanupInReverse)
{
    TypeRegistry registry;
    TypeRecord records[4];
    struct Shape
    {
        int32_t classID;
        ClassCallback initialize;
        ClassCallback postInitialize;
        ClassCallback cleanup;
    };
    const Shape shapes[] = {
        {114, &LogInitialize<114>, nullptr, &LogCleanup<114>},
        {4, &LogInitialize<4>, &LogPostInitialize<4>, nullptr},
        {1, nullptr, &LogPostInitialize<1>, &LogCleanup<1>},
        {20, nullptr, nullptr, nullptr},
    };
    for (size_t i = 0; i < 4; ++i)
    {
        TypeRegistrationDesc desc;
        desc.type = &records[i];
        // All four classes share one name, so the callbacks must run per class and not per entry
        // of the name map.
        desc.init.className = "Callbacks";
        desc.init.classID = shapes[i].classID;
        desc.initializeClass = shapes[i].initialize;
        desc.postInitializeClass = shapes[i].postInitialize;
        desc.cleanupClass = shapes[i].cleanup;
        registry.RegisterType(desc);
    }
    // The log outlives the test, so entries from an earlier run in the same process have to go
    // first.
    s_CallbackLog.clear();
    registry.RunInitializeClass();
    registry.RunPostInitializeClass();
    registry.RunCleanupClass();
    // Registered as 114, 4, 1, 20, the classes run as 1, 4, 20, 114, and cleanup runs the other
    // way. A null callback is skipped, so 20 leaves no entry and 1 appears first under "post".
    EXPECT_EQ(s_CallbackLog, (std::vector<std::string>{"init 4", "init 114", "post 1", "post 4", "cleanup 114", "cleanup 1"}));
}

TEST(TypeRegistry, ProcessRegistryPutsObjectAtIndexZeroCoveringEveryClass)
{
    const TypeRecord* object = FindTypeByClassID(0);
    ASSERT_EQ(object, Object::GetStaticTypeRecord());
    EXPECT_STREQ(object->className, "Object");
    EXPECT_STREQ(object->module, "Core");
    EXPECT_EQ(object->typeIndex, 0u);
    EXPECT_EQ(object->isAbstract, 1);
    EXPECT_EQ(object->size, static_cast<int32_t>(sizeof(Object)));
    EXPECT_EQ(object->factory, nullptr);
    EXPECT_EQ(FindTypeByName("Object"), object);

    const uint32_t count = GetTypeRegistry().GetTypeIndexCount();
    EXPECT_EQ(object->descendantCount + 12, count) << "every class but the twelve pseudo types sits under Object";
    // Object has index 0, so its range is exactly the indices below its count. The first pass is
    // Object itself, which counts as derived from itself.
    for (uint32_t index = 0; index < object->descendantCount; ++index)
    {
        const TypeRecord* record = GetTypeRegistry().GetTypeByIndex(index);
        ASSERT_NE(record, nullptr) << index;
        EXPECT_TRUE(record->IsDerivedFrom(object)) << record->className;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
