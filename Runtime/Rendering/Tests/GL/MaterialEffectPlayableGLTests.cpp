// A material effect playable drawn on the OpenGL device (llvmpipe) through the rendering layer's
// texture playable drawing: its texture inputs are test playables whose pooled output textures
// were cleared to one colour each; its material's pass adds "_MainTex" and "_SecondTex", each
// read texel by texel at the pixel's position and black outside the texture's own size, so
// the output shows where each input lies (the blit binds its source, the first image, as
// "_MainTex" too). Expected images are the inputs' rectangles worked out here from their sizes;
// every value is 0 or 255, tolerance 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Director/FrameData.h"
#include "Runtime/Director/MaterialEffectPlayable.h"
#include "Runtime/Director/TexturePlayable.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBA kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const ColorRGBA kBlue(0.0f, 0.0f, 1.0f, 1.0f);

std::string AddTwoProgram(const test::GLTestLevelInfo& level)
{
    return std::string(level.es ? "#version 300 es\n" : "#version 150\n") +
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "in vec4 in_POSITION0;\n"
           "void main()\n{\n"
           "    vec4 p = vec4(in_POSITION0.xyz, 1.0);\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * p.x + hlslcc_mtx4x4morix_MatrixVP[1] * p.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * p.z + hlslcc_mtx4x4morix_MatrixVP[3];\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nuniform sampler2D _SecondTex;\n"
           "out vec4 SV_Target0;\n"
           "vec3 Inside(sampler2D t, ivec2 p)\n{\n"
           "    ivec2 size = textureSize(t, 0);\n"
           "    return p.x < size.x && p.y < size.y ? texelFetch(t, p, 0).rgb : vec3(0.0);\n}\n"
           "void main()\n{\n"
           "    ivec2 p = ivec2(gl_FragCoord.xy);\n"
           "    SV_Target0 = vec4(Inside(_MainTex, p) + Inside(_SecondTex, p), 1.0);\n"
           "}\n#endif\n";
}

// A texture input whose image is a pooled texture of one colour, or none.
class ImagePlayable : public TexturePlayable
{
public:
    void Fill(GfxDevice& device, int32_t width, int32_t height, const ColorRGBA& color)
    {
        auto* texture = static_cast<RenderTexture*>(GetOutputTexture(width, height));
        ASSERT_NE(texture, nullptr);
        RenderTexture::SetActive(texture);
        device.Clear(kGfxClearAll, color, 1.0f, 0);
        RenderTexture::SetActive(nullptr);
    }
};

class MaterialEffectPlayableGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        ASSERT_NE(GetTexturePlayableServices(), nullptr) << "the rendering layer draws for the playables";
        ShaderPass* pass = test::MakeGLSLPass(GLSLProgramType(), "Test/AddTwo", AddTwoProgram(Level()), {kGfxCompareAlways, false, kGfxCullOff});
        m_Shader = test::MakeShaderOfPasses("Test/AddTwo", {pass});
        // The two texture properties in the order the shader declares them.
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        defaults->SetTextureValue(test::PropertyId("_MainTex"), unset);
        defaults->SetTextureValue(test::PropertyId("_SecondTex"), unset);
        m_Shader->GetRuntime()->SetDefaultProperties(defaults);
        defaults->Release();
        m_Shader->GetRuntime()->ChooseSubShaders(m_Shader);
    }
    void TearDown() override
    {
        for (Playable* playable : m_Playables)
            MORIX_DELETE(playable, kMemDirector);
        m_Playables.clear();
        for (Object* object : m_Objects)
            Object::Delete(object);
        if (m_Shader != nullptr)
            Object::Delete(m_Shader);
        GLSceneTest::TearDown();
    }

    template<class T>
    T& Make()
    {
        T* playable = MORIX_NEW(T, kMemDirector);
        m_Playables.push_back(playable);
        return *playable;
    }
    ImagePlayable& Image(int32_t width, int32_t height, const ColorRGBA& color)
    {
        ImagePlayable& image = Make<ImagePlayable>();
        image.Fill(*m_Device, width, height, color);
        return image;
    }
    Playable& NotATexture()
    {
        Playable* playable = MORIX_NEW(Playable, kMemDirector, PlayableType::Script);
        m_Playables.push_back(playable);
        return *playable;
    }
    MaterialEffectPlayable& Effect(std::initializer_list<Playable*> inputs)
    {
        MaterialEffectPlayable& effect = Make<MaterialEffectPlayable>();
        Material& material = MakeMaterial(*m_Shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        effect.SetMaterial(&material);
        effect.SetInputCount(int32_t(inputs.size()));
        int32_t port = 0;
        for (Playable* input : inputs)
            effect.SetInput(port++, input, 1.0f);
        return effect;
    }

    GLTestImage Read(RenderTexture& texture) { return ReadSurface(texture.GetColorSurfaceHandle()); }

    // Each colour over the rectangle from the origin of its size, summed.
    struct Cover
    {
        int32_t width, height;
        GLTestColor color;
    };
    static GLTestImage Expected(int32_t width, int32_t height, const std::vector<Cover>& covers)
    {
        GLTestImage image(width, height, GLTestColor{0, 0, 0, 255});
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                GLTestColor sum{0, 0, 0, 255};
                for (const Cover& cover : covers)
                    if (x < cover.width && y < cover.height)
                    {
                        sum.r = uint8_t(sum.r + cover.color.r);
                        sum.g = uint8_t(sum.g + cover.color.g);
                        sum.b = uint8_t(sum.b + cover.color.b);
                    }
                image.Set(x, y, sum);
            }
        return image;
    }

    Shader* m_Shader = nullptr;
    std::vector<Playable*> m_Playables;
    std::vector<Object*> m_Objects;
    FrameData m_Frame;
};

// Red 8 x 4 to "_MainTex", the playable that makes no image skipped, green 4 x 8 to
// "_SecondTex": an 8 x 8 output, yellow where both lie, red or green where one does. The
// target active before is active again afterwards.
TEST_F(MaterialEffectPlayableGLTest, TextureInputsFillTheTexturePropertiesInOrderAndTheOutputTakesTheLargestSize)
{
    MaterialEffectPlayable& effect = Effect({&Image(8, 4, kRed), &NotATexture(), &Image(4, 8, kGreen)});
    RenderTexture* before = RenderTexture::GetActive(0);
    effect.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(RenderTexture::GetActive(0), before);
    auto* output = static_cast<RenderTexture*>(effect.GetCurrentOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 8);
    EXPECT_EQ(output->GetDataHeight(), 8);
    EXPECT_TRUE(Matches(Read(*output), Expected(8, 8, {{8, 4, {255, 0, 0, 255}}, {4, 8, {0, 255, 0, 255}}}), 0));

    // The next frame draws into the same texture.
    effect.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(effect.GetCurrentOutput(), output);
}

// A texture input without an image still takes "_MainTex", which keeps the material's blue;
// green goes to "_SecondTex" and is the only image bound, so the output is 4 x 8 and the blit
// reads green as its source; the red input past the last property is never read.
TEST_F(MaterialEffectPlayableGLTest, AnInputWithoutImageUsesUpItsPropertyAndExtraInputsAreIgnored)
{
    ImagePlayable& blue = Image(8, 8, kBlue);
    ImagePlayable& green = Image(4, 8, kGreen);
    MaterialEffectPlayable& effect = Effect({&Make<ImagePlayable>(), &green, &Image(8, 4, kRed)});
    auto* material = static_cast<Material*>(effect.GetMaterial());
    auto* blueTexture = static_cast<Texture*>(blue.GetCurrentOutput());
    material->SetTexture(FastPropertyName("_MainTex"), blueTexture);
    effect.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), blueTexture);
    EXPECT_EQ(material->GetTexture(FastPropertyName("_SecondTex")), green.GetCurrentOutput());
    auto* output = static_cast<RenderTexture*>(effect.GetCurrentOutput());
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetDataWidth(), 4);
    EXPECT_EQ(output->GetDataHeight(), 8);
    EXPECT_TRUE(Matches(Read(*output), Expected(4, 8, {{4, 8, {0, 255, 0, 255}}}), 0));
}

// Without a material, inputs or any image there is no output; a destroyed material leaves the
// last output as it was.
TEST_F(MaterialEffectPlayableGLTest, NothingToDrawLeavesNoOutputOrThePreviousOne)
{
    MaterialEffectPlayable& noInputs = Effect({});
    noInputs.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(noInputs.GetCurrentOutput(), nullptr);
    MaterialEffectPlayable& noImages = Effect({&Make<ImagePlayable>(), &NotATexture()});
    noImages.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(noImages.GetCurrentOutput(), nullptr);
    MaterialEffectPlayable& noMaterial = Effect({&Image(8, 4, kRed)});
    noMaterial.SetMaterial(nullptr);
    noMaterial.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(noMaterial.GetCurrentOutput(), nullptr);

    MaterialEffectPlayable& drawn = Effect({&Image(8, 4, kRed)});
    // A material of its own, which the test destroys: the scene's own are destroyed at tear-down.
    Material* own = Material::CreateWithShader(m_Shader, kHideFlagNone);
    own->SetColor(FastPropertyName("_Color"), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    drawn.SetMaterial(own);
    drawn.ProcessFrame(0, m_Frame, nullptr);
    auto* output = static_cast<RenderTexture*>(drawn.GetCurrentOutput());
    ASSERT_NE(output, nullptr);
    const GLTestImage first = Read(*output);
    Object::Delete(own);
    drawn.ProcessFrame(0, m_Frame, nullptr);
    EXPECT_EQ(drawn.GetCurrentOutput(), output);
    EXPECT_TRUE(Matches(Read(*output), first, 0));
}

// The output texture comes from the pool and goes back to it with the playable.
TEST_F(MaterialEffectPlayableGLTest, TheOutputTextureIsPooledAndGivenBackWithThePlayable)
{
    TempRenderTexturePool& pool = *TempRenderTexturePool::Instance();
    const int32_t usedBefore = pool.GetUsedCount();
    ImagePlayable& image = Image(8, 4, kRed);
    EXPECT_EQ(pool.GetUsedCount(), usedBefore + 1);
    EXPECT_EQ(image.GetOutputTexture(0, 4), nullptr);
    EXPECT_EQ(image.GetOutputTexture(8, 4), image.GetCurrentOutput()) << "the size holds";
    EXPECT_NE(image.GetOutputTexture(16, 4), nullptr);
    EXPECT_EQ(pool.GetUsedCount(), usedBefore + 1) << "the old size went back";
    MORIX_DELETE(m_Playables.back(), kMemDirector);
    m_Playables.pop_back();
    EXPECT_EQ(pool.GetUsedCount(), usedBefore);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
