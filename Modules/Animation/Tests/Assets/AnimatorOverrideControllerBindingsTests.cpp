// Override controllers made and driven from C# on the booted runtime through the module's
// internal calls: creation with and without a controller, the clip calls, the nesting refusal
// and the calls on a destroyed controller.
#include "Modules/Animation/Assets/AnimatorOverrideControllerBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Assets/AnimatorOverrideController.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Tests/Fixtures/ControllerObjects.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(AnimatorOverrideControllerScripts, ScriptsCreateOverrideControllersAndSetAndReadTheirClips)
{
    test::ScopedScriptingManager scripting;
    RegisterAnimationModuleBindings();
    std::vector<AnimationClip*> clips;
    for (const char* name : {"A", "B", "D"})
    {
        clips.push_back(test::ProduceForTest<AnimationClip>());
        clips.back()->SetName(name);
    }
    const InstanceID a = clips[0]->GetInstanceID();
    const InstanceID b = clips[1]->GetInstanceID();
    AnimatorController* controller = test::ProduceForTest<AnimatorController>();
    test::StoredTables tables;
    tables.clips = {a, a, b};
    test::ReadObject(*controller, test::ControllerObjectBytes("Base", test::EmptyPair(), tables));
    controller->AwakeFromLoad(kAwakeModeLoadedFromFile);

    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                               "Morix.AnimationTests", "OverrideControllerScripts");
    ASSERT_NE(klass, nullptr);
    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, "Drive", 4);
    ASSERT_NE(method, nullptr);
    void* arguments[] = {GetOrCreateManagedObject(controller), GetOrCreateManagedObject(clips[0]), GetOrCreateManagedObject(clips[1]),
                         GetOrCreateManagedObject(clips[2])};
    test::LogCapture log;
    MonoObject* exception = nullptr;
    MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &exception);
    ASSERT_EQ(exception, nullptr);
    // Null-created has no controller; given a controller it takes it, given an override it takes
    // that one's; two originals; the clip calls; the count unchanged by overrides; no original at
    // -1 or at the count; the override list and its application; the nesting refused and the
    // controller kept; none, then the controller again; all ten calls throw once destroyed.
    EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(text)), "1 1 1 2 1 1 1 1 2 1 1 1 1 1 1 10");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cannot nest AnimatorOverrideController 'Nested' with 'Over'."});
    // The script's controllers are gone; the base controller did not hear of them beyond that.
    EXPECT_STREQ(controller->GetName(), "Base");

    Object::Delete(controller);
    for (AnimationClip* clip : clips)
        Object::Delete(clip);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
