/*
 * Checks what the attribute manager reports for script classes: their default execution order, the
 * ancestor that forbids several copies on one object, and the components they require. The first
 * test asks the manager directly and compares managed classes; the second goes through the
 * component query functions, which take and return scripting class pointers and must agree with
 * it. Both tests look their classes up by name in the loaded test images, so a
 * ScopedScriptingManager has to be alive before the first lookup.
 */
#include "Runtime/Mono/Scripts/ManagedAttributeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Test scripts are declared in the global namespace, hence the empty string; the engine classes
// below are found under "MorixEngine". Mono's lookup returns null for a name it doesn't find.
MonoClass* ScriptClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(test::TestScriptsImage(), "", name); }
MonoClass* CoreClass(const char* name) { return g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", name); }

// Turns an array of System.Type objects into class pointers in array order, so comparing the
// vectors checks the order of the required components as well as their identity.
std::vector<MonoClass*> Classes(MonoArray* types)
{
    std::vector<MonoClass*> classes;
    for (int32_t i = 0; i < ManagedArrayLength(types); ++i)
        classes.push_back(GetClassFromSystemType(static_cast<MonoReflectionType*>(ManagedArrayObjectElement(types, i))));
    return classes;
}

TEST(ManagedAttributeManager, AnswersFromTheClassesAttributes)
{
    test::ScopedScriptingManager scope;
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    ASSERT_NE(attributes, nullptr);
    // An order of 0 stands for "none given": Mover answers 120, while Camera and a null class both
    // answer 0.
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(ScriptClass("Mover")), 120);
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(ScriptClass("Camera")), 0);
    EXPECT_EQ(attributes->GetDefaultExecutionOrderFor(nullptr), 0);

    // The search starts at the class itself and goes up: SingleBase answers with itself,
    // SingleDerived with its parent, and Mover, with no such class in its chain, with null.
    EXPECT_EQ(attributes->GetParentTypeDisallowingMultipleInclusion(ScriptClass("SingleDerived")), ScriptClass("SingleBase"));
    EXPECT_EQ(attributes->GetParentTypeDisallowingMultipleInclusion(ScriptClass("SingleBase")), ScriptClass("SingleBase"));
    EXPECT_EQ(attributes->GetParentTypeDisallowingMultipleInclusion(ScriptClass("Mover")), nullptr);

    EXPECT_EQ(Classes(attributes->GetRequiredComponents(ScriptClass("Mover"))), std::vector<MonoClass*>{CoreClass("Transform")});
    EXPECT_EQ(Classes(attributes->GetRequiredComponents(ScriptClass("SingleDerived"))),
              (std::vector<MonoClass*>{CoreClass("Behaviour"), CoreClass("RectTransform")}));
    // A class that requires nothing gives a null array, not an empty one, so the result is
    // compared directly and not passed to Classes.
    EXPECT_EQ(attributes->GetRequiredComponents(ScriptClass("Camera")), nullptr);
}

// The component queries reach the same answers through the scripting runtime's record.
TEST(ManagedAttributeManager, ComponentQueriesUseThem)
{
    test::ScopedScriptingManager scope;
    dynamic_array<ScriptingClassPtr> required;
    GetScriptRequiredComponents(AsScriptingClass(ScriptClass("SingleDerived")), required);
    // The size is asserted because the next line indexes element 1.
    ASSERT_EQ(required.size(), 2u);
    EXPECT_EQ(AsManagedClass(required[1]), CoreClass("RectTransform"));
    EXPECT_EQ(AsManagedClass(GetParentTypeDisallowingMultiple(AsScriptingClass(ScriptClass("SingleDerived")))), ScriptClass("SingleBase"));
    EXPECT_STREQ(GetManagedClassName(AsScriptingClass(CoreClass("Transform"))), "Transform");
    EXPECT_STREQ(GetManagedClassNamespace(AsScriptingClass(CoreClass("Transform"))), "MorixEngine");
    EXPECT_TRUE(IsManagedSubclassOf(AsScriptingClass(ScriptClass("SingleDerived")), AsScriptingClass(CoreClass("MonoBehaviour"))));
    EXPECT_FALSE(IsManagedSubclassOf(AsScriptingClass(ScriptClass("PlainData")), AsScriptingClass(CoreClass("Object"))));
    // This goes from the native side to the managed one: the type index of the native Transform
    // record has to lead to the managed Transform class.
    EXPECT_EQ(AsManagedClass(GetClassForTypeIndex(FindTypeByName("Transform")->typeIndex)), CoreClass("Transform"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
