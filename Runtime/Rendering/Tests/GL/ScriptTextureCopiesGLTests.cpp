// Texture copies on the OpenGL device (llvmpipe): two readable RGBA32 textures of 16 x 16 with
// five mips, filled from seeded generators; after a whole, slice or region copy the
// destination's mip as read back from the device, and its readable bytes, both equal what a
// reference script (Tests/Fixtures/TextureCopyReference.py) computes from the same seeds.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSide = 16;
constexpr int kMips = 5;
constexpr GLenum kCopyReadFramebuffer = 0x8CA8, kCopyColorAttachment0 = 0x8CE0, kCopyTexture2D = 0x0DE1;

// The reference script's generator, level after level.
std::vector<std::vector<ColorRGBA32>> Levels(uint32_t seed)
{
    uint64_t state = seed;
    std::vector<std::vector<ColorRGBA32>> levels;
    for (int mip = 0; mip < kMips; ++mip)
    {
        const int side = std::max(1, kSide >> mip);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < side * side * 4; ++i)
        {
            state = (state * 1103515245u + 12345u) % (1u << 31);
            bytes.push_back(uint8_t((state >> 16) & 0xFF));
        }
        std::vector<ColorRGBA32> texels(size_t(side) * side);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = ColorRGBA32(bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2], bytes[i * 4 + 3]);
        levels.push_back(texels);
    }
    return levels;
}

std::string Hex(const uint8_t* bytes, size_t count)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i)
    {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

class ScriptTextureCopiesGLTest : public test::GLSceneTest
{
protected:
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        GLSceneTest::TearDown();
    }

    Texture2D& MakeTexture(uint32_t seed)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(kSide, kSide, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, kMips, 0));
        EXPECT_EQ(texture->GetMipmapCount(), kMips);
        const auto levels = Levels(seed);
        for (int mip = 0; mip < kMips; ++mip)
            texture->SetPixels32(mip, levels[size_t(mip)].data(), int32_t(levels[size_t(mip)].size()));
        texture->Apply(false, false);
        return *texture;
    }

    std::string DeviceMip(Texture2D& texture, int mip)
    {
        const int side = std::max(1, kSide >> mip);
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, framebuffer);
        api.gl.glFramebufferTexture2D(kCopyReadFramebuffer, kCopyColorAttachment0, kCopyTexture2D, GLuint(texture.GetNativeTexturePtr()), mip);
        std::vector<uint8_t> bytes(size_t(side) * side * 4, 0xEE);
        api.gl.glReadPixels(0, 0, side, side, 0x1908, 0x1401, bytes.data());
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return Hex(bytes.data(), bytes.size());
    }

    static std::string ReadableMip(const Texture2D& texture, int mip)
    {
        const int side = std::max(1, kSide >> mip);
        std::vector<ColorRGBA32> texels(size_t(side) * side);
        EXPECT_TRUE(texture.GetPixels32(mip, texels.data(), int32_t(texels.size())));
        return Hex(reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    }

    static std::string Reference(const std::string& line)
    {
        const std::string command =
            "echo '" + line + "' | /usr/bin/python3 " + std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/TextureCopyReference.py";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t read = 0;
            while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                output.append(buffer, read);
            pclose(pipe);
        }
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }

    std::vector<Texture2D*> m_Textures;
};

TEST_F(ScriptTextureCopiesGLTest, CopiesLeaveTheReferenceTexelsOnTheDeviceAndInTheReadableBytes)
{
    struct Case
    {
        const char* kind;
        int sourceMip, destinationMip, sx, sy, w, h, dx, dy;
    };
    const Case cases[] = {
        {"whole", 0, 0, 0, 0, 0, 0, 0, 0},
        {"whole", 0, 2, 0, 0, 0, 0, 0, 0},
        {"slice", 1, 1, 0, 0, 0, 0, 0, 0},
        {"region", 0, 0, 3, 2, 7, 5, 8, 9},
        {"region", 1, 0, 0, 1, 8, 7, 5, 0},
        {"region", 2, 1, 1, 1, 3, 2, 0, 6},
    };
    uint32_t seed = 7;
    for (const Case& c : cases)
    {
        const std::string kind = c.kind;
        SCOPED_TRACE(kind + " " + std::to_string(c.sourceMip) + " -> " + std::to_string(c.destinationMip));
        Texture2D& source = MakeTexture(seed);
        Texture2D& destination = MakeTexture(seed + 1000);
        test::LogCapture log;
        bool copied = false;
        if (kind == "whole")
            copied = CopyTexture(&source, &destination);
        else if (kind == "slice")
            copied = CopyTextureSlice(&source, 0, c.sourceMip, &destination, 0, c.destinationMip);
        else
            copied = CopyTextureRect(&source, 0, c.sourceMip, c.sx, c.sy, c.w, c.h, &destination, 0, c.destinationMip, c.dx, c.dy);
        EXPECT_TRUE(copied);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        char line[256];
        std::snprintf(line, sizeof(line), "%d %d %u %u %s %d %d %d %d %d %d %d %d", kSide, kMips, seed, seed + 1000, c.kind, c.sourceMip,
                      c.destinationMip, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
        const std::string expected = Reference(line);
        ASSERT_EQ(expected.size(), size_t(std::max(1, kSide >> c.destinationMip)) * std::max(1, kSide >> c.destinationMip) * 8)
            << "the reference script ran";
        EXPECT_EQ(DeviceMip(destination, c.destinationMip), expected) << "device";
        EXPECT_EQ(ReadableMip(destination, c.destinationMip), expected) << "readable bytes";
        seed += 17;
    }
}

TEST_F(ScriptTextureCopiesGLTest, RefusedCopiesNameTheirFaultAndTouchNothing)
{
    Texture2D& source = MakeTexture(3);
    Texture2D& destination = MakeTexture(4);
    const std::string before = DeviceMip(destination, 0);
    struct Case
    {
        const char* name;
        bool (*copy)(Texture2D&, Texture2D&);
        const char* message;
        bool sourceContext;
    };
    const Case cases[] = {
        {"null source", [](Texture2D&, Texture2D& d) { return CopyTextureSlice(nullptr, 0, 0, &d, 0, 0); },
         "Graphics.CopyTexture called with null source texture", false},
        {"mip past the last", [](Texture2D& s, Texture2D& d) { return CopyTextureSlice(&s, 0, 5, &d, 0, 0); },
         "Graphics.CopyTexture called with invalid source mip level (got 5, have 5 mips)", true},
        {"element past the last", [](Texture2D& s, Texture2D& d) { return CopyTextureSlice(&s, 0, 0, &d, 1, 0); },
         "Graphics.CopyTexture called with invalid destination element index (got 1, have 1 elements/layers)", false},
        {"same element and mip", [](Texture2D& s, Texture2D&) { return CopyTextureSlice(&s, 0, 1, &s, 0, 1); },
         "Graphics.CopyTexture called with identical source and destination element (srcElement 0, srcMip 1, dstElement 0, dstMip 1).", true},
        {"same element, another mip", [](Texture2D& s, Texture2D&) { return CopyTextureSlice(&s, 0, 1, &s, 0, 2); },
         "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 4x4)", true},
        {"whole onto itself", [](Texture2D& s, Texture2D&) { return CopyTexture(&s, &s); },
         "Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", true},
        {"sizes differ", [](Texture2D& s, Texture2D& d) { return CopyTextureSlice(&s, 0, 1, &d, 0, 0); },
         "Graphics.CopyTexture called with mismatching sizes (src 8x8 dst 16x16)", true},
        {"negative region", [](Texture2D& s, Texture2D& d) { return CopyTextureRect(&s, 0, 0, -1, 0, 2, 2, &d, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with negative region coordinate or size (srcX -1, srcY 0, srcWidth 2, srcHeight 2, dstX 0, dstY 0)", true},
        {"region past the source", [](Texture2D& s, Texture2D& d) { return CopyTextureRect(&s, 0, 1, 4, 0, 5, 2, &d, 0, 0, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in source element (srcX 4, srcY 0, srcWidth 5, srcHeight 2, srcMip 1)", true},
        {"region past the destination", [](Texture2D& s, Texture2D& d) { return CopyTextureRect(&s, 0, 0, 0, 0, 9, 2, &d, 0, 1, 0, 0); },
         "Graphics.CopyTexture called with region not fitting in destination element (dstX 0, dstY 0, srcWidth 9, srcHeight 2, dstMip 1)", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        EXPECT_FALSE(c.copy(source, destination));
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.message);
        const int32_t expectedContext = c.sourceContext ? source.GetInstanceID() : std::string(c.name) == "null source" ? 0 : destination.GetInstanceID();
        EXPECT_EQ(log.Records()[0].instanceID, expectedContext);
    }
    EXPECT_EQ(DeviceMip(destination, 0), before);
    // A region at the far edge with no width fits and copies nothing.
    EXPECT_TRUE(CopyTextureRect(&source, 0, 0, 16, 0, 0, 4, &destination, 0, 0, 0, 0));
    EXPECT_EQ(DeviceMip(destination, 0), before);
}

TEST_F(ScriptTextureCopiesGLTest, UnequalReadableSizesRefuseTheWholeCopyBeforeTheDevice)
{
    Texture2D& source = MakeTexture(5);
    auto* half = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(half);
    ASSERT_TRUE(half->InitTexture(kSide, kSide, kTexFormatRGB565, kTexture2DCreateMipmaps, 1, kMips, 0));
    half->Apply(false, false);
    const std::string before = DeviceMip(*half, 0);
    test::LogCapture log;
    EXPECT_FALSE(CopyTexture(&source, half));
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message.rfind("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible?", 0), 0u);
    EXPECT_EQ(DeviceMip(*half, 0), before);
}
// A readable cube map's face 3 copied into a 2D texture: the face's bytes (each written from a
// formula of face and texel, not read back from the cube) reach both the device's texture and
// the destination's readable bytes.
TEST_F(ScriptTextureCopiesGLTest, ACubeFaceCopiedIntoA2DTextureArrivesOnTheDeviceAndInTheBytes)
{
    auto* cube = static_cast<Cubemap*>(
        ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_TRUE(cube->InitTexture(kSide, kSide, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    auto value = [](int face, int x, int y, int channel) { return uint8_t((face * 40 + x * 13 + y * 7 + channel * 61) & 0xFF); };
    for (int face = 0; face < 6; ++face)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                cube->SetPixel(face, x, y,
                               ColorRGBA(value(face, x, y, 0) / 255.0f, value(face, x, y, 1) / 255.0f, value(face, x, y, 2) / 255.0f,
                                         value(face, x, y, 3) / 255.0f));
    cube->Apply(false, false);

    auto* destination = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(destination);
    ASSERT_TRUE(destination->InitTexture(kSide, kSide, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    destination->Apply(false, false);

    test::LogCapture log;
    EXPECT_TRUE(CopyTextureSlice(cube, 3, 0, destination, 0, 0));
    EXPECT_TRUE(log.Messages().empty());
    std::vector<uint8_t> face3;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int channel = 0; channel < 4; ++channel)
                face3.push_back(value(3, x, y, channel));
    const std::string expected = Hex(face3.data(), face3.size());
    EXPECT_EQ(ReadableMip(*destination, 0), expected) << "readable bytes";
    EXPECT_EQ(DeviceMip(*destination, 0), expected) << "device";
    Object::Delete(cube);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
