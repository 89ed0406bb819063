// The boot configuration through the script calls of a managed BootConfigData wrapping a store
// of the test's own: the first value read, values appended and replaced, null keys and values.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives a native BootConfigData store through the managed class of the same name and then checks
// the store directly. Wrap makes a managed object around the address of a store, and Get, Append
// and Set reach it through Invoke, which fails the test if a method is missing or throws. A store
// here lives on the test's stack and must outlast the use of its wrapper. The last test checks
// which calls are registered, and in which order.
MonoClass* BootConfigDataClass()
{
    return g_ScriptingRuntime.mono_class_from_name(test::CoreModuleImage(), "MorixEngine", "BootConfigData");
}

// Finds the method by name and number of arguments, so the list must hold exactly one entry per
// parameter. A null target means a static method. Wrap passes &store because a pointer-sized value
// goes by its address, while strings and objects go as themselves.
MonoObject* Invoke(const char* name, MonoObject* target, std::initializer_list<void*> arguments)
{
    MonoMethod* method =
        g_ScriptingRuntime.mono_class_get_method_from_name(BootConfigDataClass(), name, static_cast<int>(arguments.size()));
    EXPECT_NE(method, nullptr) << name;
    // EXPECT_NE does not leave the function, so this return keeps a null method from being
    // invoked.
    if (method == nullptr)
        return nullptr;
    // The elements of an initializer list are const, and the runtime wants a writable array, hence
    // the copy.
    std::vector<void*> packed(arguments);
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(method, target, packed.data(), &exception);
    EXPECT_EQ(exception, nullptr) << name << " threw";
    return result;
}

// The managed object the engine hands scripts for a store.
MonoObject* Wrap(BootConfigData* store) { return Invoke("WrapBootConfigData", nullptr, {&store}); }

std::string Get(MonoObject* config, MonoString* key)
{
    return test::ToStdString(reinterpret_cast<MonoString*>(Invoke("Get", config, {key})));
}
void Append(MonoObject* config, MonoString* key, MonoString* value) { Invoke("Append", config, {key, value}); }
void Set(MonoObject* config, MonoString* key, MonoString* value) { Invoke("Set", config, {key, value}); }
MonoString* Text(const char* text) { return NewManagedString(text); }

TEST(BootConfigDataBindings, GetAnswersTheFirstValueOrEmpty)
{
    BootConfigData store;
    // The first line gives its key one value, the second a key with none. Get answers "" for the
    // second just as it does for a missing key, so scripts cannot tell the two apart by it.
    store.InitFromText(nullptr, 0, "gfx-threading=off\nflag\n");
    MonoObject* config = Wrap(&store);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Get(config, Text("GFX-Threading")), "off") << "keys match ignoring case";
    EXPECT_EQ(Get(config, Text("flag")), "") << "a key without values";
    EXPECT_EQ(Get(config, Text("missing")), "");
    EXPECT_EQ(Get(config, nullptr), "");
}

TEST(BootConfigDataBindings, AppendKeepsEveryValueAndSetReplacesThem)
{
    BootConfigData store;
    MonoObject* config = Wrap(&store);
    Append(config, Text("list"), Text("first"));
    Append(config, Text("list"), Text("second"));
    EXPECT_EQ(store.GetValueCount("list"), 2);
    EXPECT_EQ(Get(config, Text("list")), "first");

    // A null value still creates the key, but with zero values, which is not the same as one empty
    // value.
    Append(config, Text("bare"), nullptr);
    EXPECT_TRUE(store.HasKey("bare"));
    EXPECT_EQ(store.GetValueCount("bare"), 0);

    // Two values shrink to one: Set drops the whole list before it stores the new value.
    Set(config, Text("list"), Text("only"));
    EXPECT_EQ(store.GetValueCount("list"), 1);
    EXPECT_EQ(Get(config, Text("list")), "only");
    Set(config, Text("list"), nullptr);
    EXPECT_TRUE(store.HasKey("list")) << "the key stays";
    EXPECT_EQ(store.GetValueCount("list"), 0);
    EXPECT_EQ(Get(config, Text("list")), "");

    // Taken while "list" and "bare" are both present, so a null key stored as a new entry would
    // raise it.
    const int keys = store.GetKeyCount();
    Append(config, nullptr, Text("value"));
    Set(config, nullptr, Text("value"));
    EXPECT_EQ(store.GetKeyCount(), keys) << "a null key does nothing";
}

TEST(BootConfigDataBindings, AWrapperWithoutAStoreAnswersEmptyAndChangesNothing)
{
    MonoObject* config = Wrap(nullptr);
    // Invoke reports any exception as a failure, so these two lines also check that a wrapper
    // around null does not throw.
    Append(config, Text("key"), Text("value"));
    Set(config, Text("key"), Text("value"));
    EXPECT_EQ(Get(config, Text("key")), "");
}

TEST(BootConfigDataBindings, TheRegistrarRegistersTheThreeCalls)
{
    const std::vector<std::string> names = {"MorixEngine.BootConfigData::Get", "MorixEngine.BootConfigData::Append",
                                            "MorixEngine.BootConfigData::Set"};
    test::ExpectRegisteredOnceInOrder(names);
    // The whole lists are compared, so an extra, missing or reordered name fails here.
    EXPECT_EQ(test::RecordCoreRegistrarNames(56), names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
