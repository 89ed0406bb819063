#pragma once
// What the binding tests share: managed arrays of floats and integers made and read, boxed
// results read, and the registry check: the names every core registrar registers, recorded
// by running the registrars once more against a recording stand-in of the runtime's
// registration (nothing reaches the runtime), each expected name found exactly once and
// naming a method of the core module. Main thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix::test
{
template<class T>
MonoArray* NewArrayOf(MonoClass* elementClass, const std::vector<T>& values)
{
    MonoArray* array = NewManagedArray(elementClass, sizeof(T), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(ManagedArrayElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

inline MonoArray* FloatArray(const std::vector<float>& values) { return NewArrayOf(g_ScriptingRuntime.mono_get_single_class(), values); }
inline MonoArray* IntArray(const std::vector<int32_t>& values) { return NewArrayOf(g_ScriptingRuntime.mono_get_int32_class(), values); }

template<class T>
std::vector<T> ElementsOf(MonoObject* array)
{
    MonoArray* elements = reinterpret_cast<MonoArray*>(array);
    std::vector<T> values(static_cast<size_t>(ManagedArrayLength(elements)));
    if (!values.empty())
        std::memcpy(values.data(), ManagedArrayElementAddress(elements, 0, sizeof(T)), values.size() * sizeof(T));
    return values;
}

template<class T>
T Unboxed(MonoObject* boxed)
{
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, UnboxManagedValue(boxed), sizeof(T));
    return value;
}

// A static method of a test-fixture class called with pointers to its arguments (managed
// objects as themselves, values through their addresses): its string result, or its result.
template<class... Arguments>
std::string ScriptText(const char* className, const char* method, Arguments... arguments)
{
    void* list[] = {const_cast<void*>(static_cast<const void*>(arguments))..., nullptr};
    return CallForString(className, method, list, static_cast<int>(sizeof...(Arguments)));
}
template<class... Arguments>
MonoObject* ScriptResult(const char* className, const char* method, Arguments... arguments)
{
    void* list[] = {const_cast<void*>(static_cast<const void*>(arguments))..., nullptr};
    return CallTestMethod(className, method, list, static_cast<int>(sizeof...(Arguments)));
}

// The names the core registrars from first to last - 1 register, in registration order.
inline std::vector<std::string> RecordCoreBindingNames(size_t first = 0, size_t last = GetCoreBindingRegistrarCount())
{
    static std::vector<std::string>* s_Recorded = nullptr;
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    for (size_t i = first; i < last && i < GetCoreBindingRegistrarCount(); ++i)
        GetCoreBindingRegistrars()[i].function();
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    return recorded;
}

// The names registrar number n of the table (counted from 1) registers.
inline std::vector<std::string> RecordCoreRegistrarNames(size_t number) { return RecordCoreBindingNames(number - 1, number); }

// Each name ("MorixEngine.<class>::<method>") registered exactly once by the core registrars
// and declared by its class in the core module; the recorded names of each listed class in
// the listed order.
inline void ExpectRegisteredOnceInOrder(const std::vector<std::string>& expected)
{
    const std::vector<std::string> recorded = RecordCoreBindingNames();
    std::vector<std::string> inOrder;
    for (const std::string& name : recorded)
        for (const std::string& wanted : expected)
            if (name == wanted)
                inOrder.push_back(name);
    EXPECT_EQ(inOrder, expected) << "every name once, in registration order";

    for (const std::string& name : expected)
    {
        const size_t separator = name.find("::");
        const size_t lastDot = name.rfind('.', separator);
        ASSERT_NE(separator, std::string::npos) << name;
        const std::string nameSpace = name.substr(0, lastDot);
        const std::string className = name.substr(lastDot + 1, separator - lastDot - 1);
        const std::string method = name.substr(separator + 2);
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(CoreModuleImage(), nameSpace.c_str(), className.c_str());
        ASSERT_NE(klass, nullptr) << name;
        EXPECT_NE(g_ScriptingRuntime.mono_class_get_method_from_name(klass, method.c_str(), -1), nullptr)
            << name << " has no managed method";
    }
}

// Every InternalCall method the class (named relative to "MorixEngine") declares is registered
// exactly once by the core registrars, and nothing the class does not declare is registered
// under its name.
inline void ExpectDeclaredCallsRegisteredOnce(const char* className)
{
    std::vector<std::string> declared;
    void* arguments[] = {NewManagedString(className)};
    std::istringstream lines(CallForString("RendererScripts", "InternalCallNames", arguments, 1));
    for (std::string line; std::getline(lines, line);)
        declared.push_back(line);
    ASSERT_FALSE(declared.empty()) << className;
    std::map<std::string, int> counts;
    for (const std::string& name : RecordCoreBindingNames())
        ++counts[name];
    for (const std::string& name : declared)
        EXPECT_EQ(counts[name], 1) << name;
    const std::string prefix = std::string("MorixEngine.") + className + "::";
    for (const auto& [name, count] : counts)
        if (name.compare(0, prefix.size(), prefix) == 0)
        {
            EXPECT_NE(std::find(declared.begin(), declared.end(), name), declared.end()) << name << " is not declared";
        }
}
} // namespace morix::test
