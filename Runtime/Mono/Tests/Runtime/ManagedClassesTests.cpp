/*
 * Tests the helpers that query managed classes: method search, class traits, recognition of core
 * library collections, fields and system types, user data and lookup by assembly. The tests take
 * classes from the fixture assembly, mostly by name, and compare the answers with what those
 * classes declare. Expected values such as sizes, offsets and method counts therefore depend on
 * the fixture's managed source and must change with it. State that outlives a test, namely the
 * runtime version and a class's user data, is put back by the test that changes it.
 */
#include "Runtime/Mono/Runtime/ManagedClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeLoader.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Counts exception records, the type under which the runtime's loader errors are logged.
int ExceptionRecords(const test::LogCapture& capture)
{
    int count = 0;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.type == kLogTypeException)
            ++count;
    return count;
}

// Gives "none" when the method has no parameter at the index, which lets a test check where the
// parameter list ends. The name belongs to the runtime's allocator, so it is copied first and then
// released with the runtime's own free function.
std::string ParameterTypeName(MonoMethod* method, int32_t index)
{
    MonoType* type = GetManagedMethodParamType(method, index);
    if (type == nullptr)
        return "none";
    char* name = GetManagedTypeName(type);
    std::string result(name);
    g_ScriptingRuntime.mono_morix_g_free(name);
    return result;
}

// The search by name, parameter count and flags, through the base classes unless the class
// itself is asked for; open generic methods are passed over.
TEST(ManagedClasses, MethodSearchFollowsItsFlags)
{
    MonoClass* derived = test::TestClass("SearchDerived");
    MonoClass* base = test::TestClass("SearchBase");
    ASSERT_NE(derived, nullptr);
    struct Case
    {
        const char* name;
        int32_t count;
        ManagedMethodSearchFlags flags;
        MonoClass* declaredBy;
    };
    // Each search starts at SearchDerived, and the last column is the class expected to declare
    // the result, null for no match. Update sits in the base, so it is found with no flags and
    // lost with the class-only one; asking for 1 parameter loses it too. Instance-only and
    // static-only together exclude each other, so that pair matches neither kind of method.
    const Case cases[] = {
        {"Update", kAnyParameterCount, kMethodSearchAny, base},
        {"Update", kAnyParameterCount, kMethodSearchClassOnly, nullptr},
        {"Update", 0, kMethodSearchAny, base},
        {"Update", 1, kMethodSearchAny, nullptr},
        {"InstanceOnly", kAnyParameterCount, kMethodSearchInstanceOnly, base},
        {"InstanceOnly", kAnyParameterCount, kMethodSearchStaticOnly, nullptr},
        {"InstanceOnly", kAnyParameterCount, kMethodSearchInstanceOnly | kMethodSearchStaticOnly, nullptr},
        {"StaticOnly", kAnyParameterCount, kMethodSearchStaticOnly, base},
        {"StaticOnly", kAnyParameterCount, kMethodSearchInstanceOnly, nullptr},
        {"StaticOnly", kAnyParameterCount, kMethodSearchInstanceOnly | kMethodSearchStaticOnly, nullptr},
        {"WithArgument", kAnyParameterCount, kMethodSearchNoParameters, nullptr},
        {"InstanceOnly", kAnyParameterCount, kMethodSearchNoParameters, base},
        {"WithArgument", 1, kMethodSearchAny, base},
        {"Pick", kAnyParameterCount, kMethodSearchAny, derived},
        {"NoSuchMethod", kAnyParameterCount, kMethodSearchAny, nullptr},
    };
    for (const Case& c : cases)
    {
        MonoMethod* method = SearchManagedMethodWithFlags(derived, c.name, c.count, c.flags);
        EXPECT_EQ(method != nullptr ? GetManagedMethodClass(method) : nullptr, c.declaredBy) << c.name << " " << c.count << " " << c.flags;
    }
    // The open generic Pick<T> comes first in the class; the search takes the Pick(int) after it.
    MonoMethod* pick = SearchManagedMethod(derived, "Pick", kAnyParameterCount);
    ASSERT_NE(pick, nullptr);
    // An Int32 at index 0 and nothing at index 1 identify the overload as Pick(int), which the
    // declaring class alone could not tell apart from Pick<T>.
    EXPECT_EQ(ParameterTypeName(pick, 0), "System.Int32");
    EXPECT_EQ(ParameterTypeName(pick, 1), "none");
    EXPECT_EQ(SearchManagedMethod(derived, nullptr, kAnyParameterCount), nullptr);
}

// A method whose signature names a type of a missing assembly is absent, and the runtime's
// loader error is logged once where it is met.
TEST(ManagedClasses, UnloadableSignatureIsLoggedOnceAndLeftOut)
{
    MonoClass* derived = test::TestClass("SearchDerived");
    {
        // Each block has its own capture, so the count is per call: the search logs the error
        // once, and the listing below meets the same method and logs it once again.
        test::LogCapture capture;
        EXPECT_EQ(SearchManagedMethod(derived, "Broken", kAnyParameterCount), nullptr);
        EXPECT_EQ(ExceptionRecords(capture), 1);
    }
    {
        test::LogCapture capture;
        dynamic_array<MonoMethod*> methods;
        GetManagedClassMethods(derived, methods);
        EXPECT_EQ(ExceptionRecords(capture), 1);
        bool hasAfterBroken = false;
        for (MonoMethod* method : methods)
        {
            EXPECT_STRNE(GetManagedMethodName(method), "Broken");
            hasAfterBroken |= std::strcmp(GetManagedMethodName(method), "AfterBroken") == 0;
        }
        EXPECT_TRUE(hasAfterBroken);
        // The listing covers the class itself and not its base, or Update and the others would add
        // to the count. Unlike the search, it keeps the open generic Pick, which is why there are
        // two.
        EXPECT_EQ(methods.size(), 4u) << "the two Picks, AfterBroken and the constructor";
    }
}

TEST(ManagedClasses, ClassTraitsComeFromTheRuntime)
{
    struct Case
    {
        const char* name;
        bool valueType, abstract, interface, blittable, generic;
    };
    // An interface counts as abstract too, so IThing has both flags set. Plain and WithReference
    // are both value types, but the latter is not blittable. List`1 is the fixture's own open
    // definition, hence generic.
    const Case cases[] = {
        {"SearchBase", false, false, false, false, false}, {"AbstractThing", false, true, false, false, false},
        {"IThing", false, true, true, false, false},       {"Plain", true, false, false, true, false},
        {"Nested", true, false, false, true, false},       {"WithReference", true, false, false, false, false},
        {"List`1", false, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        MonoClass* klass = test::TestClass(c.name);
        ASSERT_NE(klass, nullptr) << c.name;
        EXPECT_EQ(IsManagedValueType(klass), c.valueType) << c.name;
        EXPECT_EQ(IsManagedClassAbstract(klass), c.abstract) << c.name;
        EXPECT_EQ(IsManagedInterface(klass), c.interface) << c.name;
        EXPECT_EQ(IsManagedClassBlittable(klass), c.blittable) << c.name;
        EXPECT_EQ(IsManagedClassGeneric(klass), c.generic) << c.name;
        // This holds for List`1 as well: an open definition is generic but not inflated, while a
        // closed instance such as a list of int is the reverse.
        EXPECT_FALSE(IsManagedClassInflated(klass)) << c.name;
        EXPECT_STREQ(GetManagedClassNamespace(klass), "Morix.Tests");
        EXPECT_STREQ(GetManagedClassImageName(klass), "Morix.TestFixtures");
    }
    EXPECT_TRUE(IsManagedEnum(test::TestClass("LongEnum")));
    // The instance size includes the 16-byte object header even for a value type: 16 + 8 = 24. The
    // size of the bare value, asked for through its system type, is 8.
    EXPECT_EQ(GetManagedClassInstanceSize(test::TestClass("Plain")), 16 + 8);
    EXPECT_TRUE(IsManagedSubclassOf(test::TestClass("SearchDerived"), test::TestClass("SearchBase")));
    EXPECT_FALSE(IsManagedSubclassOfNoInterfaces(test::TestClass("SearchBase"), test::TestClass("SearchDerived")));
    EXPECT_EQ(GetManagedClassParent(test::TestClass("SearchDerived")), test::TestClass("SearchBase"));
}

// Only the core library's List`1 and Dictionary`2 count, and the list's storage is its
// second field.
TEST(ManagedClasses, CoreLibraryCollectionsAreRecognised)
{
    MonoClass* intList = GetClassOfManagedObject(test::CallTestMethod("Generics", "IntList"));
    MonoClass* dictionary = GetClassOfManagedObject(test::CallTestMethod("Generics", "StringDictionary"));
    // Has the same short name as the core library's list but lives in the fixture assembly, so a
    // check by name alone would wrongly accept it.
    MonoClass* userList = test::TestClass("List`1");
    EXPECT_TRUE(IsManagedGenericList(intList));
    EXPECT_TRUE(IsManagedClassInflated(intList));
    EXPECT_FALSE(IsManagedClassGeneric(intList));
    EXPECT_TRUE(IsManagedGenericDictionary(dictionary));
    EXPECT_FALSE(IsManagedGenericList(dictionary));
    EXPECT_FALSE(IsManagedGenericList(userList));
    MonoClassField* items = GetListItemsField(intList);
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(GetManagedFieldName(items), "_items");
    EXPECT_EQ(GetListItemsField(userList), nullptr);
}

TEST(ManagedClasses, FieldsTypesAndMessages)
{
    MonoClassField* wide = GetManagedClassField(test::TestClass("EnumHolder"), "wide");
    ASSERT_NE(wide, nullptr);
    // The enum is named with its namespace, the holding class without one.
    EXPECT_EQ(std::string(FormatUnsupportedEnumFieldMessage(wide).c_str()),
              "Unsupported enum type 'Morix.Tests.LongEnum' used for field 'wide' in class 'EnumHolder'");
    EXPECT_EQ(GetManagedFieldParent(wide), test::TestClass("EnumHolder"));
    // The first field follows directly after the 16-byte object header.
    EXPECT_EQ(GetManagedFieldOffset(wide), 16u);

    MonoClass* plain = test::TestClass("Plain");
    MonoReflectionType* systemType = GetSystemTypeOfClass(plain);
    ASSERT_NE(systemType, nullptr);
    EXPECT_EQ(GetClassFromSystemType(systemType), plain);
    EXPECT_EQ(GetValueSizeOfSystemType(systemType), 8);
    EXPECT_EQ(GetSystemTypeOfClass(nullptr), nullptr);
    EXPECT_EQ(GetClassFromSystemType(nullptr), nullptr);

    // The element class of an array type under either runtime version.
    const int32_t saved = GetScriptingRuntimeVersion();
    MonoClass* arrayClass = g_ScriptingRuntime.mono_array_class_get(plain, 1);
    // The version is a global setting, so the saved value is put back at the end. The checks in
    // between are EXPECT, not ASSERT, so a failure does not skip that step. A type that is no
    // array yields its own class.
    SetScriptingRuntimeVersion(kScriptingRuntimeLatest);
    EXPECT_EQ(GetElementClassOfType(GetManagedClassType(arrayClass)), plain);
    EXPECT_EQ(GetElementClassOfType(GetManagedClassType(plain)), plain);
    SetScriptingRuntimeVersion(saved);
}

TEST(ManagedClasses, UserDataAndAssemblyLookup)
{
    MonoClass* klass = test::TestClass("Plain");
    int marker = 0;
    SetManagedClassUserData(klass, &marker);
    EXPECT_EQ(GetManagedClassUserData(klass), &marker);
    EXPECT_EQ(GetManagedClassUserDataOfSystemType(GetSystemTypeOfClass(klass)), &marker);
    EXPECT_EQ(GetManagedClassUserData(test::TestClass("Nested")), nullptr);
    // The class outlives this test while marker is a local, so the pointer must be removed before
    // the function returns.
    SetManagedClassUserData(klass, nullptr);
    EXPECT_EQ(GetManagedClassUserData(klass), nullptr);

    // Without the scripting manager no assembly is known.
    EXPECT_EQ(FindManagedClassInAssembly("Morix.TestFixtures.dll", "Morix.Tests", "Plain"), nullptr);
    // Created only now because the lookup above needs to run without a manager.
    test::ScopedScriptingManager manager;
    EXPECT_EQ(FindManagedClassInAssembly("Morix.TestFixtures.dll", "Morix.Tests", "Plain"), klass);
    EXPECT_EQ(FindManagedClassInAssembly("Other.dll", "Morix.Tests", "Plain"), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
