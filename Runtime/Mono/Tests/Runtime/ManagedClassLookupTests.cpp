/*
 * Checks how managed classes and methods are found by name, by nested path, through base classes
 * and past generic ancestors. Lookups that start from an assembly name run inside a
 * ScopedScriptingManager; those that start from a class in hand do without it. A miss gives null
 * in all forms, and the logging forms add one error that names what was sought. The fixture
 * classes LookupRoot, LookupMiddle and LookupLeaf form the chain that the hierarchy tests walk.
 */
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The assembly name carries its extension, and the error texts below repeat it as given.
constexpr const char kFixtures[] = "Morix.TestFixtures.dll";
constexpr const char kTests[] = "Morix.Tests";

TEST(ManagedClassLookup, NestedPathsWalkNestedTypes)
{
    test::ScopedScriptingManager scope;
    MonoClass* outer = test::TestClass("Outer");
    ASSERT_NE(outer, nullptr);
    // One slash at the end is ignored, but an empty step in the middle is not: Outer//Middle finds
    // nothing. A wrong step ends the walk, so Outer/Other/Inner fails although an Inner exists
    // under Middle.
    const struct
    {
        const char* path;
        const char* expected; // the class's own name, null for none
    } cases[] = {
        {"Outer", "Outer"},
        {"Outer/", "Outer"},
        {"Outer/Middle", "Middle"},
        {"Outer/Middle/Inner", "Inner"},
        {"Outer/Middle/Inner/", "Inner"},
        {"Outer/Other/Inner", nullptr},
        {"Outer//Middle", nullptr},
        {"Missing/Middle", nullptr},
    };
    for (const auto& c : cases)
    {
        MonoClass* found = FindManagedClassByPath(kFixtures, kTests, c.path);
        if (c.expected == nullptr)
            EXPECT_EQ(found, nullptr) << c.path;
        else
        {
            // Stops the test here, since the name is read from the class next.
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_STREQ(GetManagedClassName(found), c.expected) << c.path;
        }
    }
    // Compares pointers: the class that encloses Inner is the very one the shorter path finds.
    EXPECT_EQ(GetManagedClassNestingType(FindManagedClassByPath(kFixtures, kTests, "Outer/Middle/Inner")),
              FindManagedClassByPath(kFixtures, kTests, "Outer/Middle"));
    EXPECT_EQ(FindManagedClassByPath(kFixtures, "Elsewhere", "Outer/Middle"), nullptr) << "the namespace is the outer class's";
}

TEST(ManagedClassLookup, LoggingFormsNameWhatIsMissing)
{
    test::ScopedScriptingManager scope;
    test::LogCapture capture;
    EXPECT_EQ(FindManagedClassOrLog(kFixtures, kTests, "Nothing"), nullptr);
    EXPECT_EQ(FindManagedMethodOrLog(kFixtures, kTests, "LookupRoot", "Nothing"), nullptr);
    // Here the class itself is missing, yet one message about the method is logged and none about
    // the class.
    EXPECT_EQ(FindManagedMethodOrLog(kFixtures, kTests, "Nothing", "RootOnly"), nullptr);
    EXPECT_EQ(FindCorlibMethod("System", "String", "Nothing"), nullptr);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"Unable to find type [Morix.TestFixtures.dll]Morix.Tests.Nothing",
                                        "Unable to find method Nothing in [Morix.TestFixtures.dll]Morix.Tests.LookupRoot",
                                        "Unable to find method RootOnly in [Morix.TestFixtures.dll]Morix.Tests.Nothing",
                                        "Unable to find method Nothing in corlib System.String"}));
    for (const test::CapturedRecord& record : capture.Records())
    {
        EXPECT_EQ(record.type, kLogTypeError);
        // The errors belong to no engine object, so their instance ID is 0.
        EXPECT_EQ(record.instanceID, 0);
    }
    // Without this the four errors above would fail the final check, which expects silence from
    // the quiet lookups, even from the one that misses.
    capture.Clear();
    // RootOnly is declared in LookupRoot, so finding it from LookupLeaf shows that this form
    // searches base classes.
    EXPECT_NE(FindManagedMethodQuiet(kFixtures, kTests, "LookupLeaf", "RootOnly"), nullptr);
    EXPECT_EQ(FindManagedMethodQuiet(kFixtures, kTests, "LookupLeaf", "Nothing"), nullptr);
    EXPECT_NE(FindManagedMethodByPath(kFixtures, kTests, "LookupRoot", "RootOnly"), nullptr);
    EXPECT_NE(FindCorlibMethod("System", "String", "Concat"), nullptr);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(ManagedClassLookup, MethodsThroughTheHierarchy)
{
    MonoClass* root = test::TestClass("LookupRoot");
    MonoClass* middle = test::TestClass("LookupMiddle");
    MonoClass* leaf = test::TestClass("LookupLeaf");
    EXPECT_EQ(FindManagedMethod(nullptr, "RootOnly"), nullptr);
    EXPECT_NE(FindManagedMethod(leaf, "RootOnly"), nullptr);
    // The flag keeps the search to the leaf itself, so the method found through the base class a
    // moment ago is now missed.
    EXPECT_EQ(FindManagedMethodWithFlags(leaf, "RootOnly", kMethodSearchClassOnly), nullptr);
    EXPECT_NE(FindManagedMethodWithFlags(root, "RootOnly", kMethodSearchClassOnly | kMethodSearchInstanceOnly), nullptr);
    // RootOnly is an instance method, so the static filter rejects it even in its own class.
    EXPECT_EQ(FindManagedMethodWithFlags(root, "RootOnly", kMethodSearchStaticOnly), nullptr);

    // The last argument is the class at which the walk stops; null lets it run to the top. The
    // class of the method found tells where the walk ended.
    EXPECT_EQ(GetManagedMethodClass(FindMethodInClassHierarchy("Shared", leaf, nullptr)), middle);
    EXPECT_EQ(GetManagedMethodClass(FindMethodInClassHierarchy("RootOnly", leaf, nullptr)), root);
    EXPECT_EQ(FindMethodInClassHierarchy("RootOnly", leaf, root), nullptr) << "the stop class is never searched";
    EXPECT_EQ(FindMethodInClassHierarchy("RootOnly", middle, root), nullptr) << "with the direct base as stop, only the class";
    EXPECT_NE(FindMethodInClassHierarchy("RootOnly", root, root), nullptr) << "the class itself as the stop class is searched";
}

TEST(ManagedClassLookup, NonGenericAncestor)
{
    MonoClass* root = test::TestClass("LookupRoot");
    MonoClass* after = test::TestClass("AfterGenerics");
    // The chain is AfterGenerics, then two inflated generic classes, then LookupRoot. The inflated
    // ones are reached as parents of the class below them.
    MonoClass* stepTwoOfInt = GetManagedClassParent(after);
    MonoClass* stepOfInt = GetManagedClassParent(stepTwoOfInt);
    ASSERT_TRUE(IsManagedClassInflated(stepTwoOfInt));
    ASSERT_TRUE(IsManagedClassInflated(stepOfInt));
    EXPECT_EQ(FindNonGenericAncestor(after, nullptr), after);
    EXPECT_EQ(FindNonGenericAncestor(stepTwoOfInt, nullptr), root);
    EXPECT_EQ(FindNonGenericAncestor(stepOfInt, nullptr), root);
    // The stop class ends the walk and is returned even though it is inflated itself; with null
    // the same start went on to LookupRoot.
    EXPECT_EQ(FindNonGenericAncestor(stepTwoOfInt, stepOfInt), stepOfInt);
    EXPECT_EQ(FindNonGenericAncestor(stepOfInt, stepOfInt), stepOfInt);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
