/*
 * Checks the component rule tables through their query functions: which classes a component
 * requires, which it conflicts with, and whether it may be added more than once. Classes are
 * looked up by name in the type registry, and the returned sets are turned into sorted name lists
 * so they can be compared with literal expectations. Two tests use fixed cases, one compares the
 * stored requirements with the raw pair table in both directions, and the last two cover table
 * lifetime. The tables are shared by all the tests, so the one that clears them has to initialise
 * them again before it ends.
 */
#include "Runtime/SceneContent/GameObjects/ComponentRequirements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/Tests/Fixtures/RequirementTestClasses.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A failed lookup is recorded as a non-fatal failure and null is still returned. The queries yield
// an empty set or false for null, so without this check a misspelled name would pass in a case
// that expects nothing.
const TypeRecord* Type(const char* name)
{
    const TypeRecord* type = FindTypeByName(name, false);
    EXPECT_NE(type, nullptr) << name;
    return type;
}

// A set is ordered by record address, which can differ between runs, so names are sorted to give a
// repeatable order. The strings are copies and stay usable after the set itself is cleared.
std::vector<std::string> SortedNames(const ComponentClassSet& set)
{
    std::vector<std::string> names;
    for (const TypeRecord* type : set)
        names.push_back(type->className);
    std::sort(names.begin(), names.end());
    return names;
}

struct SetCase
{
    const char* className;
    // Must be written in ascending name order, because the vectors are compared position by
    // position.
    std::vector<std::string> expected;
};

// Only the requiring side is expanded. AudioLowPassFilter stores the single entry AudioBehaviour,
// not AudioSource or AudioListener beside it.
TEST(ComponentRequirements, RequiredClassesAreExpandedOverDerivedClassesAndStoredPerExactClass)
{
    const SetCase cases[] = {
        // Collider's pair and its own name the same class once.
        {"CharacterController", {"Transform"}},
        {"Collider", {"Transform"}},
        {"ZezuzOriro2D", {"Rigidbody2D", "Transform"}},
        {"AnchoredJoint2D", {"Rigidbody2D", "Transform"}},
        // Inherited from Joint, which has no Transform pair.
        {"HingeJoint", {"Rigidbody"}},
        {"ConstantForce2D", {"Rigidbody2D"}},
        // A derived class's own pairs do not reach its base.
        {"CompositeCollider2D", {"Rigidbody2D", "Transform"}},
        {"Collider2D", {"Transform"}},
        {"AudioLowPassFilter", {"AudioBehaviour"}},
        {"AudioSource", {"Transform"}},
        // The base AudioBehaviour has no pair of its own, so its other subclass has none.
        {"AudioListener", {"Transform"}},
        // Canvas's only requirement, RectTransform.
        {"Canvas", {"RectTransform"}},
        {"AddListener", {}},
        {"Transform", {}},
    };
    for (const SetCase& entry : cases)
    {
        SCOPED_TRACE(entry.className);
        const ComponentClassSet& required = GetRequiredComponentClasses(Type(entry.className));
        EXPECT_EQ(SortedNames(required), entry.expected);
        // Strictly ascending neighbours prove both the order and the absence of duplicates, since
        // an equal pair fails too. std::less is used because the built-in < gives no guaranteed
        // order for pointers to unrelated objects. Sets of zero or one entry skip the loop.
        for (size_t index = 1; index < required.size(); ++index)
            EXPECT_TRUE(std::less<const TypeRecord*>()(required[index - 1], required[index]));
    }
    EXPECT_TRUE(GetRequiredComponentClasses(nullptr).empty());
}

TEST(ComponentRequirements, EveryRegisteredPairReachesEveryDerivedClassAndNothingElseIsStored)
{
    const ComponentRequirementPairs pairs = GetComponentRequirementPairs();
    ASSERT_GT(pairs.count, 0u);
    const TypeRegistry& registry = GetTypeRegistry();
    // Pairs hold plain names, and a name may have no record or a record without a type index. Both
    // cases become null here, so callers need a single test.
    auto registered = [&](const char* name) -> const TypeRecord* {
        const TypeRecord* type = registry.FindTypeByName(name, false);
        return type != nullptr && type->typeIndex != kTypeIndexUnassigned ? type : nullptr;
    };

    size_t usablePairs = 0;
    for (size_t index = 0; index < pairs.count; ++index)
    {
        const TypeRecord* type = registered(pairs.pairs[index].className);
        const TypeRecord* required = registered(pairs.pairs[index].requiredClassName);
        if (type == nullptr || required == nullptr)
            continue;
        // Counts the pairs that were really checked. If names stopped resolving, each pair would
        // be skipped and the loop would pass without testing anything.
        ++usablePairs;
        dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
        registry.FindAllDerivedTypes(type, derived, false);
        for (const TypeRecord* derivedType : derived)
            EXPECT_TRUE(ComponentClassSetContains(GetRequiredComponentClasses(derivedType), required))
                << derivedType->className << " lacks " << required->className;
    }
    EXPECT_GT(usablePairs, 10u);

    // Conversely every stored requirement comes from a pair of the class or of a base.
    for (uint32_t typeIndex = 0; typeIndex < registry.GetTypeIndexCount(); ++typeIndex)
    {
        const TypeRecord* type = registry.GetTypeByIndex(typeIndex);
        if (type == nullptr)
            continue;
        for (const TypeRecord* required : GetRequiredComponentClasses(type))
        {
            bool fromPair = false;
            // The loop has to stop at the first match, because fromPair is assigned afresh on each
            // pass and a later pair that doesn't match would reset it to false.
            for (size_t index = 0; index < pairs.count && !fromPair; ++index)
            {
                const TypeRecord* pairType = registered(pairs.pairs[index].className);
                fromPair =
                    pairType != nullptr && type->IsDerivedFrom(pairType) && registered(pairs.pairs[index].requiredClassName) == required;
            }
            EXPECT_TRUE(fromPair) << type->className << " requires " << required->className << " without a pair";
        }
    }
}

// A conflict reaches derived classes on one side only. CharacterController gets the 2D bases
// Collider2D, Joint2D and Rigidbody2D, while BoxCollider2D lists Collider but not
// CharacterController.
TEST(ComponentRequirements, ConflictsExpandTheConflictingClassButNotTheOtherSide)
{
    const SetCase cases[] = {
        {"AreaEffector2D", {"Collider", "Effector2D", "Rigidbody"}},
        {"CharacterController", {"Collider2D", "Joint2D", "Rigidbody2D"}},
        {"HingeJoint", {"Collider2D", "Joint2D", "Rigidbody2D"}},
        {"Rigidbody", {"Collider2D", "Joint2D", "Rigidbody2D"}},
        // ConstantForce is not registered, so the 2D side names three classes only.
        {"BoxCollider2D", {"Collider", "Joint", "Rigidbody"}},
        {"ZezuzOriro2D", {"Collider", "Joint", "Rigidbody"}},
        // Through PhysicsUpdateBehaviour2D, which names Rigidbody, Collider and Joint.
        {"ConstantForce2D", {"Collider", "Joint", "Rigidbody"}},
        {"AudioSource", {}},
        {"Transform", {}},
    };
    for (const SetCase& entry : cases)
    {
        SCOPED_TRACE(entry.className);
        EXPECT_EQ(SortedNames(GetConflictingComponentClasses(Type(entry.className))), entry.expected);
    }
    // The conflicting side stays the named base: no derived class of it is listed.
    EXPECT_FALSE(ComponentClassSetContains(GetConflictingComponentClasses(Type("Rigidbody2D")), Type("CharacterController")));
    // Nothing names PhysicsUpdateBehaviour2D as the other side: the rule is one-sided.
    EXPECT_FALSE(ComponentClassSetContains(GetConflictingComponentClasses(Type("Rigidbody")), Type("ConstantForce2D")));
    EXPECT_FALSE(ComponentClassSetContains(GetConflictingComponentClasses(Type("Rigidbody")), Type("PhysicsUpdateBehaviour2D")));
    EXPECT_TRUE(GetConflictingComponentClasses(nullptr).empty());
}

// The flag is not inherited in either direction: BoxCollider2D is allowed while its base
// Collider2D is not.
TEST(ComponentRequirements, MultipleAllowedIsAnExactClassMembership)
{
    struct Case
    {
        const char* className;
        bool allowed;
    };
    const Case cases[] = {
        {"MonoBehaviour", true},
        {"BoxCollider2D", true},
        {"ZezuzOriro2D", true},
        {"ConstantForce2D", true},
        {"HingeJoint", true},
        {"AudioSource", true},
        // Derived from Collider, but only its concrete siblings are members.
        {"CharacterController", false},
        {"Collider", false},
        {"Collider2D", false},
        {"CompositeCollider2D", false},
        {"Rigidbody", false},
        {"Rigidbody2D", false},
        {"Transform", false},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.className);
        EXPECT_EQ(IsMultipleComponentAllowed(Type(entry.className)), entry.allowed);
    }
    EXPECT_FALSE(IsMultipleComponentAllowed(nullptr));
}

TEST(ComponentRequirements, TablesAreEmptyAfterCleanupAndRebuiltOnTheFirstQueryAfterInitialise)
{
    const TypeRecord* joint = Type("ZezuzOriro2D");
    // Names are copied rather than keeping the returned reference, because the cleanup below
    // empties the tables.
    const std::vector<std::string> before = SortedNames(GetRequiredComponentClasses(joint));
    // Stops before the cleanup if there is nothing to lose; otherwise the emptiness checks would
    // prove nothing.
    ASSERT_FALSE(before.empty());

    CleanupComponentRequirementTables();
    EXPECT_TRUE(GetRequiredComponentClasses(joint).empty());
    EXPECT_TRUE(GetConflictingComponentClasses(joint).empty());
    EXPECT_FALSE(IsMultipleComponentAllowed(joint));

    // Also restores the shared tables for tests that run later in the same process.
    InitializeComponentRequirementTables();
    EXPECT_EQ(SortedNames(GetRequiredComponentClasses(joint)), before);
    EXPECT_TRUE(IsMultipleComponentAllowed(joint));
}

TEST(ComponentRequirements, ASetHandedOutStaysValidWhileOtherClassesAreQueried)
{
    // Held by reference on purpose, since a copy would hide a set that moved or changed.
    const ComponentClassSet& required = GetRequiredComponentClasses(Type("ZezuzOriro2D"));
    const std::vector<std::string> expected = SortedNames(required);
    const TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t typeIndex = 0; typeIndex < registry.GetTypeIndexCount(); ++typeIndex)
    {
        // An index may have no record, so null entries are skipped.
        if (const TypeRecord* type = registry.GetTypeByIndex(typeIndex))
        {
            // The results are dropped; the calls are made for any effect they have on the stored
            // tables, which must leave the earlier reference valid and its contents unchanged.
            GetRequiredComponentClasses(type);
            GetConflictingComponentClasses(type);
        }
    }
    EXPECT_EQ(SortedNames(required), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
