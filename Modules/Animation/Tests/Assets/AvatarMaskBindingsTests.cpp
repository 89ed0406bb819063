// Avatar masks as C# scripts make and edit them (MaskScripts.cs of "Morix.AnimationTestScripts.dll")
// over a real hierarchy, and every call on a destroyed or null mask.
#include "Modules/Animation/Assets/AvatarMaskBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/Animation/Assets/AvatarMask.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Returns null when the image holds no class of that name and namespace, which is why SetUp
// asserts on it before a test calls a script.
MonoClass* MaskScriptsClass()
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    return g_ScriptingRuntime.mono_class_from_name(image, "Morix.AnimationTests", "MaskScripts");
}

// Arguments hold one pointer per parameter of the script method, or are null altogether for a
// method without parameters, such as Make.
MonoObject* CallMaskScript(const char* method, void** arguments) { return CallStaticMethodByName(MaskScriptsClass(), method, arguments); }

class AvatarMaskBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        // Comes before the first script call, since the scripts reach the native mask through
        // these bindings.
        RegisterAnimationModuleBindings();
        ASSERT_NE(MaskScriptsClass(), nullptr);
    }
};

TEST_F(AvatarMaskBindingsTest, ScriptsMakeAndEditMasksOverARealHierarchy)
{
    MonoObject* managed = CallMaskScript("Make", nullptr);
    ASSERT_NE(managed, nullptr);
    AvatarMask* mask = NativeOfManaged<AvatarMask>(managed);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetTypeRecord()->classID, 319);
    EXPECT_NE(mask->GetInstanceID(), 0);
    EXPECT_EQ(mask->GetMemoryLabel(), kMemBaseObject);

    test::LogCapture log;
    // A reference parameter is passed as the object pointer itself, not as a pointer to it.
    void* self[] = {managed, nullptr};
    const std::string lines = test::ToStdString(reinterpret_cast<MonoString*>(CallMaskScript("Run", self)));
    // Among these lines, a count of -5 becomes 0, the root adds an empty path, and the recursive
    // removal of Arm also takes Arm2 because it compares text prefixes.
    EXPECT_EQ(lines, "new True True 0\n"
                     "off 11 True\n"
                     "off 9 False\n"
                     "indices False False\n"
                     "count -5 0\n"
                     "add A twice [A],[A/B],[A],[A/B]\n"
                     "add R [],[A],[A/B],[Arm],[Arm/Hand],[Arm2],[Arm2/Hand]\n"
                     "remove Arm exact [],[A],[A/B],[Arm/Hand],[Arm2],[Arm2/Hand]\n"
                     "remove Arm [],[A],[A/B]\n"
                     "set [X/Y],[A],[A/B] True False\n"
                     "null transform System.ArgumentNullException\n");
    // The null transform adds nothing here: it throws to the script, while a bad part index logs
    // and lets the script go on.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Invalid BodyPart Index", "Invalid BodyPart Index"}));
    // Active above one half only: 0.3 and 0.5 are positive but not active, 0.6 is.
    for (const auto& [weight, active] : {std::pair{0.3f, false}, std::pair{0.5f, false}, std::pair{0.6f, true}})
    {
        // Index 2 is the last of the three elements Run leaves behind: X/Y, A and A/B.
        mask->SetTransformWeight(2, weight);
        EXPECT_EQ(AvatarMask_GetTransformActive(managed, 2), active) << weight;
    }
    EXPECT_TRUE(AvatarMask_GetTransformActive(managed, 0));
}

TEST_F(AvatarMaskBindingsTest, EveryCallOnADestroyedOrNullMaskThrowsNullReference)
{
    MonoObject* managed = CallMaskScript("Make", nullptr);
    ASSERT_NE(managed, nullptr);
    void* self[] = {managed, nullptr};
    // Only the native object goes. The managed one stays in hand, so the later calls arrive with
    // an object that has nothing behind it.
    CallMaskScript("Destroy", self);
    std::string expected;
    // One exception name for each of the nine calls the script makes, joined by " ; ".
    for (int i = 0; i < 9; ++i)
        expected += std::string(i == 0 ? "" : " ; ") + "System.NullReferenceException";
    for (MonoObject* mask : {managed, static_cast<MonoObject*>(nullptr)})
    {
        // The null entry of the loop takes the same path as the destroyed mask and must give the
        // same text.
        void* arguments[] = {mask, nullptr};
        EXPECT_EQ(test::ToStdString(reinterpret_cast<MonoString*>(CallMaskScript("CallEverything", arguments))), expected);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
