// Texture conversions on the OpenGL device (llvmpipe): an RGBA32 texture from a seeded
// generator converted into an RGB565 texture through a temporary render target drawn with the
// engine's own copy shader ("Hidden/BlitCopy", its stored asset); the destination read back
// from the device is within one step of each channel scaled to 5 or 6 bits. The refusals name
// their fault, and every temporary taken goes back to the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLTestShaders.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Width and height of each 2D texture here; MakeTexture, Seeded and DeviceBytes all depend on it.
constexpr int kSide = 16;
constexpr GLenum kReadFramebuffer = 0x8CA8, kColorAttachment0 = 0x8CE0, kTarget2D = 0x0DE1;

// Fixture for conversions. ConvertTexture finds its shaders through a global manager slot, so the
// fixture puts a script mapper of its own there, registers the stored copy shader with it, and
// puts the previous occupant back at the end.
class ScriptTextureConversionsGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Create();
        // Kept so that TearDown can restore the slot.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Blit materials left from earlier work would still use shaders from another mapper, so
        // they are dropped before the new shader is registered.
        ClearBlitMaterials();
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        Shader* copy = test::LoadStoredShader(asset);
        ASSERT_NE(copy, nullptr);
        // Listed for deletion before anything else can fail.
        m_Shaders.push_back(copy);
        m_Mapper->AddShader(copy);
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        // Saved before the bit is forced on. With the bits at zero ConvertTexture refuses at once,
        // as the first refusal case shows.
        m_SavedCopySupport = caps.copyTextureSupport;
        caps.copyTextureSupport |= kCopyTextureSupportRenderTextureToTexture;
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().copyTextureSupport = m_SavedCopySupport;
        // Nothing may still be bound when the pool destroys its temporaries.
        RenderTexture::SetActive(nullptr);
        if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
            pool->DestroyAll();
        // The materials go before the shaders they use.
        ClearBlitMaterials();
        for (Object* object : m_Objects)
            Object::Delete(object);
        for (Shader* shader : m_Shaders)
            Object::Delete(shader);
        // The slot is restored before the mapper is deleted, so it never points at a deleted
        // object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        // Null when SetUp returned early.
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
        GLSceneTest::TearDown();
    }

    // An empty texel list leaves the contents unset, which suits a destination. A list that is
    // given must hold kSide * kSide texels.
    Texture2D& MakeTexture(TextureFormat format, const std::vector<ColorRGBA32>& texels)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(kSide, kSide, format, kTexture2DCreateNone, 1, 1, 0));
        if (!texels.empty())
            texture->SetPixels32(0, texels.data(), int32_t(texels.size()));
        // With nearest filtering and equal sizes, each destination texel takes its value from one
        // source texel, with no blending to blur the comparison.
        texture->GetSettingsForWrite().filterMode = kTexFilterNearest;
        texture->Apply(false, false);
        texture->ApplySettings();
        return *texture;
    }

    // Reads what the device holds, not the CPU copy of the texture, by attaching the native
    // texture to a framebuffer made for this one read. The result has four bytes per texel
    // whatever the texture's own format.
    std::vector<uint8_t> DeviceBytes(Texture& texture)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kReadFramebuffer, framebuffer);
        api.gl.glFramebufferTexture2D(kReadFramebuffer, kColorAttachment0, kTarget2D, GLuint(texture.GetNativeTexturePtr()), 0);
        // Prefilled with a fixed non-zero byte, so a read that writes nothing does not pass for
        // black texels.
        std::vector<uint8_t> bytes(size_t(kSide) * kSide * 4, 0xEE);
        api.gl.glReadPixels(0, 0, kSide, kSide, 0x1908, 0x1401, bytes.data());
        api.gl.glBindFramebuffer(kReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        // The calls above changed the binding behind the manager's back, so its remembered state
        // is reset before the device binds anything else.
        m_Device->GetFramebufferManager()->ResetBindingState();
        return bytes;
    }

    // Repeatable noise: the same seed gives the same texels on every run. Alpha is fixed at 255,
    // because RGB565 has nowhere to keep it.
    static std::vector<ColorRGBA32> Seeded(uint32_t seed)
    {
        std::vector<ColorRGBA32> texels(size_t(kSide) * kSide);
        uint64_t state = seed;
        auto next = [&state] {
            // The state stays below 2^31, so the product fits in 64 bits. Seed 11 gives
            // 1401261800, whose bits 16 to 23 make the first red value 133.
            state = (state * 1103515245u + 12345u) % (1u << 31);
            return uint8_t((state >> 16) & 0xFF);
        };
        for (ColorRGBA32& texel : texels)
        {
            // Separate declarators run in order, so red, green and blue are drawn in a fixed
            // sequence; as constructor arguments their order would be unspecified.
            const uint8_t r = next(), g = next(), b = next();
            texel = ColorRGBA32(r, g, b, 255);
        }
        return texels;
    }

    // Textures of the test, deleted in TearDown ahead of the shaders.
    std::vector<Object*> m_Objects;
    std::vector<Shader*> m_Shaders;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnsSurfaceMap = false;
    uint32_t m_SavedCopySupport = 0;
};

TEST_F(ScriptTextureConversionsGLTest, RGBA32ConvertsToRGB565WithinOneStepOfEachChannel)
{
    // Render-texture format 4 is RGB565, the one the conversion draws into.
    ASSERT_TRUE(GraphicsCapabilitiesInstance().supportsRenderTextureFormat[4]) << "llvmpipe renders RGB565";
    const std::vector<ColorRGBA32> texels = Seeded(11);
    Texture2D& source = MakeTexture(kTexFormatRGBA32, texels);
    Texture2D& destination = MakeTexture(kTexFormatRGB565, {});
    // Taken before the conversion, as the pool may already hold free textures.
    const int32_t freeBefore = TempRenderTexturePool::Instance()->GetFreeCount();
    test::LogCapture log;
    ASSERT_TRUE(ConvertTexture(&source, &destination));
    // (The test's resource table holds no error shader, which the material set-up asks after.)
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("Graphics."), std::string::npos) << message;
    // One more than before means that the conversion created a temporary and released it. A leaked
    // one would leave the count unchanged.
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetFreeCount(), freeBefore + 1) << "the temporary went back";

    const std::vector<uint8_t> bytes = DeviceBytes(destination);
    // Counted rather than checked one by one, so a bad conversion reports one number and not up to
    // 16 * 16 * 3 = 768 failures.
    int wrong = 0;
    for (size_t i = 0; i < texels.size(); ++i)
    {
        const uint8_t channels[3] = {texels[i].r, texels[i].g, texels[i].b};
        // The largest values of 5, 6 and 5 bits.
        const int bits[3] = {31, 63, 31};
        for (int c = 0; c < 3; ++c)
        {
            // A red of 133 gives 133 / 255 * 31 = 16.17, so step 16. Stored as 16 of 31 it reads
            // back as about 132, which the next line turns into 16 again.
            const int expected = int(std::lround(channels[c] / 255.0 * bits[c]));
            const int got = int(std::lround(bytes[i * 4 + size_t(c)] / 255.0 * bits[c]));
            wrong += std::abs(got - expected) > 1 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Six faces of one colour each, converted face by face through the engine's own
// "Hidden/ConvertTexture" into a cube of its own: each face read back holds its colour.
TEST_F(ScriptTextureConversionsGLTest, ACubeMapConvertsFaceByFace)
{
    // SetUp registers only the copy shader; the cube path needs this second one in the mapper
    // before ConvertTexture runs.
    ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialConvertTexture);
    Shader* convert = test::LoadStoredShader(asset);
    ASSERT_NE(convert, nullptr);
    m_Shaders.push_back(convert);
    m_Mapper->AddShader(convert);
    constexpr int kFace = 8;
    // The six colours are far apart, so a face that received another face's image fails the check.
    const ColorRGBA32 colors[6] = {ColorRGBA32(250, 10, 10, 255), ColorRGBA32(10, 240, 20, 255), ColorRGBA32(20, 30, 230, 255),
                                   ColorRGBA32(200, 200, 40, 255), ColorRGBA32(40, 190, 200, 255), ColorRGBA32(180, 60, 170, 255)};
    // With fill false no face is written from the CPU, so the destination can get its colours only
    // through the conversion.
    auto makeCube = [this](bool fill, const ColorRGBA32* faceColors) -> Cubemap& {
        auto* cube =
            static_cast<Cubemap*>(ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(cube);
        EXPECT_TRUE(cube->InitTexture(kFace, kFace, kTexFormatRGBA32, kTexture2DCreateNone, 6, 1, 0));
        for (int face = 0; fill && face < 6; ++face)
        {
            ImageBuffer view;
            EXPECT_TRUE(cube->GetWritableImage(view, face, 0));
            for (int y = 0; y < kFace; ++y)
                for (int x = 0; x < kFace; ++x)
                    std::memcpy(view.GetRow(y) + x * 4, &faceColors[face], 4);
        }
        cube->GetSettingsForWrite().filterMode = kTexFilterNearest;
        cube->Apply(false, false);
        cube->ApplySettings();
        return *cube;
    };
    Cubemap& source = makeCube(true, colors);
    Cubemap& destination = makeCube(false, colors);
    // Holds gamma space until the test ends; the comparison expects the bytes to arrive unchanged
    // to within 1.
    const test::ScopedColorSpace space(kColorSpaceGamma);
    ASSERT_TRUE(ConvertTexture(&source, &destination));
    GLApi& api = m_Device->GetGLApi();
    for (int face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kReadFramebuffer, framebuffer);
        // OpenGL numbers the six cube face targets consecutively, so adding the face index selects
        // the one to attach.
        api.gl.glFramebufferTexture2D(kReadFramebuffer, kColorAttachment0, 0x8515 + GLenum(face), GLuint(destination.GetNativeTexturePtr()), 0);
        std::vector<uint8_t> bytes(size_t(kFace) * kFace * 4, 0xEE);
        api.gl.glReadPixels(0, 0, kFace, kFace, 0x1908, 0x1401, bytes.data());
        api.gl.glBindFramebuffer(kReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        int wrong = 0;
        // Steps one texel of four bytes at a time and counts it once however many channels are
        // off; alpha is not compared.
        for (size_t i = 0; i < bytes.size(); i += 4)
            wrong += std::abs(bytes[i] - colors[face].r) > 1 || std::abs(bytes[i + 1] - colors[face].g) > 1 ||
                             std::abs(bytes[i + 2] - colors[face].b) > 1
                         ? 1
                         : 0;
        // The first texel in the message shows which colour arrived instead.
        EXPECT_EQ(wrong, 0) << "first texel " << int(bytes[0]) << "," << int(bytes[1]) << "," << int(bytes[2]);
    }
}

TEST_F(ScriptTextureConversionsGLTest, RefusedConversionsNameTheirFault)
{
    Texture2D& source = MakeTexture(kTexFormatRGBA32, Seeded(3));
    Texture2D& compressed = MakeTexture(kTexFormatDXT1, {});
    // Neither sized nor bound, because the refusal depends only on the destination being a render
    // texture.
    auto* target = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Objects.push_back(target);
    // The context is the instance ID expected in the log record, 0 where the message names no
    // object.
    struct Case
    {
        const char* name;
        Texture* source;
        Texture* destination;
        bool supported;
        const char* message;
        int32_t context;
    };
    // The cases also fix the order of the checks. Device support comes before the format, the
    // render texture destination before a null source, and a null source before a null
    // destination. Only the last two cases report the source as context; a null destination does
    // not, although its source is valid.
    const Case cases[] = {
        {"device cannot", &source, &compressed, false, "Graphics.ConvertTexture is not supported on the target device.", 0},
        {"both null", nullptr, nullptr, true, "Graphics.CopyTexture called with null source texture", 0},
        {"null destination", &source, nullptr, true, "Graphics.CopyTexture called with null destination texture", 0},
        {"render texture, no source", nullptr, target, true,
         "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", 0},
        {"render texture", &source, target, true,
         "Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", source.GetInstanceID()},
        {"compressed destination", &source, &compressed, true,
         "Unsupported destination format in Graphics.ConvertTexture (10). This is likely because the device does not support this format "
         "as a rendertarget format.",
         source.GetInstanceID()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Computed from the saved value for each case, so the unsupported first case does not
        // affect those after it.
        GraphicsCapabilitiesInstance().copyTextureSupport =
            c.supported ? (m_SavedCopySupport | kCopyTextureSupportRenderTextureToTexture) : 0u;
        test::LogCapture log;
        EXPECT_FALSE(ConvertTexture(c.source, c.destination));
        // Exactly one message per refusal: the first fault found ends the call.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.message);
        EXPECT_EQ(log.Records()[0].instanceID, c.context);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
