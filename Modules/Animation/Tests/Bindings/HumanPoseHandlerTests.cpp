// HumanPoseHandler from C# on the real runtime over a humanoid hierarchy whose avatar the
// avatar builder made: a pose written and read back gives its muscles and body back, short
// and null muscle arrays are refused, and nothing answers once the handler is disposed, the
// avatar is gone or there was no avatar.
#include "Modules/Animation/Bindings/HumanPoseHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Bindings/AnimationModuleCallFunctions.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MonoObject* CallPoseScript(const char* method, void** arguments, int count)
{
    MonoImage* scripts = test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(scripts, "Morix.AnimationTests", "PlayableCalls");
    MonoMethod* m = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, count) : nullptr;
    EXPECT_NE(m, nullptr) << method;
    if (m == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(m, nullptr, arguments, &exception);
    EXPECT_EQ(exception, nullptr) << method;
    return result;
}

std::string PoseText(const char* method, void** arguments, int count)
{
    MonoObject* result = CallPoseScript(method, arguments, count);
    return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : std::string();
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

std::vector<float> Floats(const std::string& text)
{
    std::vector<float> values;
    std::istringstream in(text);
    for (float value; in >> value;)
        values.push_back(value);
    return values;
}

class HumanPoseHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterAnimationModuleBindings();
        test::BuildHumanoid(m_Tree);
        m_Avatar = test::ProduceForTest<Avatar>();
        ASSERT_STREQ(
            AvatarBuilder::BuildAvatar(*m_Avatar, m_Tree.Root(), test::HumanoidDescription(m_Tree), {kAvatarTypeHuman, true}).c_str(), "");
        ASSERT_TRUE(m_Avatar->IsValid());
    }
    void TearDown() override { Object::Delete(m_Avatar); }

    MonoObject* ManagedAvatar() { return GetOrCreateManagedObject(m_Avatar); }
    MonoObject* ManagedRoot() { return GetOrCreateManagedObject(m_Tree.Root().QueryTransform()); }

    test::ScopedScriptingManager m_Scripting;
    test::TransformTree m_Tree;
    Avatar* m_Avatar = nullptr;
};

// Body muscles well inside their ranges (finger muscles too), the body a little above and
// beside the root and turned about the vertical: read back as written. A body rotation of no
// length is written, and read back, as the identity.
TEST_F(HumanPoseHandlerTest, APoseWrittenAndReadBackGivesItsMusclesAndBody)
{
    const float half = 0.5f * 0.3f;
    const struct
    {
        Quaternionf written;
        Quaternionf read;
    } rotations[] = {
        {Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)), Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half))},
        {Quaternionf(0.0f, 0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)},
    };
    for (const auto& c : rotations)
    {
        SCOPED_TRACE(c.written.w);
        MonoClass* floatClass = g_ScriptingRuntime.mono_get_single_class();
        MonoArray* muscles = NewManagedArray(floatClass, sizeof(float), 95);
        std::vector<float> written(95);
        for (int32_t i = 0; i < 95; ++i)
        {
            written[i] = 0.3f * std::sin(1.7f * float(i) + 0.4f);
            *static_cast<float*>(ManagedArrayElementAddress(muscles, i, sizeof(float))) = written[i];
        }
        Vector3f position(0.1f, 0.95f, -0.05f);
        Quaternionf rotation = c.written;
        void* arguments[] = {ManagedAvatar(), ManagedRoot(), muscles, &position, &rotation};
        const std::vector<std::string> parts = Split(PoseText("HumanPoseRoundTrip", arguments, 5), '|');
        ASSERT_EQ(parts.size(), 5u);
        EXPECT_EQ(parts[0], "True True");
        const std::vector<float> body = Floats(parts[1]);
        const std::vector<float> turn = Floats(parts[2]);
        const std::vector<float> read = Floats(parts[3]);
        ASSERT_EQ(body.size(), 3u);
        ASSERT_EQ(turn.size(), 4u);
        ASSERT_EQ(read.size(), 95u);
        // The limb muscles (21 to 54) come back through the reader's swing and roll transfers,
        // which converge to about 1e-3 (as the reader's own round trips allow); the others exactly.
        for (int32_t i = 0; i < 95; ++i)
            EXPECT_NEAR(read[i], written[i], i >= 21 && i <= 54 ? 2e-3f : 1e-4f) << "muscle " << i;
        EXPECT_NEAR(body[0], position.x, 1e-4f);
        EXPECT_NEAR(body[1], position.y, 1e-4f);
        EXPECT_NEAR(body[2], position.z, 1e-4f);
        // q and -q are one rotation.
        const float sign = turn[3] < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * turn[0], c.read.x, 1e-4f);
        EXPECT_NEAR(sign * turn[1], c.read.y, 1e-4f);
        EXPECT_NEAR(sign * turn[2], c.read.z, 1e-4f);
        EXPECT_NEAR(sign * turn[3], c.read.w, 1e-4f);
        // 80-float arrays and a null one refused; after Dispose nothing answers, twice.
        EXPECT_EQ(parts[4], "False False False False False True");
    }
}

// A pose read and written back leaves the body where it was.
TEST_F(HumanPoseHandlerTest, NoHandlerIsMadeWithoutAvatarAndNoneAnswersOnceTheAvatarIsGone)
{
    void* withoutAvatar[] = {nullptr, ManagedRoot()};
    EXPECT_EQ(PoseText("HumanPoseHandlerReads", withoutAvatar, 2), "False False");
    void* withoutRoot[] = {ManagedAvatar(), nullptr};
    EXPECT_EQ(PoseText("HumanPoseHandlerReads", withoutRoot, 2), "False False");
    void* both[] = {ManagedAvatar(), ManagedRoot()};
    EXPECT_EQ(PoseText("HumanPoseHandlerReads", both, 2), "True True");

    MonoObject* handler = CallPoseScript("MakeHandler", both, 2);
    ASSERT_NE(handler, nullptr);
    uint32_t pin = g_ScriptingRuntime.mono_gchandle_new(handler, true);
    void* self[] = {handler};
    // The pose read, written back: the body stays where it stood.
    const Transform& hips = m_Tree.TransformOf(m_Tree.Find("B_Hips"));
    const Transform& hand = m_Tree.TransformOf(m_Tree.Find("B_LeftHand"));
    const Vector3f hipsBefore = hips.GetPosition(), handBefore = hand.GetPosition();
    EXPECT_EQ(PoseText("ReadAndWrite", self, 1), "True True");
    const Vector3f hipsAfter = hips.GetPosition(), handAfter = hand.GetPosition();
    EXPECT_NEAR(hipsAfter.x, hipsBefore.x, 1e-4f);
    EXPECT_NEAR(hipsAfter.y, hipsBefore.y, 1e-4f);
    EXPECT_NEAR(hipsAfter.z, hipsBefore.z, 1e-4f);
    EXPECT_NEAR(handAfter.x, handBefore.x, 1e-3f);
    EXPECT_NEAR(handAfter.y, handBefore.y, 1e-3f);
    EXPECT_NEAR(handAfter.z, handBefore.z, 1e-3f);
    Object::Delete(m_Avatar);
    m_Avatar = nullptr;
    EXPECT_EQ(PoseText("ReadAndWrite", self, 1), "False False");
    HumanPoseHandler_Dispose(handler);
    g_ScriptingRuntime.mono_gchandle_free(pin);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
