// Device objects that scripts make and let go of, counted by the OpenGL device on llvmpipe: a
// render texture made, cleared and released, and a material made on a shader, drawn and
// destroyed, a hundred times each after a first time, leave every count as the first time left it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 64;
constexpr int kRounds = 100;

class ScriptDeviceObjectsGLTest : public test::GLSceneTest
{
protected:
    ScriptDeviceObjectsGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // The frame's passes read the global shader state.
        UseTemporaryTargets();
    }

    // The first round that leaves other counts than the first did ("round 7: textures 3 -> 4"),
    // or empty.
    template<class Round>
    std::string CountChanges(Round round)
    {
        round();
        const GfxDeviceObjectSnapshot first = Counts().Snapshot();
        for (int i = 1; i <= kRounds; ++i)
        {
            round();
            const String difference = Counts().Snapshot().Difference(first);
            if (!difference.empty())
                return "round " + std::to_string(i) + ": " + difference.c_str();
        }
        return std::string();
    }

    // The fixture's OpenGL device is the main device.
    static const GfxDeviceObjectCounts& Counts() { return GetMainGfxDevice()->GetObjectCounts(); }

    test::ScopedScriptingManager scripting;
};

TEST_F(ScriptDeviceObjectsGLTest, AScriptsRenderTextureReleasedAHundredTimesLeavesNoObject)
{
    int32_t width = 48, height = 40;
    const int64_t targetsBefore = Counts().Created(GfxDeviceObjectKind::RenderTarget);
    EXPECT_EQ(CountChanges([&] {
                  test::CallTestMethod("DeviceObjectScripts", "RenderTextureMadeAndReleased", std::vector<void*>{&width, &height}.data(), 2);
              }),
              "");
    // Each round made its surfaces on the device (the counts stayed flat because each was released).
    EXPECT_GE(Counts().Created(GfxDeviceObjectKind::RenderTarget) - targetsBefore, kRounds + 1);
}

TEST_F(ScriptDeviceObjectsGLTest, AScriptsMaterialDrawnAndDestroyedAHundredTimesLeavesNoObject)
{
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    Shader& shader = MakeShader("Test/ScriptMaterials", {pass});
    MakeCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    Mesh& quad = MakePolygonMesh({Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f)});
    MonoObject* managedShader = GetOrCreateManagedObject(&shader);
    int drawnGreen = 0;
    EXPECT_EQ(CountChanges([&] {
                  float r = 0.0f, g = 1.0f, b = 0.0f;
                  MonoObject* managed =
                      test::CallTestMethod("DeviceObjectScripts", "MaterialMade", std::vector<void*>{managedShader, &r, &g, &b}.data(), 4);
                  auto* material = static_cast<Material*>(GetManagedObjectNativePointer(managed));
                  EXPECT_NE(material, nullptr);
                  if (material == nullptr)
                      return;
                  MakeRenderer("Quad", quad, *material, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
                  const test::GLTestColor centre = RenderAndReadBack().At(kSize / 2, kSize / 2);
                  drawnGreen += centre.r == 0 && centre.g == 255 && centre.b == 0 ? 1 : 0;
                  DestroyMadeGameObjects();
                  test::CallTestMethod("DeviceObjectScripts", "DestroyNow", std::vector<void*>{managed}.data(), 1);
              }),
              "");
    // Every round drew the script's material.
    EXPECT_EQ(drawnGreen, kRounds + 1);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
