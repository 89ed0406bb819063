// Command buffers drawing on the OpenGL device (llvmpipe, 64 x 64 back buffer, identity view and
// projection, so a world position is its clip position): a temporary cleared and drawn into with
// DrawMesh covers the pixels a CPU rasteriser predicts for the quad's corners; a blit through a
// material fills its destination with the material's colour; draws whose objects are gone or
// whose pass is out of range leave the target alone; a renderer's node drawn with the buffer's
// material, vertices made by the vertex program alone, and sixteen instances each at its own
// matrix in its own colour of the block. Colours are k / 255, tolerance 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Records commands into one command buffer, executes them, and compares the surface read back with
// an image built on the CPU. The expected image starts as Filled(kCleared), and ExpectQuad paints
// onto it where the draw should land. SetUp makes the buffer and points the execution parameters
// at the shared pass context; Run executes the buffer and then returns its temporaries, leaving
// the recorded commands in place to be run again. Most of the state a test could leave behind,
// such as instancing capabilities and logged-once messages, is restored or cleared by the fixture.
const GLTestColor kCleared{17, 34, 68, 255};
const GLTestColor kDrawn{51, 153, 204, 255};
// Counter-clockwise from the lower left. ExpectQuad splits the square into corners 0, 1, 2 and 0,
// 2, 3, and the procedural shader spells out the same six corners in the same order, so a change
// here must be made there too.
const Vector3f kSquareCorners[4] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};

// Dividing by 255 lets an 8-bit target store the same byte again: 51 / 255 = 0.2, which is stored
// as 51. The exact comparisons depend on this.
ColorRGBA ToColor(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// Owns one command buffer for the length of a test. Commands name meshes, materials and renderers
// by instance ID, so a test can remove an object between recording and running.
class CommandBufferDrawGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        // With view and projection both identity, the world matrix alone decides where a corner
        // lands, which is what ExpectQuad assumes.
        m_Device->SetProjectionMatrix(Matrix4x4f::Identity());
        m_Device->SetViewMatrix(Matrix4x4f::Identity());
        m_OwnsPool = TempRenderTexturePool::Instance() == nullptr;
        if (m_OwnsPool)
            TempRenderTexturePool::CreateInstance();
        // A message already logged once by an earlier test would otherwise stay silent, and the
        // tests that count messages would find none.
        ClearLogMessageOnceSet();
        buffer = RenderingCommandBuffer::Create(kMemRenderer);
        // The parameters keep a pointer to the context, so tests can look at its keywords after a
        // run.
        parameters.context = &context;
        // Kind 2 names the back buffer.
        parameters.hasCameraTarget = true;
    }
    void TearDown() override
    {
        // The buffer is still null when SetUp stopped early on a fatal failure.
        if (buffer != nullptr)
        {
            // Temporaries a failed test left behind go back before the buffer is released and
            // before the pool they came from can be destroyed.
            buffer->ReleaseTemporaries();
            buffer->Release();
        }
        if (m_OwnsPool)
            TempRenderTexturePool::Destroy();
        // The saved value is taken when the fixture is constructed, so it is valid here even if
        // SetUp never finished.
        SetInstancingCapabilities(m_SavedInstancing);
        GLSceneTest::TearDown();
    }

    Material& MakeUnlitMaterial(const GLTestColor& color)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        // With the depth test always passing, no depth writes and no culling, neither stored depth
        // nor winding can hide a pixel. Coverage alone decides the image.
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("CommandBufferDraw", {pass});
        return MakeMaterial(shader, ToColor(color));
    }
    Mesh& MakeSquare() { return MakePolygonMesh({kSquareCorners[0], kSquareCorners[1], kSquareCorners[2], kSquareCorners[3]}); }
    // A pass that makes the square's six corners from the vertex id, instance i moved 0.6 i
    // along x, through the world matrix.
    Material& MakeProceduralMaterial(const GLTestColor& color)
    {
        std::string program = test::KitUnlitColorProgram(Level());
        const std::string position = "    vec4 p = in_POSITION0;\n";
        // The line must occur in the kit's program exactly as written above. If it does not, find
        // returns npos and replace throws std::out_of_range, so a changed kit shader stops the
        // test here.
        program.replace(program.find(position), position.size(),
                        "    const vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5),\n"
                        "                                    vec2(0.5, 0.5), vec2(-0.5, 0.5));\n"
                        "    vec4 p = vec4(corners[gl_VertexID] + vec2(0.6 * float(gl_InstanceID), 0.0), 0.0, 1.0);\n");
        test::ScenePassDesc pass;
        pass.program = program;
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("CommandBufferProcedural", {pass});
        return MakeMaterial(shader, ToColor(color));
    }
    // A pass with an instancing variant; the material enables instancing when asked.
    Material& MakeInstancedMaterial(bool enableInstancing)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        // The first program serves draws without the keyword and the second serves draws with it.
        pass.variants = {{{kShaderKeywordInstancingOn}, test::KitInstancedColorProgram(Level())}};
        pass.zTest = kGfxCompareAlways;
        pass.zWrite = false;
        pass.culling = kGfxCullOff;
        Shader& shader = MakeShader("CommandBufferInstanced", {pass});
        // The pass is told by hand that it has an instancing variant; this must be done before the
        // material is drawn.
        shader.GetRuntime()->GetSubShader(0).GetPass(0)->SetHasInstancingVariant(true);
        // Magenta is not among the colours the instanced test expects, so an instance that missed
        // its block colour would stand out.
        Material& material = MakeMaterial(shader, ColorRGBA(1.0f, 0.0f, 1.0f, 1.0f));
        material.SetEnableInstancing(enableInstancing);
        return material;
    }
    void UseInstancingBuffers()
    {
        const GraphicsCapabilities& caps = Api().GetCapabilities();
        InstancingCapabilities instancing = ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0,
                                                                          caps.maxConstantBufferSize, m_Device->GetRenderer());
        // A failed assertion leaves only this helper, not the test that called it, and the
        // capabilities then stay as they were.
        ASSERT_TRUE(instancing.supported);
        SetInstancingCapabilities(instancing);
    }

    void Run()
    {
        ExecuteCommandBuffer(*buffer, parameters);
        // Releasing after execution lets the next Run ask for its temporaries afresh. A test that
        // has to read a temporary must call ExecuteCommandBuffer itself.
        buffer->ReleaseTemporaries();
    }
    GLTestImage Filled(const GLTestColor& color) const { return GLTestImage(Width(), Height(), color); }
    // The quad's corners through the world matrix to window coordinates, rasterised on the CPU.
    static void ExpectQuad(GLTestImage& image, const Matrix4x4f& world, const GLTestColor& color = kDrawn,
                           const Vector3f& offset = Vector3f(0.0f, 0.0f, 0.0f))
    {
        // The offset is added before the world matrix, as in the procedural shader, so the matrix
        // scales it too: an offset of 0.6 under an x scale of 0.5 moves the square by 0.3.
        Vector3f p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = world.MultiplyPoint3(kSquareCorners[i] + offset);
        const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : triangles)
        {
            float x[3];
            float y[3];
            for (int i = 0; i < 3; ++i)
            {
                // Maps -1..1 onto the image's width: x = -0.5 in a 64-pixel image gives 0.5 * 0.5
                // * 64 = 16, and x = 0.5 gives 48. No division by w is needed, since the worlds
                // used here are affine and the projection is identity.
                x[i] = (p[t[i]].x + 1.0f) * 0.5f * float(image.GetWidth());
                y[i] = (p[t[i]].y + 1.0f) * 0.5f * float(image.GetHeight());
            }
            test::RasteriseTriangle(image, x, y, color);
        }
    }
    GLTestImage BackBuffer()
    {
        GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), image.Bytes().data()));
        return image;
    }

    // The same context serves every run of a test, so a keyword that a command left enabled would
    // reach the next one.
    ShaderPassContext context{kMemTempAlloc};
    RenderingCommandBuffer* buffer = nullptr;
    CommandBufferExecutionParameters parameters;

private:
    bool m_OwnsPool = false;
    InstancingCapabilities m_SavedInstancing = GetInstancingCapabilities();
};

TEST_F(CommandBufferDrawGLTest, DrawMeshIntoAClearedTemporaryCoversTheQuad)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    Mesh& quad = MakeSquare();
    const int32_t name = ShaderPropertyNameToID("_CommandBufferTemporary");
    Matrix4x4f world;
    // The square spans x from 0.15 - 0.45 = -0.3 to 0.6, which is 22.4 to 51.2 in pixels, and y
    // from -0.55 to 0.15, which is 14.4 to 36.8. Pixels whose centres lie inside are drawn:
    // columns 22..50 and rows 14..36.
    world.SetTRS(Vector3f(0.15f, -0.2f, 0.0f), Quaternionf::identity(), Vector3f(0.9f, 0.7f, 1.0f));

    buffer->AddGetTemporaryRT(name, Width(), Height(), 0, kTexFilterNearest, kRTFormatARGB32, 1, 1, false, kRTMemorylessNone, false);
    // The target is named by the same property ID the temporary was requested under, so the
    // request has to be recorded first.
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetBindableTexture, name, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawMesh(quad.GetInstanceID(), world, material.GetInstanceID(), 0, 0);
    // Left set, the temporary is read back before the release step returns it.
    parameters.flags = kCommandBufferExecuteKeepState;
    ExecuteCommandBuffer(*buffer, parameters);
    // The buffer still lists the temporary because nothing has released it yet.
    ASSERT_EQ(buffer->GetOwnTempRTs().size(), 1u);
    RenderTexture* temporary = buffer->GetOwnTempRTs()[0].texture;
    ASSERT_NE(temporary, nullptr);

    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, world);
    EXPECT_TRUE(Matches(ReadSurface(temporary->GetColorSurfaceHandle()), expected, 0));
    // From here on `temporary` must not be used, as the texture has gone back.
    buffer->ReleaseTemporaries();
}

TEST_F(CommandBufferDrawGLTest, DrawMeshOnTheCameraTargetRestoresTheWorldMatrix)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    Mesh& quad = MakeSquare();
    Matrix4x4f world;
    // Taller than wide and off centre, so swapped axes or a flipped image would not match: x from
    // -0.6 to 0 covers columns 13..31, y from -0.3 to 0.8 covers rows 22..57.
    world.SetTRS(Vector3f(-0.3f, 0.25f, 0.0f), Quaternionf::identity(), Vector3f(0.6f, 1.1f, 1.0f));
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // Pass -1: every pass of the one-pass shader.
    buffer->AddDrawMesh(quad.GetInstanceID(), world, material.GetInstanceID(), 0, -1);
    test::LogCapture log;
    Run();
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, world);
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
    // A world matrix left on the device would move whatever is drawn next.
    EXPECT_TRUE(m_Device->GetWorldMatrix().CompareApproximately(Matrix4x4f::Identity()));
}

TEST_F(CommandBufferDrawGLTest, DrawsThatCannotRunLeaveTheTargetAlone)
{
    struct Case
    {
        const char* name;
        int32_t subMesh;
        int32_t pass;
        bool destroyMesh;
        const char* message; // logged once over two runs; null for none
    };
    // The shader has one pass and the mesh one sub-mesh, so pass 1 is the first past the end and
    // -2 the first below the "every pass" value. A missing mesh is passed over without a message.
    const Case cases[] = {
        {"pass past the last", 0, 1, false, "RenderingCommandBuffer: invalid pass index 1 in DrawMesh"},
        {"pass below -1", 0, -2, false, "RenderingCommandBuffer: invalid pass index -2 in DrawMesh"},
        {"negative sub-mesh", -3, 0, false, "RenderingCommandBuffer: invalid sub-mesh index -3 in DrawMesh"},
        {"mesh destroyed since recording", 0, 0, true, nullptr},
    };
    Material& material = MakeUnlitMaterial(kDrawn);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lets every case count its messages from nothing, whatever the case before it logged.
        ClearLogMessageOnceSet();
        buffer->Clear();
        // A new mesh for each case, because the last one deletes its own.
        Mesh* quad = &MakeSquare();
        buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
        buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
        buffer->AddDrawMesh(quad->GetInstanceID(), Matrix4x4f::Identity(), material.GetInstanceID(), c.subMesh, c.pass);
        // Deleted after recording, so the command still carries the ID and finds no mesh when it
        // runs.
        if (c.destroyMesh)
            DeleteKept(quad);
        test::LogCapture log;
        // The second run reaches the same bad command again; the message must still be there only
        // once.
        Run();
        Run();
        if (c.message == nullptr)
            EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        else
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.message);
        }
        // The clear recorded before the draw must still have happened: a bad draw is skipped on
        // its own and does not stop the buffer.
        EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
    }
}

TEST_F(CommandBufferDrawGLTest, BlitThroughAMaterialFillsTheDestinationWithItsPass)
{
    Material& material = MakeUnlitMaterial(kDrawn);
    const int32_t name = ShaderPropertyNameToID("_CommandBufferTemporary");
    // Nothing writes to the temporary, so its contents are undefined. The result does not depend
    // on them, as the material's pass outputs its own colour.
    buffer->AddGetTemporaryRT(name, Width(), Height(), 0, kTexFilterNearest, kRTFormatARGB32, 1, 1, false, kRTMemorylessNone, false);
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddBlitWithMaterial(RenderTargetIdentifier{kBuiltinTargetBindableTexture, name, 0},
                                RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, material.GetInstanceID(), 0);
    Run();
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kDrawn), 0));

    // The material gone since recording: the blit does nothing.
    buffer->Clear();
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // The material ID here is 0, which names no material. The source is the current target, since
    // Clear also dropped the command that requested the temporary.
    buffer->AddBlitWithMaterial(RenderTargetIdentifier{kBuiltinTargetCurrentActive, -1, 0},
                                RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, 0);
    Run();
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
}
// A global vector the buffer sets reaches the draw after it: the pass adds it to its "_Color".
TEST_F(CommandBufferDrawGLTest, AGlobalSetByTheBufferReachesItsLaterDraws)
{
    const GLTestColor own{40, 60, 20, 255};
    // The sums stay within a byte, so nothing is clamped: 40 + 100 = 140, 60 + 30 = 90, 20 + 140 =
    // 160. Alpha adds 0 to 255. A global that never arrived would leave 40, 60, 20.
    const GLTestColor global{100, 30, 140, 0};
    test::ScenePassDesc pass;
    pass.program = test::KitColorPlusGlobalProgram(Level(), "_CommandBufferEcho");
    pass.zTest = kGfxCompareAlways;
    pass.zWrite = false;
    pass.culling = kGfxCullOff;
    Material& material = MakeMaterial(MakeShader("CommandBufferEcho", {pass}), ToColor(own));
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // Recorded ahead of the draw, because commands take effect in the order they were added.
    buffer->AddSetGlobalVector(ShaderPropertyNameToID("_CommandBufferEcho"),
                               Vector4f(global.r / 255.0f, global.g / 255.0f, global.b / 255.0f, global.a / 255.0f));
    buffer->AddDrawMesh(MakeSquare().GetInstanceID(), Matrix4x4f::Identity(), material.GetInstanceID(), 0, 0);
    Run();
    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, Matrix4x4f::Identity(), GLTestColor{140, 90, 160, 255});
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
}

TEST_F(CommandBufferDrawGLTest, DrawRendererDrawsTheRenderersMeshAtItsTransformWithTheBuffersMaterial)
{
    // The renderer's own material is red, so drawing with it in place of the buffer's material
    // would fail the comparison.
    Material& own = MakeUnlitMaterial(GLTestColor{200, 10, 10, 255});
    Material& material = MakeUnlitMaterial(kDrawn);
    const Vector3f position(0.2f, -0.15f, 0.0f);
    const Vector3f scale(0.8f, 0.6f, 1.0f);
    MeshRenderer& renderer = MakeRenderer("Drawn", MakeSquare(), own, position, Quaternionf::identity(), scale);
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // The command carries no matrix, so the position and scale have to come from the renderer's
    // transform. Pass -1 draws the shader's single pass.
    buffer->AddDrawRenderer(renderer.GetInstanceID(), material.GetInstanceID(), 0, -1);
    // This capture covers both halves of the test. It must be empty after the first, or the count
    // of one message below would not hold.
    test::LogCapture log;
    Run();
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    Matrix4x4f world;
    world.SetTRS(position, Quaternionf::identity(), scale);
    GLTestImage expected = Filled(kCleared);
    ExpectQuad(expected, world);
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));

    // A pass the material lacks: logged once over two runs, nothing drawn.
    buffer->Clear();
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawRenderer(renderer.GetInstanceID(), material.GetInstanceID(), 0, 3);
    Run();
    Run();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "RenderingCommandBuffer: invalid pass index 3 in DrawRenderer");
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
}

TEST_F(CommandBufferDrawGLTest, DrawProceduralMakesItsInstancesFromTheVertexProgram)
{
    Material& material = MakeProceduralMaterial(kDrawn);
    Matrix4x4f world;
    // Instance 0 spans x from -0.7 to -0.2. Instance 1 is moved by 0.6 * 0.5 = 0.3 and spans -0.4
    // to 0.1, so the two overlap; sharing one colour, they look the same in either order.
    world.SetTRS(Vector3f(-0.45f, 0.1f, 0.0f), Quaternionf::identity(), Vector3f(0.5f, 0.7f, 1.0f));
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    // Six vertices for the two triangles and two instances, with no mesh: the corners come from
    // the vertex index alone.
    buffer->AddDrawProcedural(world, material.GetInstanceID(), 0, kPrimitiveTriangles, 6, 2, nullptr);
    Run();
    GLTestImage expected = Filled(kCleared);
    for (int instance = 0; instance < 2; ++instance)
        ExpectQuad(expected, world, kDrawn, Vector3f(0.6f * float(instance), 0.0f, 0.0f));
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
    EXPECT_TRUE(m_Device->GetWorldMatrix().CompareApproximately(Matrix4x4f::Identity()));
}

// Sixteen quads on a 4 x 4 grid, each in its element of the block's colour array; the block is
// changed after recording, which the draw does not see.
TEST_F(CommandBufferDrawGLTest, DrawMeshInstancedPlacesEachInstanceInItsColour)
{
    // Replaces the instancing capabilities in use with ones computed from this device; TearDown
    // puts the saved ones back.
    UseInstancingBuffers();
    Material& material = MakeInstancedMaterial(true);
    Mesh& quad = MakeSquare();
    std::vector<Matrix4x4f> matrices;
    std::vector<Vector4f> colours;
    std::vector<GLTestColor> expectedColours;
    for (int i = 0; i < 16; ++i)
    {
        Matrix4x4f m;
        // i % 4 is the column and i / 4 the row: instance 5 sits at (-0.25, -0.25) with width 0.3
        // + 0.02 * 2 = 0.34. The widths vary so that a matrix used for the wrong instance shows.
        // The largest is below the 0.5 spacing, so no two squares touch.
        m.SetTRS(Vector3f(-0.75f + 0.5f * float(i % 4), -0.75f + 0.5f * float(i / 4), 0.0f), Quaternionf::identity(),
                 Vector3f(0.3f + 0.02f * float(i % 3), 0.35f, 1.0f));
        matrices.push_back(m);
        // The values stay within a byte up to i = 15, where red is 215 and green is 75. Red
        // differs for every instance, so two swapped colours cannot match.
        const GLTestColor c{uint8_t(20 + 13 * i), uint8_t(240 - 11 * i), uint8_t(60 + 7 * (i % 5)), 255};
        expectedColours.push_back(c);
        colours.emplace_back(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
    }
    const int32_t colourName = ShaderPropertyNameToID("_Color");
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    block->SetFloatArray(colourName, kShaderPropertyVector, colours.data(), 16);
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawMeshInstanced(quad.GetInstanceID(), 0, material.GetInstanceID(), 0, matrices.data(), 16, block);
    std::vector<Vector4f> black(16, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    // This has to come after recording and before Run. If the command read the block only when
    // executed, all sixteen squares would be black.
    block->SetFloatArray(colourName, kShaderPropertyVector, black.data(), 16);
    // The test gives up its reference before the run, so the command cannot lean on it.
    block->Release();
    test::LogCapture log;
    Run();
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    GLTestImage expected = Filled(kCleared);
    for (int i = 0; i < 16; ++i)
        ExpectQuad(expected, matrices[size_t(i)], expectedColours[size_t(i)]);
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordInstancingOn)) << "the keyword is the command's only";
}

TEST_F(CommandBufferDrawGLTest, DrawMeshInstancedRefusesAMaterialWithoutInstancingOnce)
{
    UseInstancingBuffers();
    Material& material = MakeInstancedMaterial(false);
    // The name is set because the expected message quotes it.
    material.SetName("Plain");
    Mesh& quad = MakeSquare();
    const Matrix4x4f one = Matrix4x4f::Identity();
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawMeshInstanced(quad.GetInstanceID(), 0, material.GetInstanceID(), 0, &one, 1, nullptr);
    test::LogCapture log;
    // The material is refused in both runs, but only the first may log it.
    Run();
    Run();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "CommandBuffer: material 'Plain' cannot be used with DrawMeshInstanced because it doesn't enable instancing.");
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
}
// The indirect draws take their counts from an arguments buffer, which needs instancing and
// compute: run at the levels that have them (core 4.5, ES 3.2) and skipped below.
class CommandBufferIndirectGLTest : public CommandBufferDrawGLTest
{
protected:
    void SetUp() override
    {
        CommandBufferDrawGLTest::SetUp();
        if (HasFatalFailure())
            return;
        // Both bits have to be present: a device with only one of them gives a masked value
        // different from `needed` and is skipped.
        const uint32_t needed = kShaderRequireInstancing | kShaderRequireCompute;
        // Checked after the base SetUp has opened the device. Skipping in SetUp keeps the test
        // body from running, while TearDown still cleans up.
        if ((GraphicsCapabilitiesInstance().shaderCaps & needed) != needed)
            GTEST_SKIP() << "no indirect draws at " << Level().name;
    }
    std::unique_ptr<ComputeBuffer> MakeArguments(std::initializer_list<uint32_t> counts)
    {
        // One element per count, four bytes wide, so the arguments {6, 3, 0, 0} make a buffer of
        // 16 bytes. The caller owns it and must keep it until Run, because the command records
        // only its ID.
        auto arguments = std::make_unique<ComputeBuffer>(int32_t(counts.size()), 4, kComputeBufferIndirectArguments);
        arguments->SetData(counts.begin(), counts.size() * 4, 0);
        return arguments;
    }
};

TEST_F(CommandBufferIndirectGLTest, DrawProceduralIndirectTakesItsCountsFromTheBuffer)
{
    Material& material = MakeProceduralMaterial(kDrawn);
    // Six vertices, three instances, from the first vertex and instance.
    std::unique_ptr<ComputeBuffer> arguments = MakeArguments({6, 3, 0, 0});
    Matrix4x4f world;
    // Instance 0 spans x from -0.8 to -0.4, and every further one is moved by 0.6 * 0.4 = 0.24, so
    // the third ends at 0.08. A wrong instance count would change the right-hand edge.
    world.SetTRS(Vector3f(-0.6f, -0.3f, 0.0f), Quaternionf::identity(), Vector3f(0.4f, 0.5f, 1.0f));
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawProceduralIndirect(world, material.GetInstanceID(), 0, kPrimitiveTriangles, arguments->GetBufferId(), 0, nullptr);
    Run();
    GLTestImage expected = Filled(kCleared);
    for (int instance = 0; instance < 3; ++instance)
        ExpectQuad(expected, world, kDrawn, Vector3f(0.6f * float(instance), 0.0f, 0.0f));
    EXPECT_TRUE(Matches(BackBuffer(), expected, 0));

    // Released since recording: the buffer is not found and the draw names no buffer.
    const uint32_t gone = arguments->GetBufferId();
    arguments.reset();
    buffer->Clear();
    buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
    buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
    buffer->AddDrawProceduralIndirect(world, material.GetInstanceID(), 0, kPrimitiveTriangles, gone, 0, nullptr);
    test::LogCapture log;
    Run();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Graphics.DrawProceduralIndirect with invalid buffer");
    EXPECT_TRUE(Matches(BackBuffer(), Filled(kCleared), 0));
}

// The procedural-instancing variant places instance i at 0.6 i - 0.6 along x; the counts say
// three instances of the square's six indices.
TEST_F(CommandBufferIndirectGLTest, DrawMeshInstancedIndirectDrawsTheCountedInstancesThroughTheProceduralVariant)
{
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    // Only the variant knows how to spread the instances out. Were the plain program chosen, all
    // three squares would fall on the same place.
    pass.variants = {{{kShaderKeywordProceduralInstancingOn}, test::KitUnlitColorInstanceRowProgram(Level())}};
    pass.zTest = kGfxCompareAlways;
    pass.zWrite = false;
    pass.culling = kGfxCullOff;
    Shader& shader = MakeShader("CommandBufferIndirectInstances", {pass});
    // Green differs from the block's colour, so a block that was ignored would show.
    Material& material = MakeMaterial(shader, ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
    Mesh& quad = MakeSquare();
    // Arguments that start at instance 3 (where the context takes a first instance: desktop
    // 4.2 and later) count the instance index from 0 all the same.
    const bool firstInstances = !Level().es && (Level().major > 4 || (Level().major == 4 && Level().minor >= 2));
    for (uint32_t firstInstance : {0u, 3u})
    {
        if (firstInstance != 0 && !firstInstances)
            continue;
        SCOPED_TRACE(firstInstance);
        buffer->Clear();
        // The five values are those of OpenGL's indexed indirect draw: index count, instance
        // count, first index, base vertex, first instance. gl_InstanceID does not include the
        // first instance, so both cases expect the same picture.
        std::unique_ptr<ComputeBuffer> arguments = MakeArguments({6, 3, 0, 0, firstInstance});
        // A block's colour reaches every instance.
        ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
        block->SetVector(ShaderPropertyNameToID("_Color"), Vector4f(kDrawn.r / 255.0f, kDrawn.g / 255.0f, kDrawn.b / 255.0f, 1.0f),
                         kShaderPropertyFlagsNone);
        buffer->AddSetRenderTarget(RenderTargetIdentifier{kBuiltinTargetCameraTarget, -1, 0}, 0, -1, 0);
        buffer->AddClearRenderTarget(true, true, ToColor(kCleared), 1.0f);
        // The block is released right after recording, before the run that uses its colour. The
        // arguments buffer has to stay, and does until the end of this pass through the loop.
        buffer->AddDrawMeshInstancedIndirect(quad.GetInstanceID(), 0, material.GetInstanceID(), 0, arguments->GetBufferId(), 0, block);
        block->Release();
        test::LogCapture log;
        Run();
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        GLTestImage expected = Filled(kCleared);
        // The centres are -0.6, 0 and 0.6. The outer squares reach x = -1.1 and 1.1, which is past
        // the edges of the target: -1.1 maps to pixel -3.2, so only the part inside the image
        // counts.
        for (int instance = 0; instance < 3; ++instance)
            ExpectQuad(expected, Matrix4x4f::Identity(), kDrawn, Vector3f(0.6f * float(instance) - 0.6f, 0.0f, 0.0f));
        EXPECT_TRUE(Matches(BackBuffer(), expected, 0));
        // The command turns the keyword on for its own draw; left on, it would select the
        // procedural variant for later draws.
        EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordProceduralInstancingOn));
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
