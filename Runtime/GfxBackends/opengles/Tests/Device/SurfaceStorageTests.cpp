// Render-surface storage on llvmpipe: textures or renderbuffers with the samples, levels and
// targets asked for, shared storage, a triangle drawn into a texture surface and sampled back,
// and depth comparison on a depth texture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Device/SurfaceStorage.h"
#include "Runtime/GfxBackends/opengles/Tests/GfxDeviceGLESFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DevicePixel;

constexpr GLenum kRenderbuffer = 0x8D41, kRenderbufferSamples = 0x8CAB;
constexpr GLenum kTexture2D = 0x0DE1, kTexture2DMultisample = 0x9100, kTextureCube = 0x8513;
constexpr GLenum kTextureImmutableLevels = 0x82DF, kTextureCompareMode = 0x884C, kTextureCompareFunc = 0x884D;
constexpr GLint kCompareRefToTexture = 0x884E, kLequal = 0x0203;

// Surfaces made through Color and Depth are owned by the fixture: their handles collect in
// m_Surfaces and TearDown destroys whatever is left there. A test that destroys such a surface
// itself has to pass it to Forget as well, or it would be destroyed a second time.
class SurfaceStorageTest : public test::GfxDeviceGLESFixture
{
protected:
    // The tests pass id 0 for a surface without a texture and a fresh id from CreateTextureID for
    // one that can be sampled. The handle is recorded before it is returned, even when it is null,
    // because TearDown skips nulls; the cast does not check anything.
    SurfaceGLES* Color(TextureID id, int width, int height, int samples, TextureDimension dimension, RenderSurfaceFlags flags, int volume = 1)
    {
        RenderSurfaceHandle surface =
            m_Device->CreateRenderColorSurface(id, width, height, samples, volume, dimension, kRTFormatARGB32, flags);
        m_Surfaces.push_back(surface);
        return static_cast<SurfaceGLES*>(surface);
    }
    // Depth surfaces here are 2D, one layer deep and 24 bits, so that tests vary just size,
    // samples and flags.
    SurfaceGLES* Depth(TextureID id, int width, int height, int samples, RenderSurfaceFlags flags)
    {
        RenderSurfaceHandle surface =
            m_Device->CreateRenderDepthSurface(id, width, height, samples, 1, kTexDim2D, kDepthBufferFormat24, flags);
        m_Surfaces.push_back(surface);
        return static_cast<SurfaceGLES*>(surface);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed or skipped, so the device may be null
        // here. The surfaces go before the base class tears down, because destroying them needs
        // m_Device.
        if (m_Device != nullptr)
            for (RenderSurfaceHandle surface : m_Surfaces)
                if (surface != nullptr)
                    m_Device->DestroyRenderSurface(surface);
        test::GfxDeviceGLESFixture::TearDown();
    }
    // The surface must be in the list: std::find returns end() for an unknown handle, and erasing
    // end() is undefined. The handle is just compared, not dereferenced, so it may already have
    // been destroyed.
    void Forget(RenderSurfaceHandle surface) { m_Surfaces.erase(std::find(m_Surfaces.begin(), m_Surfaces.end(), surface)); }

    // Asks the driver, not the surface's own field, how many samples the storage got. A failed GL
    // query leaves its output untouched, so the starting -1 survives and matches no expected
    // count.
    GLint RenderbufferSamples(GLuint renderbuffer)
    {
        GLint samples = -1;
        Api().gl.glBindRenderbuffer(kRenderbuffer, renderbuffer);
        Api().gl.glGetRenderbufferParameteriv(kRenderbuffer, kRenderbufferSamples, &samples);
        Api().gl.glBindRenderbuffer(kRenderbuffer, 0);
        return samples;
    }
    // The GL query reads the texture bound to the target, so the record's texture is bound first,
    // and it is not unbound afterwards. As above, -1 tells a failed query from a real answer of 0.
    GLint TextureParameter(const TextureGLES& record, GLenum parameter)
    {
        GLint value = -1;
        Api().BindTextureOnUnit(0, record.name, record.target);
        Api().gl.glGetTexParameteriv(record.target, parameter, &value);
        return value;
    }

    // Handles that TearDown still has to destroy; entries can be null.
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

TEST_F(SurfaceStorageTest, SurfacesWithoutTextureIdGetRenderbuffersWithClampedSamples)
{
    // The test expects exactly 4 samples from a request for 4, which a lower limit would clamp.
    const int maxSamples = Api().GetGLCapabilities().maxSamples;
    if (maxSamples < 4 || IsES2())
        GTEST_SKIP() << "no multisampling at this level";
    SurfaceGLES* four = Color(0, 32, 32, 4, kTexDim2D, kSurfaceFlagsNone);
    ASSERT_NE(four->renderbuffer, 0u);
    EXPECT_EQ(four->textureID, 0u);
    EXPECT_EQ(RenderbufferSamples(four->renderbuffer), 4);
    // 64 stands for a request over the limit, so the check holds while maxSamples is at most 64.
    // With a limit of 8, both the surface's field and the driver's renderbuffer must say 8.
    SurfaceGLES* many = Color(0, 32, 32, 64, kTexDim2D, kSurfaceFlagsNone);
    EXPECT_EQ(many->samples, maxSamples);
    EXPECT_EQ(RenderbufferSamples(many->renderbuffer), maxSamples);
}

TEST_F(SurfaceStorageTest, TextureSurfacesGetTheirTargetLevelsAndDepth)
{
    // The longer side sets the length of the mip chain: 256, 128, 64, 32, 16, 8, 4, 2, 1 makes
    // nine levels, and the height of 128 just stays at 1 for the last two.
    SurfaceGLES* mipmapped = Color(m_Device->CreateTextureID(), 256, 128, 1, kTexDim2D, kSurfaceHasMips);
    const TextureGLES* record = FindTextureGLES(mipmapped->textureID);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(mipmapped->renderbuffer, 0u);
    EXPECT_EQ(record->target, kTexture2D);
    EXPECT_EQ(record->mipCount, 9);
    EXPECT_EQ(record->format, 8);
    // OpenGL ES 2.0 has no query for immutable levels, so there the record alone is checked.
    if (!IsES2())
        EXPECT_EQ(TextureParameter(*record, kTextureImmutableLevels), 9);

    // Color passes a volume of 1, yet the record must report a depth of 6, one for each cube face.
    SurfaceGLES* cube = Color(m_Device->CreateTextureID(), 16, 16, 1, kTexDimCube, kSurfaceFlagsNone);
    ASSERT_NE(FindTextureGLES(cube->textureID), nullptr);
    EXPECT_EQ(FindTextureGLES(cube->textureID)->target, kTextureCube);
    EXPECT_EQ(FindTextureGLES(cube->textureID)->depth, 6);

    if (Api().GetGLCapabilities().hasTexStorageMultisample)
    {
        SurfaceGLES* multisampled = Color(m_Device->CreateTextureID(), 16, 16, 4, kTexDim2D, kSurfaceBindMultisampled);
        ASSERT_NE(FindTextureGLES(multisampled->textureID), nullptr);
        EXPECT_EQ(FindTextureGLES(multisampled->textureID)->target, kTexture2DMultisample);
    }
}

TEST_F(SurfaceStorageTest, SampledDepthSurfacesCompareWithLessOrEqualOnlyWithOneSample)
{
    if (IsES2())
        GTEST_SKIP() << "no depth textures with comparison on OpenGL ES 2.0";
    // The two surfaces differ in their sample count alone, so a difference in compare mode can
    // come from nothing else.
    SurfaceGLES* single = Depth(m_Device->CreateTextureID(), 32, 32, 1, kSurfaceShadowMap);
    SurfaceGLES* multi = Depth(m_Device->CreateTextureID(), 32, 32, 2, kSurfaceShadowMap);
    const TextureGLES* singleRecord = FindTextureGLES(single->textureID);
    const TextureGLES* multiRecord = FindTextureGLES(multi->textureID);
    ASSERT_NE(singleRecord, nullptr);
    ASSERT_NE(multiRecord, nullptr);
    EXPECT_EQ(singleRecord->format, 89);
    EXPECT_EQ(TextureParameter(*singleRecord, kTextureCompareMode), kCompareRefToTexture);
    EXPECT_EQ(TextureParameter(*singleRecord, kTextureCompareFunc), kLequal);
    // 0 is GL_NONE, meaning that sampling returns the plain depth without a comparison.
    EXPECT_EQ(TextureParameter(*multiRecord, kTextureCompareMode), 0);
}

TEST_F(SurfaceStorageTest, SharedStorageIsDeletedByTheLastRelease)
{
    SurfaceGLES* source = Color(m_Device->CreateTextureID(), 16, 16, 1, kTexDim2D, kSurfaceFlagsNone);
    const TextureID aliasId = m_Device->CreateTextureID();
    // The alias has its own texture id but must resolve to the same GL name. It is not made
    // through Color, so it is not in m_Surfaces and the test destroys it itself.
    RenderSurfaceHandle alias = m_Device->AliasRenderSurface(aliasId, source);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(SurfaceStorage::ReferenceCount(*source), 2);
    // The name is copied while the record exists; after the releases it is the one way left to ask
    // about the texture.
    const GLuint name = FindTextureGLES(source->textureID)->name;
    ASSERT_NE(FindTextureGLES(aliasId), nullptr);
    EXPECT_EQ(FindTextureGLES(aliasId)->name, name);

    // The id is saved first because source must not be read once it is destroyed.
    const TextureID sourceId = source->textureID;
    m_Device->DestroyRenderSurface(source);
    Forget(source);
    using IsTextureFunction = GLboolean (*)(GLuint);
    // The records can show that an id is gone but not whether the GL texture is, so the driver
    // itself is asked. The count goes from 2 to 1 with the source, which must keep the texture,
    // and to 0 with the alias, which must delete it.
    const auto isTexture = reinterpret_cast<IsTextureFunction>(SDL_GL_GetProcAddress("glIsTexture"));
    EXPECT_EQ(FindTextureGLES(sourceId), nullptr);
    EXPECT_NE(isTexture(name), 0) << "the alias still holds the texture";
    m_Device->DestroyRenderSurface(alias);
    EXPECT_EQ(FindTextureGLES(aliasId), nullptr);
    EXPECT_EQ(isTexture(name), 0);
}

// A triangle drawn into a 32 x 32 texture surface, then the texture sampled with point filtering
// onto the 64 x 64 back buffer: texel (x, y) is covered when x + y <= 29 (its centre lies below
// the edge x + y = 29.4 of the triangle (-1, -1), (0.9, -1), (-1, 0.9); no centre is on it).
TEST_F(SurfaceStorageTest, TriangleDrawnIntoATextureSurfaceSamplesBackWithItsCoverage)
{
    SurfaceGLES* surface = Color(m_Device->CreateTextureID(), 32, 32, 1, kTexDim2D, kSurfaceFlagsNone);
    ASSERT_NE(FindTextureGLES(surface->textureID), nullptr);
    RenderTargetsDesc targets;
    targets.colors[0] = surface;
    m_Device->SetRenderTargets(targets);
    m_Device->SetViewport(RectInt(0, 0, 32, 32));
    m_Device->Clear(kGfxClearColor, ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    // 0.5019608 is 128 / 255, so the green channel lands on 128 in eight bits and can be compared
    // exactly.
    const GLuint solid = BuildProgram(FullScreenVertexText(), "void main()\n{\n    FRAG_COLOR = vec4(1.0, 0.5019608, 0.0, 1.0);\n}\n");
    // On the slanted edge x + y is -0.1 in clip space, which is (-0.1 + 2) * 16 = 30.4 in texels.
    // A texel centre adds 0.5 on each axis, which leaves 29.4 for the sum of the indices.
    const float triangle[] = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.9f};
    DrawIntoActiveTarget(solid, 32, 32, triangle);

    // Linear filtering would blend orange and blue along the edge and break the exact comparison
    // below.
    GfxTextureParams point;
    point.filterMode = 0;
    point.wrapU = point.wrapV = point.wrapW = 1;
    m_Device->SetTextureParams(surface->textureID, point);
    GfxTextureBinding binding;
    binding.textureId = surface->textureID;
    m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
    const GLuint sampler = BuildProgram(FullScreenVertexText(), "VARYING_IN vec2 uv;\nuniform sampler2D tex;\n"
                                                                "void main()\n{\n    FRAG_COLOR = TEX2D(tex, uv);\n}\n");
    SetUniformInt(sampler, "tex", 0);
    DrawFullScreen(sampler);
    const std::vector<DevicePixel> pixels = ReadBackBuffer();
    for (int y = 0; y < kBackBufferSize; ++y)
        for (int x = 0; x < kBackBufferSize; ++x)
        {
            // Each texel fills 2 x 2 pixels, hence the integer halving: pixel (59, 0) is texel 29
            // and covered, pixel (60, 0) is texel 30 and not. ASSERT stops at the first wrong
            // pixel instead of reporting up to 4096 of them.
            const bool covered = x / 2 + y / 2 <= 29;
            const DevicePixel expected = covered ? DevicePixel{255, 128, 0, 255} : DevicePixel{0, 0, 255, 255};
            ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], expected) << x << "," << y;
        }
}

// A depth surface cleared to 0.5 and sampled through a shadow sampler: references at or below
// the stored depth pass.
TEST_F(SurfaceStorageTest, DepthSurfaceComparesReferencesAgainstItsContents)
{
    if (IsES2())
        GTEST_SKIP() << "no shadow samplers on OpenGL ES 2.0";
    // The colour surface merely accompanies the depth surface as a render target; its contents are
    // not read.
    SurfaceGLES* color = Color(0, 16, 16, 1, kTexDim2D, kSurfaceFlagsNone);
    SurfaceGLES* depth = Depth(m_Device->CreateTextureID(), 16, 16, 1, kSurfaceShadowMap);
    RenderTargetsDesc targets;
    targets.colors[0] = color;
    targets.depth = depth;
    m_Device->SetRenderTargets(targets);
    m_Device->SetViewport(RectInt(0, 0, 16, 16));
    m_Device->Clear(kGfxClearDepth, ColorRGBA(0, 0, 0, 0), 0.5f, 0);

    GfxTextureBinding binding;
    binding.textureId = depth->textureID;
    // GLSL ES gives sampler2DShadow no default precision, so the shader would not compile there
    // without this line. The result of the comparison is shown as colour: red for a pass, blue for
    // a fail.
    const GLuint program = BuildProgram(FullScreenVertexText(), std::string(IsES() ? "precision highp sampler2DShadow;\n" : "") +
                                                                    "VARYING_IN vec2 uv;\nuniform sampler2DShadow tex;\nuniform float reference;\n"
                                                                    "void main()\n{\n    float lit = texture(tex, vec3(uv, reference));\n"
                                                                    "    FRAG_COLOR = vec4(lit, 0.0, 1.0 - lit, 1.0);\n}\n");
    SetUniformInt(program, "tex", 0);
    // 0.25 and 0.75 lie on either side of the stored 0.5. The equal reference is the case that
    // tells less-or-equal from less.
    for (const auto& [reference, lit] : {std::pair{0.25f, true}, std::pair{0.5f, true}, std::pair{0.75f, false}})
    {
        m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
        SetUniformFloats(program, "reference", &reference, 1);
        DrawFullScreen(program);
        const DevicePixel expected = lit ? DevicePixel{255, 0, 0, 255} : DevicePixel{0, 0, 255, 255};
        // One pixel near the middle is enough, as the clear left the same depth everywhere.
        EXPECT_EQ(ReadBackBuffer()[size_t(32 * kBackBufferSize + 32)], expected) << "reference " << reference;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
