// The module's registration: the bindings hook registers the four calls under their managed
// names, in their order.
#include "Modules/ImageConversion/ImageConversionModule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/ImageConversion/ImageConversionBindings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The recorder is called through a plain function pointer and cannot capture anything, so it finds
// the test's local vector here. It is null outside the test.
std::vector<std::pair<std::string, const void*>>* s_Registered = nullptr;
void RecordInternalCall(const char* name, const void* function) { s_Registered->emplace_back(name, function); }

TEST(ImageConversionModule, TheBindingsHookRegistersTheFourCallsInOrder)
{
    std::vector<std::pair<std::string, const void*>> registered;
    s_Registered = &registered;
    // The runtime's entry is swapped before the hook runs, so the registrations land in the vector
    // instead of in Mono. The saved pointer goes back afterwards.
    const auto saved = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = &RecordInternalCall;

    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // The count before registration is also the index of the entry about to be added, whatever
    // other modules have registered already.
    const uint32_t before = lists.moduleRegisterBindings.GetCount();
    RegisterImageConversionModule();
    ASSERT_EQ(lists.moduleRegisterBindings.GetCount(), before + 1);
    CallbackListBase::Entry hook;
    ASSERT_TRUE(lists.moduleRegisterBindings.ReadEntry(before, hook));
    // The entry stores the function under a general type, so it is cast back to its real signature
    // before the call.
    reinterpret_cast<void (*)()>(hook.function)();
    CallbackListBase::Entry initialize;
    CallbackListBase::Entry cleanup;
    // The new hooks are the last entries of their lists. They are read before anything is
    // unregistered, as the shared lists must end up as they were.
    lists.moduleInitialize.ReadEntry(lists.moduleInitialize.GetCount() - 1, initialize);
    lists.moduleCleanup.ReadEntry(lists.moduleCleanup.GetCount() - 1, cleanup);
    lists.moduleRegisterBindings.Unregister(reinterpret_cast<void (*)()>(hook.function));
    lists.moduleInitialize.Unregister(reinterpret_cast<void (*)()>(initialize.function));
    lists.moduleCleanup.Unregister(reinterpret_cast<void (*)()>(cleanup.function));
    g_ScriptingRuntime.mono_add_internal_call = saved;
    s_Registered = nullptr;

    // The managed name is namespace, class and method as Mono expects them. Comparing whole
    // vectors checks names, functions, count and order at once.
    const std::vector<std::pair<std::string, const void*>> expected = {
        {"MorixEngine.ImageConversion::EncodeToPNG", reinterpret_cast<const void*>(&ImageConversion_EncodeToPNG)},
        {"MorixEngine.ImageConversion::EncodeToJPG", reinterpret_cast<const void*>(&ImageConversion_EncodeToJPG)},
        {"MorixEngine.ImageConversion::EncodeToEXR", reinterpret_cast<const void*>(&ImageConversion_EncodeToEXR)},
        {"MorixEngine.ImageConversion::LoadImage", reinterpret_cast<const void*>(&ImageConversion_LoadImage)},
    };
    EXPECT_EQ(registered, expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
