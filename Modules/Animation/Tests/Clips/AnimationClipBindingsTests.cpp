// Clips as C# scripts make and query them (ClipScripts.cs of "Morix.AnimationTestScripts.dll"):
// a new clip's answers, the setters, and every call on a destroyed or null clip.
#include "Modules/Animation/Clips/AnimationClipBindings.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoClass* ClipScriptsClass()
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    return g_ScriptingRuntime.mono_class_from_name(image, "Morix.AnimationTests", "ClipScripts");
}

MonoObject* Call(const char* method, void** arguments) { return CallStaticMethodByName(ClipScriptsClass(), method, arguments); }

std::string CallForText(const char* method, void** arguments)
{
    return test::ToStdString(reinterpret_cast<MonoString*>(Call(method, arguments)));
}

// The scripting manager in its slot: destroying a clip releases its wrapper.
class AnimationClipBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        ASSERT_NE(ClipScriptsClass(), nullptr);
    }
};

TEST_F(AnimationClipBindingsTest, AScriptMadeClipAnswersItsDefaultsAndItsSetters)
{
    MonoObject* managed = Call("Make", nullptr);
    ASSERT_NE(managed, nullptr);
    AnimationClip* clip = NativeOfManaged<AnimationClip>(managed);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetTypeRecord()->classID, 74);
    EXPECT_NE(clip->GetInstanceID(), 0);
    EXPECT_EQ(clip->GetMemoryLabel(), kMemBaseObject);

    void* self[] = {managed, nullptr};
    // frameRate wrapMode legacy empty hasRootMotion length start stop human animatorMotion looping apparentSpeed
    EXPECT_EQ(CallForText("Describe", self), "60 0 False True False 1 0 1 False False False 0");

    {
        test::LogCapture log;
        float rate = 0.0f;
        void* arguments[] = {managed, &rate, nullptr};
        EXPECT_EQ(CallForText("SetAndRead", arguments), "60 2 2 4 True True");
        EXPECT_TRUE(log.ContainsFor("Framerate of 0 or less is not allowed", clip->GetInstanceID()));
    }
    float rate = 24.0f;
    void* arguments[] = {managed, &rate, nullptr};
    EXPECT_EQ(CallForText("SetAndRead", arguments), "24 2 2 4 True True");
    EXPECT_EQ(clip->GetSampleRate(), 24.0f);
    EXPECT_EQ(clip->GetBounds().m_Center.y, 2.0f);

    Call("Destroy", self);
    EXPECT_EQ(NativeOfManaged<AnimationClip>(managed), nullptr);
    const std::string dead = CallForText("CallEverything", self);
    std::string expected;
    for (int i = 0; i < 21; ++i)
        expected += std::string(i == 0 ? "" : " ; ") + "System.NullReferenceException|";
    EXPECT_EQ(dead, expected + " / False False");

    // A null reference never reaches the calls: the runtime's own null check throws first.
    void* none[] = {nullptr, nullptr};
    const std::string null = CallForText("CallEverything", none);
    size_t thrown = 0;
    for (size_t at = null.find("System.NullReferenceException|"); at != std::string::npos;
         at = null.find("System.NullReferenceException|", at + 1))
        ++thrown;
    EXPECT_EQ(thrown, 21u) << null;
    EXPECT_EQ(null.substr(null.size() - 2), " /");
}

TEST_F(AnimationClipBindingsTest, AScriptBuildsALegacyClipWithCurvesAndEventsAndReadsThemBack)
{
    MonoObject* managed = Call("Make", nullptr);
    ASSERT_NE(managed, nullptr);
    AnimationClip* clip = NativeOfManaged<AnimationClip>(managed);
    ASSERT_NE(clip, nullptr);
    void* self[] = {managed, nullptr};
    test::LogCapture log;
    EXPECT_EQ(CallForText("BuildLegacy", self),
              "System.NullReferenceException|(null) / System.NullReferenceException|Element 1 is null / a@0 b0@1 b@1 c@2");
    EXPECT_TRUE(log.Contains("Can't remove individual position animation curve localPosition.x you must remove the entire animation "
                             "curve with m_LocalPosition."));
    // A behaviour class without a script: the message, no float curve.
    EXPECT_TRUE(log.Contains("The script class couldn't be found"));
    EXPECT_TRUE(clip->GetFloatCurves().empty());
    // The removal by a component name changed nothing; the whole-name one removed the scale curve.
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    EXPECT_TRUE(clip->GetScaleCurves().empty());
    const AnimationCurveVector3& position = clip->GetPositionCurves()[0].curve;
    ASSERT_EQ(position.GetKeyCount(), 3);
    // NumPy's cubic Hermite of the y curve at 0.5.
    EXPECT_NEAR(position.GetKey(1).value.y, 0.75f, 1e-6f);
    EXPECT_EQ(position.GetKey(1).value.x, 3.0f);
    ASSERT_EQ(clip->GetEvents().size(), 4u);

    Call("ClearAndTurn", self);
    EXPECT_TRUE(clip->GetPositionCurves().empty());
    EXPECT_EQ(clip->GetEvents().size(), 4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
