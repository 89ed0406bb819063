#include "Runtime/Mono/Serialization/ManagedFieldAccess.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptFieldTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string CallbackLog() { return test::CallSerializedForString("CallbackLog", "Take"); }

const ScriptFieldCommand& ListCommand(const ScriptFieldCommandList& list)
{
    EXPECT_FALSE(list.commands.empty());
    return list.commands[0];
}

// The list's items and count are found by name: the count does not follow the items
// reference on this runtime (a synchronisation root lies between them).
TEST(ManagedFieldAccess, ListLayoutByName)
{
    test::ScopedScriptingManager manager;
    const ScriptFieldCommandList list = test::BuildCommands(test::SerializedClass("NumberList"));
    MonoClass* listClass = ListCommand(list).fieldClass;
    int32_t items = 0;
    int32_t count = 0;
    ASSERT_TRUE(GetManagedListLayout(listClass, items, count));
    EXPECT_EQ(items, static_cast<int32_t>(GetManagedFieldOffset(GetManagedClassField(listClass, "_items"))));
    EXPECT_EQ(count, static_cast<int32_t>(GetManagedFieldOffset(GetManagedClassField(listClass, "_size"))));
    EXPECT_NE(count, items + 8);
}

// SetArray attaches the list Init made for a null field, and overwrites a list's count.
TEST(ManagedFieldAccess, SetArrayAttachesAndOverwritesTheCount)
{
    test::ScopedScriptingManager manager;
    test::ScriptInstance script("NumberList");
    const ScriptFieldCommandList list = test::BuildCommands(script.Class());
    const ScriptFieldCommand& command = ListCommand(list);
    const ScriptFieldLocation owner = ScriptFieldLocation::ForObject(script.Get(), script.Class());

    ScriptArrayAccess access;
    access.Init(owner, command);
    // A new list holds the runtime's shared empty items.
    ScriptArrayPair pair = access.GetArray();
    EXPECT_EQ(pair.count, 0);
    EXPECT_EQ(script.Object("numbers"), nullptr) << "made, not yet attached";
    pair = ScriptArrayPair{NewManagedArray(command.valueClass, 4, 2), 2};
    access.SetArray(pair);
    ASSERT_NE(script.Object("numbers"), nullptr);
    EXPECT_EQ(script.CallForInt("ListCount"), 2);

    ScriptArrayAccess again;
    again.Init(owner, command);
    EXPECT_EQ(again.GetArray().count, 2);
    again.SetArray(ScriptArrayPair{NewManagedArray(command.valueClass, 4, 5), 4});
    EXPECT_EQ(script.CallForInt("ListCount"), 4);
    EXPECT_EQ(script.CallForInt("ListCapacity"), 5);
}

// Struct elements are located in place (element 3 of 12-byte elements at byte 32 + 36); a
// null class element is made and stored.
TEST(ManagedFieldAccess, ElementLocations)
{
    test::ScopedScriptingManager manager;
    MonoClass* vector3 = GetEngineClass(kEngineClassVector3);
    MonoArray* vectors = NewManagedArray(vector3, 12, 4);
    const ScriptArrayElementIterator structs(ScriptArrayPair{vectors, 4}, vector3);
    const ScriptFieldLocation third = structs.Locate(3);
    EXPECT_EQ(third.isObject, 0);
    EXPECT_EQ(third.base, vectors);
    EXPECT_EQ(third.offset, 32 + 36);

    MonoClass* nested = test::SerializedClass("Nested");
    MonoArray* classes = NewManagedArray(nested, 8, 2);
    const ScriptArrayElementIterator elements(ScriptArrayPair{classes, 2}, nested);
    const ScriptFieldLocation second = elements.Locate(1);
    EXPECT_EQ(second.isObject, 1);
    ASSERT_NE(second.base, nullptr);
    EXPECT_EQ(ManagedArrayObjectElement(classes, 1), second.base);
    EXPECT_EQ(ManagedArrayObjectElement(classes, 0), nullptr);
}

// The style's "InternalOnAfterDeserialize" is looked up in the GUI module's style class and
// its bases and run on the object; nothing without the module, the method or an object.
TEST(ManagedFieldAccess, InternalOnAfterDeserializeRunsOnStylesOfTheGUIModule)
{
    test::ScopedScriptingManager manager;
    test::ScriptInstance style("JsonStyle");
    style.SetValue<int32_t>("count", 3);
    CallbackLog();
    InvokeInternalOnAfterDeserialize(style.Get());
    EXPECT_EQ(CallbackLog(), "") << "no GUI module";

    static MonoClass* s_Style = nullptr;
    s_Style = test::SerializedClass("JsonStyle");
    static const IMGUIModuleInterface s_Interface = {.GetGUIStyleClass = [] { return s_Style; }};
    SetIMGUIInterface(&s_Interface);
    InvokeInternalOnAfterDeserialize(style.Get());
    InvokeInternalOnAfterDeserialize(nullptr);
    EXPECT_EQ(CallbackLog(), "style after 3;");
    s_Style = test::SerializedClass("JsonCounted");
    InvokeInternalOnAfterDeserialize(style.Get());
    EXPECT_EQ(CallbackLog(), "") << "a style class without the method";
    SetIMGUIInterface(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
