// What scripts set on materials and on the global shader state drawn on llvmpipe: a quad whose
// pass adds the material's "_Color" to a global colour shows both, byte for byte.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

constexpr int kSize = 64;

class ShaderScriptsGLTest : public test::GLSceneTest
{
protected:
    ShaderScriptsGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // The frame's passes read the global shader state.
        UseTemporaryTargets();
    }

    test::ScopedScriptingManager scripting;
};

float Unit(uint8_t value) { return value / 255.0f; }
std::vector<int> Bytes(GLTestColor c) { return {c.r, c.g, c.b, c.a}; }

TEST_F(ShaderScriptsGLTest, AQuadShowsTheScriptsMaterialColourAndGlobalColour)
{
    const GLTestColor background{0, 0, 0, 255};
    // Disjoint channels: the material gives red and green, the global colour blue and alpha.
    const GLTestColor material{200, 40, 0, 0};
    const GLTestColor global{0, 0, 90, 255};
    const GLTestColor expected{200, 40, 90, 255};

    test::ScenePassDesc pass;
    pass.program = test::KitColorPlusGlobalProgram(Level(), "_ScriptGlobalColor");
    Shader& shader = MakeShader("Test/ScriptedColour", {pass});
    float r = Unit(material.r), g = Unit(material.g), b = Unit(material.b), a = Unit(material.a);
    MonoObject* managed = test::CallTestMethod("ShaderScripts", "MaterialOfColor",
                                               std::vector<void*>{GetOrCreateManagedObject(&shader), &r, &g, &b, &a}.data(), 5);
    Material* scripted = static_cast<Material*>(GetManagedObjectNativePointer(managed));
    ASSERT_NE(scripted, nullptr);
    Keep(scripted);
    float gr = Unit(global.r), gg = Unit(global.g), gb = Unit(global.b);
    test::CallTestMethod("ShaderScripts", "SetGlobalColorByName",
                         std::vector<void*>{NewManagedString("_ScriptGlobalColor"), &gr, &gg, &gb}.data(), 4);

    MakeCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    Mesh& quad = MakePolygonMesh({Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f)});
    MakeRenderer("Quad", quad, *scripted, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());

    const GLTestImage image = RenderAndReadBack();
    // The quad spans pixels 23 to 40 each way (half-size 0.5 seen from 3 away at 60 degrees).
    for (int y = 24; y <= 39; y += 5)
        for (int x = 24; x <= 39; x += 5)
            EXPECT_EQ(Bytes(image.At(x, y)), Bytes(expected)) << x << ", " << y;
    for (auto [x, y] : {std::pair{1, 1}, std::pair{20, 32}, std::pair{32, 44}})
        EXPECT_EQ(Bytes(image.At(x, y)), Bytes(background)) << "outside the quad at " << x << ", " << y;
}

// `new Material(source)` looks like the source: a colour the script set reaches the copy whether
// the shader declares it (a saved entry carries it) or not (only the source's built properties
// held it). The copy saves only what the source saved plus the shader's declared properties.
// Each case draws on a device of its own.
class MaterialCopyScriptsGLTest : public ShaderScriptsGLTest
{
protected:
    void ExpectCopyDrawsTheScriptsColour(bool declared)
    {
        const GLTestColor background{0, 0, 0, 255};
        const GLTestColor colour{200, 40, 90, 255};
        const int32_t colorId = ShaderPropertyNameToID("_Color");
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        Shader& shader = MakeShader("Test/Copied", {pass});
        if (declared)
        {
            ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
            defaults->SetVector(colorId, Vector4f(1.0f, 1.0f, 1.0f, 1.0f), kShaderPropertyFlagColor);
            shader.GetRuntime()->SetDefaultProperties(defaults);
            defaults->Release();
        }
        float r = Unit(colour.r), g = Unit(colour.g), b = Unit(colour.b), a = Unit(colour.a);
        MonoObject* managed = test::CallTestMethod("ShaderScripts", "CopyOfMaterialOfColor",
                                                   std::vector<void*>{GetOrCreateManagedObject(&shader), &r, &g, &b, &a}.data(), 5);
        Material* copy = static_cast<Material*>(GetManagedObjectNativePointer(managed));
        ASSERT_NE(copy, nullptr);
        Keep(copy);
        EXPECT_EQ(copy->GetSavedProperties().m_Colors.count(colorId), declared ? 1u : 0u);

        MakeCamera(Vector3f(0.0f, 0.0f, -3.0f), Quaternionf::identity(), ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
        Mesh& quad = MakePolygonMesh(
            {Vector3f(-0.5f, -0.5f, 0.0f), Vector3f(0.5f, -0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f), Vector3f(-0.5f, 0.5f, 0.0f)});
        MakeRenderer("Quad", quad, *copy, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());
        const GLTestImage image = RenderAndReadBack();
        for (int y = 24; y <= 39; y += 5)
            for (int x = 24; x <= 39; x += 5)
                EXPECT_EQ(Bytes(image.At(x, y)), Bytes(colour)) << x << ", " << y;
        EXPECT_EQ(Bytes(image.At(1, 1)), Bytes(background));
    }
};

TEST_F(MaterialCopyScriptsGLTest, ACopyDrawsAColourTheShaderDeclares) { ExpectCopyDrawsTheScriptsColour(true); }

TEST_F(MaterialCopyScriptsGLTest, ACopyDrawsAColourSetOnlyOnTheSourcesBuiltProperties) { ExpectCopyDrawsTheScriptsColour(false); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
