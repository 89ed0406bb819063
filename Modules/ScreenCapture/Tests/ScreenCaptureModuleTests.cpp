// The module's registration: the two calls in their order, and the start and shutdown hooks
// that install and remove the interface and the frame hook.
#include "Modules/ScreenCapture/ScreenCaptureModule.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/ScreenCapture/ScreenCapture.h"
#include "Modules/ScreenCapture/ScreenCaptureBindings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The runtime's entry is a plain function pointer, so the recorder finds its list here. The list
// is a local of the test, and the pointer is valid only while that test runs.
std::vector<std::pair<std::string, const void*>>* s_Registered = nullptr;
void RecordInternalCall(const char* name, const void* function) { s_Registered->emplace_back(name, function); }
// What the module wrote through the frame door, by position.
PlayerLoopCallback s_Positions[kPlayerLoopPositionCount] = {};
void KeepFrameCallback(PlayerLoopPosition position, PlayerLoopCallback callback) { s_Positions[position] = callback; }
// SetFrameCallback alone is filled in; the test only compares the hook's address and never runs
// the hook.
const ModuleFrameSlots kFrame = {.SetFrameCallback = &KeepFrameCallback};

// Every position but the screen capture's is left alone.
void ExpectOnlyTheCapturePosition(PlayerLoopCallback expected)
{
    // Walks all positions, so a hook written to a wrong one fails as well as one that is missing.
    for (int position = 0; position < kPlayerLoopPositionCount; ++position)
        EXPECT_EQ(s_Positions[position], position == kPlayerLoopScreenCaptureUpdate ? expected : nullptr) << position;
}

TEST(ScreenCaptureModule, RegistersTwoCallsAndItsStartAndShutdownHooks)
{
    std::vector<std::pair<std::string, const void*>> registered;
    s_Registered = &registered;
    const auto saved = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = &RecordInternalCall;
    const ModuleFrameSlots* savedFrame = GetFrameSlotsInterface();
    SetFrameSlotsInterface(&kFrame);

    ModuleCallbackLists& lists = GetModuleCallbackLists();
    // Modules registered earlier may already be in the lists. A new entry is appended, so the old
    // count is its index.
    const uint32_t before = lists.moduleRegisterBindings.GetCount();
    RegisterScreenCaptureModule();
    ASSERT_EQ(lists.moduleRegisterBindings.GetCount(), before + 1);
    CallbackListBase::Entry bindings;
    CallbackListBase::Entry start;
    CallbackListBase::Entry shutdown;
    ASSERT_TRUE(lists.moduleRegisterBindings.ReadEntry(before, bindings));
    // No earlier count was taken for this list or the next, so the entry just added is read as the
    // last one.
    ASSERT_TRUE(lists.moduleInitialize.ReadEntry(lists.moduleInitialize.GetCount() - 1, start));
    ASSERT_TRUE(lists.moduleCleanup.ReadEntry(lists.moduleCleanup.GetCount() - 1, shutdown));
    // The lists hold functions without their type; each is cast back to the signature it was
    // registered with before the call.
    reinterpret_cast<void (*)()>(bindings.function)();

    reinterpret_cast<void (*)()>(start.function)();
    const ScreenCaptureModuleInterface* moduleInterface = GetScreenCaptureInterface();
    ASSERT_NE(moduleInterface, nullptr);
    EXPECT_EQ(moduleInterface->IsScreenshotRequested, &ScreenCapture::IsScreenshotRequested);
    EXPECT_EQ(moduleInterface->TakePendingScreenshot, &ScreenCapture::TakePendingScreenshot);
    // Pins the number of the position, so that inserting another one before it is noticed.
    EXPECT_EQ(kPlayerLoopScreenCaptureUpdate, 98);
    ExpectOnlyTheCapturePosition(&ScreenCapture::FrameHook);
    reinterpret_cast<void (*)()>(shutdown.function)();
    EXPECT_EQ(GetScreenCaptureInterface(), nullptr);
    ExpectOnlyTheCapturePosition(nullptr);

    // The lists and the runtime table are global. What the test added is taken out again, or later
    // tests in this program would find it.
    lists.moduleRegisterBindings.Unregister(reinterpret_cast<void (*)()>(bindings.function));
    lists.moduleInitialize.Unregister(reinterpret_cast<void (*)()>(start.function));
    lists.moduleCleanup.Unregister(reinterpret_cast<void (*)()>(shutdown.function));
    SetFrameSlotsInterface(savedFrame);
    g_ScriptingRuntime.mono_add_internal_call = saved;
    s_Registered = nullptr;

    // The vectors are compared whole, so the order of the calls counts along with their names and
    // addresses.
    const std::vector<std::pair<std::string, const void*>> expected = {
        {"MorixEngine.ScreenCapture::CaptureScreenshot", reinterpret_cast<const void*>(&ScreenCapture_CaptureScreenshot)},
        {"MorixEngine.ScreenCapture::CaptureScreenshotAsTexture", reinterpret_cast<const void*>(&ScreenCapture_CaptureScreenshotAsTexture)},
    };
    EXPECT_EQ(registered, expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
