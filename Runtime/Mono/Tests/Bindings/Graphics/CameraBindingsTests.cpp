// MorixEngine.Camera's cube rendering from C# scripts (CameraScripts.cs): a null cube texture
// logs "Cubemap must not be null" and answers false, before the camera is looked at; a dead
// camera throws; a live one reaches the camera's own refusals.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Tests/Fixtures/ObjectModelTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class CameraBindingsTest : public test::ObjectModelBindingTest
{
protected:
    void SetUp() override
    {
        ObjectModelBindingTest::SetUp();
        SetMainGfxDevice(&m_Device);
        SetCurrentGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        ObjectModelBindingTest::TearDown();
    }
    Camera& MakeCamera(const char* name)
    {
        GameObject* gameObject = Make(name);
        return *static_cast<Camera*>(AddComponent(*gameObject, Camera::GetStaticTypeRecord()));
    }
    template<class... Arguments>
    static std::string Cameras(const char* method, Arguments... arguments)
    {
        return ScriptOf("CameraScripts", method, arguments...);
    }

    NullGfxDevice m_Device;
};

TEST_F(CameraBindingsTest, ANullCubeTextureIsRefusedBeforeTheCamera)
{
    Camera& camera = MakeCamera("Camera");
    MonoObject* managed = M(&camera);
    int32_t allFaces = 63;
    for (bool dead : {false, true})
    {
        if (dead)
            DestroyObjectImmediate(&camera.GetGameObject());
        for (const char* method : {"RenderToRenderTexture", "RenderToCubemap"})
        {
            SCOPED_TRACE(std::string(method) + (dead ? " dead camera" : " live camera"));
            test::LogCapture log;
            const std::string outcome = std::string(method) == "RenderToCubemap" ? Cameras(method, managed, nullptr, &allFaces)
                                                                                   : Cameras(method, managed, nullptr);
            EXPECT_EQ(outcome, "returned False");
            ASSERT_EQ(log.Records().size(), 1u);
            EXPECT_EQ(log.Records()[0].message, "Cubemap must not be null");
            EXPECT_EQ(log.Records()[0].type, kLogTypeError);
        }
    }
}

TEST_F(CameraBindingsTest, ALiveCameraRendersThroughItsOwnChecksAndADeadOneThrows)
{
    Camera& camera = MakeCamera("Camera");
    MonoObject* managed = M(&camera);
    RenderTexture* flat = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    MonoObject* managedFlat = M(flat);
    {
        test::LogCapture log;
        EXPECT_EQ(Cameras("RenderToRenderTexture", managed, managedFlat), "returned False");
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Render texture must be a cubemap");
    }
    DestroyObjectImmediate(&camera.GetGameObject());
    EXPECT_EQ(Cameras("RenderToRenderTexture", managed, managedFlat), "System.NullReferenceException| False");
    Object::Delete(flat);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
