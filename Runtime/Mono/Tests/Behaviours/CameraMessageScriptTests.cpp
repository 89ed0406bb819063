// A script on a camera's game object hears "OnPreCull", "OnPreRender" and "OnPostRender" from
// the frame's camera pass, each followed by the managed camera delegate of the same moment;
// a render without script messages (a replacement-shader render) sends neither.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassMapping.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Culling/CullResults.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each test puts a camera and a recording script on one game object, drives the camera through the
// whole pass or by direct calls, and compares the script log with the expected sequence. The log
// is shared and emptied by reading, so a comparison covers just what was sent since the last read.
// Created objects are remembered by instance ID and destroyed after the test, while the scripting
// manager member is still alive.
class CameraMessageScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        test::RegisterScriptHooks();
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        // Going through the ID lets an object that is already gone be skipped instead of being
        // destroyed through a stale pointer.
        for (InstanceID id : m_GameObjects)
            if (Object* object = FindInInstanceIDMap(id, false))
                DestroyObjectImmediate(object);
        test::TakeScriptLog();
    }

    Camera& MakeCameraWithRecorder(const char* name)
    {
        GameObject* gameObject = test::MakeHierarchyNode(name, nullptr);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        auto* camera = static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
        String error;
        auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(*gameObject, MonoBehaviour::GetStaticTypeRecord(),
                                                                   AsScriptingClass(test::ScriptClass("CameraMessageRecorder")), &error));
        // EXPECT is needed here because gtest's ASSERT macros return without a value, which a
        // function returning a reference does not allow.
        EXPECT_TRUE(behaviour != nullptr && behaviour->GetInstance() != nullptr) << error.c_str();
        return *camera;
    }

    test::ScopedScriptingManager m_Scripting;
    std::vector<InstanceID> m_GameObjects;
};

TEST_F(CameraMessageScriptTest, TheFramesCameraPassSendsTheThreeMessagesInOrder)
{
    MakeCameraWithRecorder("Camera");
    RenderCameras(GetCameraManager(), 0, nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "OnPreCull onPreCull OnPreRender onPreRender OnPostRender onPostRender");
}

TEST_F(CameraMessageScriptTest, ARenderWithoutScriptMessagesSendsOnlyThePreCull)
{
    // Culling and rendering are called separately so that the log can be read between them: the
    // pre-cull pair belongs to Cull, before any render flag is involved.
    Camera& camera = MakeCameraWithRecorder("Camera");
    CullResults results;
    camera.Cull(results);
    EXPECT_EQ(test::TakeScriptLog(), "OnPreCull onPreCull");
    camera.Render(results, kRenderFlagNoScriptMessages | kRenderFlagSetRenderTarget, nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
