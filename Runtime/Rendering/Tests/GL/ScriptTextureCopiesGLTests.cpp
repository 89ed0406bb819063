// Texture copies on the OpenGL device (llvmpipe): two readable RGBA32 textures of 16 x 16 with
// five mips, filled from seeded generators; after a whole, slice or region copy the
// destination's mip as read back from the device, and its readable bytes, both equal what a
// reference script (Tests/Fixtures/TextureCopyReference.py) computes from the same seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxBackends/opengles/Targets/FramebufferManagerGLES.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/Rendering/Scripting/ScriptTextureCopies.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks texture copies against texels computed apart from the textures themselves, by a script,
// by formula or by hash. Each test builds a source and a destination with different contents, runs
// a copy call under a log capture, then reads the destination through a raw GL framebuffer and,
// where the test covers it, through its readable pixels. The two fixtures own most of the textures
// they make and delete them in TearDown, before the scene's own teardown. Successful copies must
// log nothing; refused ones must log the expected message and leave the checked destination mip as
// it was.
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
            // The state stays below 2^31 and so does the multiplier, so the 64-bit product cannot
            // wrap before the modulo. Seed 7 gives 7724619060, which reduces to 1282168116; its
            // bits 16 to 23 are 108, the red byte of the first texel of mip 0.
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

// Two lowercase digits per byte, high nibble first, so byte 108 becomes 6c. Comparing text lets a
// failed expectation print the bytes, and it is the form in which the script's output is compared.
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
    // The textures go before the base teardown runs. A test must not delete a texture that it also
    // put in m_Textures, since this loop would delete it a second time.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            Object::Delete(texture);
        m_Textures.clear();
        GLSceneTest::TearDown();
    }

    // Fills every mip from its own part of the generator instead of deriving the small mips from
    // mip 0, so a copy that takes the wrong level cannot pass by resemblance. The reference stays
    // valid until TearDown, because m_Textures owns the object. The checks are EXPECT, since a
    // fatal gtest assertion cannot be used in a function that returns a value.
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
        // Comes after the last mip is written, so that one call covers all five levels.
        texture->Apply(false, false);
        return *texture;
    }

    // Reads what the GL texture holds, without going through the texture object's readable pixels.
    // Rows come back from row 0 upwards, the same order in which the texels were set, so the text
    // compares directly with ReadableMip and the script.
    std::string DeviceMip(Texture2D& texture, int mip)
    {
        const int side = std::max(1, kSide >> mip);
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, framebuffer);
        api.gl.glFramebufferTexture2D(kCopyReadFramebuffer, kCopyColorAttachment0, kCopyTexture2D, GLuint(texture.GetNativeTexturePtr()), mip);
        // If the read fails, GL leaves this buffer alone and the text shows a run of ee, which
        // tells a failed read from wrong texels. Four bytes per texel also keep each row a
        // multiple of GL's default pack alignment of 4.
        std::vector<uint8_t> bytes(size_t(side) * side * 4, 0xEE);
        api.gl.glReadPixels(0, 0, side, side, 0x1908, 0x1401, bytes.data());
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        // The binds above went straight to GL, around the framebuffer manager. Its binding state
        // is reset so that later rendering does not rely on a binding these calls have replaced.
        m_Device->GetFramebufferManager()->ResetBindingState();
        return Hex(bytes.data(), bytes.size());
    }

    // The counterpart of DeviceMip for the readable pixels. The cast relies on ColorRGBA32 being
    // four bytes in the order red, green, blue, alpha, which is what makes the two texts
    // comparable.
    static std::string ReadableMip(const Texture2D& texture, int mip)
    {
        const int side = std::max(1, kSide >> mip);
        std::vector<ColorRGBA32> texels(size_t(side) * side);
        EXPECT_TRUE(texture.GetPixels32(mip, texels.data(), int32_t(texels.size())));
        return Hex(reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
    }

    // Sends one line to the script's standard input through the shell and returns its standard
    // output without the trailing line breaks. The line sits between single quotes, so it must not
    // contain one; the caller builds it from integers and a fixed word. If the pipe cannot be
    // opened or the script prints nothing, the result is empty, and the caller's size check
    // catches that.
    static std::string Reference(const std::string& line)
    {
        const std::string command =
            "echo '" + line + "' | /usr/bin/python3 " + std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/TextureCopyReference.py";
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[4096];
            size_t read = 0;
            // Output can be longer than one buffer: a 16 x 16 mip is 2048 digits, but a pipe may
            // also deliver it in pieces, so reading goes on until nothing more arrives.
            while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
                output.append(buffer, read);
            pclose(pipe);
        }
        while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
            output.pop_back();
        return output;
    }

    // Owns the textures from MakeTexture and those that tests add by hand; TearDown deletes them.
    std::vector<Texture2D*> m_Textures;
};

TEST_F(ScriptTextureCopiesGLTest, CopiesLeaveTheReferenceTexelsOnTheDeviceAndInTheReadableBytes)
{
    struct Case
    {
        const char* kind;
        // For whole and slice copies the rectangle stays zero, but it is still sent to the script
        // so that its input line has a fixed number of fields. For a whole copy, destinationMip
        // merely picks the mip to inspect, which is why the second row looks at mip 2 after a copy
        // of everything.
        int sourceMip, destinationMip, sx, sy, w, h, dx, dy;
    };
    // The region rows touch edges on purpose. From mip 1 (8 x 8), 8 x 7 texels at (0, 1) end
    // exactly at the right and last rows; from mip 2 (4 x 4), 3 x 2 at (1, 1) end at x = 4 and
    // land at (0, 6) in an 8 x 8 mip, ending at y = 8.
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
        // The offset of 1000 gives the destination other contents than the source, so texels
        // outside a region can be told from copied ones. The same two seeds go to the script
        // below.
        Texture2D& destination = MakeTexture(seed + 1000);
        // Opened after both textures exist, so messages from creating them are not counted against
        // the copy.
        test::LogCapture log;
        bool copied = false;
        if (kind == "whole")
            copied = CopyTexture(&source, &destination);
        else if (kind == "slice")
            copied = CopyTextureSlice(&source, 0, c.sourceMip, &destination, 0, c.destinationMip);
        else
            copied = CopyTextureRect(&source, 0, c.sourceMip, c.sx, c.sy, c.w, c.h, &destination, 0, c.destinationMip, c.dx, c.dy);
        EXPECT_TRUE(copied);
        // The streamed part of a gtest expectation is evaluated on failure alone, so front() is
        // not called on an empty list.
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        char line[256];
        std::snprintf(line, sizeof(line), "%d %d %u %u %s %d %d %d %d %d %d %d %d", kSide, kMips, seed, seed + 1000, c.kind, c.sourceMip,
                      c.destinationMip, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
        const std::string expected = Reference(line);
        // Fatal, so that empty or cut-off script output is reported as such and not as two wrong
        // textures. The 8 is four bytes of two digits each: for mip 2 the side is 4 and the text
        // has 4 x 4 x 8 = 128 characters.
        ASSERT_EQ(expected.size(), size_t(std::max(1, kSide >> c.destinationMip)) * std::max(1, kSide >> c.destinationMip) * 8)
            << "the reference script ran";
        EXPECT_EQ(DeviceMip(destination, c.destinationMip), expected) << "device";
        EXPECT_EQ(ReadableMip(destination, c.destinationMip), expected) << "readable bytes";
        // Fresh seeds for each row (7, 24, 41 and so on) keep one case's texels from matching the
        // next one's.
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
        // A plain function pointer, so the lambdas in the table cannot capture; both textures come
        // in as arguments, and a row that needs just one leaves the other unnamed.
        bool (*copy)(Texture2D&, Texture2D&);
        const char* message;
        // True when the log record must point at the source. Otherwise it points at the
        // destination, or at no object for the null source row.
        bool sourceContext;
    };
    // Each row breaks one rule while keeping the rest valid, so the message shows which check
    // fired. Mip 5 is one past the last of 0 to 4. A region at x = 4 with width 5 needs 9 texels
    // of an 8-wide mip 1. The same element with another mip is not refused as identical but for
    // its size, 8 x 8 against 4 x 4.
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
        // Fatal because the next lines index the first record. Exactly one message is wanted, so a
        // refusal that reports two faults also fails.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, c.message);
        // An instance ID of 0 stands for no object. The null source row is recognised by its name,
        // so renaming that row means changing this comparison too.
        const int32_t expectedContext = c.sourceContext ? source.GetInstanceID() : std::string(c.name) == "null source" ? 0 : destination.GetInstanceID();
        EXPECT_EQ(log.Records()[0].instanceID, expectedContext);
    }
    EXPECT_EQ(DeviceMip(destination, 0), before);
    // A region at the far edge with no width fits and copies nothing.
    EXPECT_TRUE(CopyTextureRect(&source, 0, 0, 16, 0, 0, 4, &destination, 0, 0, 0, 0));
    EXPECT_EQ(DeviceMip(destination, 0), before);
}

// Both textures have the same side and mip count, so the formats' byte sizes are what differs: mip
// 0 takes 1024 bytes in RGBA32 and 512 in RGB565. The destination read before and after shows that
// the refusal came before any texel was written.
TEST_F(ScriptTextureCopiesGLTest, UnequalReadableSizesRefuseTheWholeCopyBeforeTheDevice)
{
    Texture2D& source = MakeTexture(5);
    auto* half = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(half);
    ASSERT_TRUE(half->InitTexture(kSide, kSide, kTexFormatRGB565, kTexture2DCreateMipmaps, 1, kMips, 0));
    half->Apply(false, false);
    // GL converts the 565 texels to four bytes each on reading, so DeviceMip works here unchanged.
    // No pixels were set in this texture; what counts is that the two reads agree.
    const std::string before = DeviceMip(*half, 0);
    test::LogCapture log;
    EXPECT_FALSE(CopyTexture(&source, half));
    ASSERT_EQ(log.Records().size(), 1u);
    // rfind with start position 0 can match at the beginning alone, so this tests a prefix and
    // leaves the rest of the message free.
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
    // The sum wraps to a byte. Face 3, x 2, y 1, channel 1 gives 120 + 26 + 7 + 61 = 214, while
    // face 3 at (15, 15), channel 3, gives 603, which is kept as 91. The face term makes a copy
    // from another face show up.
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
    // Built in the order red, green, blue, alpha, with x fastest, to match both readers.
    std::vector<uint8_t> face3;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int channel = 0; channel < 4; ++channel)
                face3.push_back(value(3, x, y, channel));
    const std::string expected = Hex(face3.data(), face3.size());
    EXPECT_EQ(ReadableMip(*destination, 0), expected) << "readable bytes";
    EXPECT_EQ(DeviceMip(*destination, 0), expected) << "device";
    // m_Textures holds Texture2D pointers, so the cube is deleted here by the test itself.
    Object::Delete(cube);
}
// Copies whose source or destination holds layers on the device: cube-map arrays (layer =
// cube x 6 + face) and volumes (layer = slice of the mip). Every texel of every texture comes
// from one hash of (seed, layer, mip, x, y, channel), so the expected destination is computed
// here without reading anything back from the textures: a wrong layer, level or offset shows.
constexpr int kFace = 8;
constexpr int kCubes = 2;
constexpr int kVolumeDepth = 4;
constexpr int kArrayLayers = 3;

// Pure function of its arguments, so a test can ask for the texel a copy should have moved without
// keeping any image.
uint8_t LayerTexel(uint32_t seed, int layer, int mip, int x, int y, int channel)
{
    // Adding 1 keeps index 0 from multiplying to zero and dropping out of the mix. The products
    // wrap in 32-bit unsigned arithmetic, which is well defined.
    uint32_t h = seed * 0x9E3779B1u ^ uint32_t(layer + 1) * 0x85EBCA77u ^ uint32_t(mip + 1) * 0xC2B2AE3Du ^ uint32_t(x + 1) * 0x27D4EB2Fu ^
                 uint32_t(y + 1) * 0x165667B1u ^ uint32_t(channel + 1) * 0xD3A2646Cu;
    // The shifts fold the high bits down, since the low byte alone is returned.
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return uint8_t(h & 0xFF);
}

// Row by row with x fastest, the order that SetPixels32 is given and glReadPixels returns, so the
// same image serves for filling and for comparing.
std::vector<ColorRGBA32> LayerImage(uint32_t seed, int layer, int mip, int width, int height)
{
    std::vector<ColorRGBA32> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texels.emplace_back(LayerTexel(seed, layer, mip, x, y, 0), LayerTexel(seed, layer, mip, x, y, 1),
                                LayerTexel(seed, layer, mip, x, y, 2), LayerTexel(seed, layer, mip, x, y, 3));
    return texels;
}

// The numeric values feed the seeds and the trace of the whole-copy test, so reordering them
// changes the texels there.
enum class Kind
{
    k2D,
    kArray,
    kCubeArray,
    kVolume,
};

// Adds textures with layers to the base fixture. Its tests use Make and LayerCount to treat the
// four kinds alike: an element index means a face counted through the cubes, an array layer or a
// slice of the volume.
class LayeredCopiesGLTest : public ScriptTextureCopiesGLTest
{
protected:
    // Deletes this class's textures first, then lets the base delete its own and close the scene.
    void TearDown() override
    {
        for (Texture* texture : m_Layered)
            Object::Delete(texture);
        m_Layered.clear();
        ScriptTextureCopiesGLTest::TearDown();
    }

    // Creates and registers an object of type T and hands it to m_Layered, which owns it until
    // TearDown. T must derive from Texture. The object still needs InitTexture or, for a render
    // texture, Create.
    template<class T>
    T& Produce()
    {
        auto* texture =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Layered.push_back(texture);
        return *texture;
    }

    // A 16 x 16 texture of five mips, layer 0 of the hash.
    Texture2D& Make2D(uint32_t seed)
    {
        auto& texture = Produce<Texture2D>();
        EXPECT_TRUE(texture.InitTexture(kSide, kSide, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, kMips, 0));
        for (int mip = 0; mip < kMips; ++mip)
        {
            const int side = std::max(1, kSide >> mip);
            const auto texels = LayerImage(seed, 0, mip, side, side);
            texture.SetPixels32(mip, texels.data(), int32_t(texels.size()));
        }
        texture.Apply(false, false);
        return texture;
    }

    // Two cubes of 8 x 8 faces with their four mips.
    CubemapArray& MakeCubeArray(uint32_t seed)
    {
        auto& texture = Produce<CubemapArray>();
        EXPECT_TRUE(texture.InitTexture(kFace, kFace, kCubes, kTexFormatRGBA32, true));
        EXPECT_EQ(texture.GetMipmapCount(), 4);
        for (int layer = 0; layer < 6 * kCubes; ++layer)
            for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
            {
                const int side = std::max(1, kFace >> mip);
                const auto texels = LayerImage(seed, layer, mip, side, side);
                // Splits the running layer into face and cube: layer 8 is face 2 of cube 1, the
                // same numbering that the copy calls and the device read use.
                texture.SetPixels32(int32_t(texels.size()), texels.data(), layer % 6, layer / 6, mip);
            }
        texture.Apply(false);
        return texture;
    }

    // 8 x 8 x 4 texels with their four mips (8 x 8 x 4, 4 x 4 x 2, 2 x 2 x 1, 1 x 1 x 1).
    Texture3D& MakeVolume(uint32_t seed)
    {
        auto& texture = Produce<Texture3D>();
        EXPECT_TRUE(texture.InitTexture(kFace, kFace, kVolumeDepth, kTexFormatRGBA32, true));
        EXPECT_EQ(texture.GetMipmapCount(), 4);
        for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
        {
            // The depth halves along with the sides, so higher mips have fewer slices: 4, 2, 1, 1.
            const int side = std::max(1, kFace >> mip), depth = std::max(1, kVolumeDepth >> mip);
            std::vector<ColorRGBA32> texels;
            for (int slice = 0; slice < depth; ++slice)
            {
                const auto image = LayerImage(seed, slice, mip, side, side);
                // A volume's mip is set in one call, so its slices are laid end to end: mip 1 is
                // two images of 16 texels, 32 in all. The slice number takes the layer's place in
                // the hash.
                texels.insert(texels.end(), image.begin(), image.end());
            }
            texture.SetPixels32(int32_t(texels.size()), texels.data(), mip);
        }
        texture.Apply(false);
        return texture;
    }

    // Three layers of 8 x 8 with their four mips.
    Texture2DArray& MakeArray(uint32_t seed)
    {
        auto& texture = Produce<Texture2DArray>();
        EXPECT_TRUE(texture.InitTexture(kFace, kFace, kArrayLayers, kTexFormatRGBA32, true));
        for (int layer = 0; layer < kArrayLayers; ++layer)
            for (int mip = 0; mip < texture.GetMipmapCount(); ++mip)
            {
                const int side = std::max(1, kFace >> mip);
                const auto texels = LayerImage(seed, layer, mip, side, side);
                texture.SetPixels32(int32_t(texels.size()), texels.data(), layer, mip);
            }
        texture.Apply(false);
        return texture;
    }

    Texture& Make(Kind kind, uint32_t seed)
    {
        switch (kind)
        {
            case Kind::k2D: return Make2D(seed);
            case Kind::kArray: return MakeArray(seed);
            case Kind::kCubeArray: return MakeCubeArray(seed);
            default: return MakeVolume(seed);
        }
    }

    // The number of layers one mip has on the device. It depends on the mip for volumes alone, so
    // loops over layers must ask again for each mip.
    static int LayerCount(Kind kind, int mip)
    {
        switch (kind)
        {
            case Kind::k2D: return 1;
            case Kind::kArray: return kArrayLayers;
            case Kind::kCubeArray: return 6 * kCubes;
            default: return std::max(1, kVolumeDepth >> mip);
        }
    }

    // One layer of one mip as the device holds it, through a framebuffer of that layer.
    std::vector<uint8_t> DeviceLayer(Texture& texture, int mip, int layer, int side)
    {
        GLApi& api = m_Device->GetGLApi();
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, framebuffer);
        api.gl.glFramebufferTextureLayer(kCopyReadFramebuffer, kCopyColorAttachment0, GLuint(texture.GetNativeTexturePtr()), mip, layer);
        std::vector<uint8_t> bytes(size_t(side) * side * 4, 0xEE);
        api.gl.glReadPixels(0, 0, side, side, 0x1908, 0x1401, bytes.data());
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return bytes;
    }

    // Base pointers, so textures of every kind share one list and one deletion loop.
    std::vector<Texture*> m_Layered;
};

TEST_F(LayeredCopiesGLTest, SliceAndRegionCopiesLandInTheChosenLayerOfCubeArraysAndVolumes)
{
    if (m_Device->GetGLApi().GetCapabilities().copyTextureSupport == 0)
        GTEST_SKIP() << "no image copies at this level";
    struct Case
    {
        const char* name;
        Kind from, to;
        bool region;
        // Elements are numbered as layers, so 8 is cube 1, face 2. Rows with region set to false
        // leave the rectangle at zero and the test uses the full side in its place.
        int sourceElement, sourceMip, sx, sy, w, h, destinationElement, destinationMip, dx, dy;
    };
    // Slice rows pair mips of equal size: 2D mip 2 is 4 x 4, like mip 1 of a cube array or volume.
    // Slice 1 of a volume's mip 1 is the last one there, as that mip has two.
    const Case cases[] = {
        {"2D mip 1 into cube 1 face 2", Kind::k2D, Kind::kCubeArray, false, 0, 1, 0, 0, 0, 0, 8, 0, 0, 0},
        {"2D mip 2 into the last face's mip 1", Kind::k2D, Kind::kCubeArray, false, 0, 2, 0, 0, 0, 0, 11, 1, 0, 0},
        {"2D region into face 7", Kind::k2D, Kind::kCubeArray, true, 0, 0, 3, 2, 5, 4, 7, 0, 1, 3},
        {"cube array face to face", Kind::kCubeArray, Kind::kCubeArray, false, 4, 0, 0, 0, 0, 0, 9, 0, 0, 0},
        {"cube array region of mip 1", Kind::kCubeArray, Kind::kCubeArray, true, 1, 1, 1, 0, 3, 4, 10, 1, 0, 0},
        {"2D mip 1 into slice 2", Kind::k2D, Kind::kVolume, false, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0},
        {"2D region into slice 3", Kind::k2D, Kind::kVolume, true, 0, 0, 5, 6, 4, 3, 3, 0, 2, 4},
        {"volume slice region to another slice", Kind::kVolume, Kind::kVolume, true, 1, 0, 0, 2, 6, 5, 3, 0, 1, 1},
        {"2D mip 2 into slice 1 of mip 1", Kind::k2D, Kind::kVolume, false, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0},
        {"volume slice 2 into a cube array face", Kind::kVolume, Kind::kCubeArray, false, 2, 0, 0, 0, 0, 0, 5, 0, 0, 0},
        {"cube array face into volume slice 3", Kind::kCubeArray, Kind::kVolume, false, 10, 0, 0, 0, 0, 0, 3, 0, 0, 0},
    };
    uint32_t seed = 11;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t sourceSeed = seed, destinationSeed = seed + 500;
        seed += 13;
        Texture& source = Make(c.from, sourceSeed);
        Texture& destination = Make(c.to, destinationSeed);
        const int side = std::max(1, destination.GetDataWidth() >> c.destinationMip);
        // A slice copy moves the whole mip: the rectangle is all of it.
        const int w = c.region ? c.w : side, h = c.region ? c.h : side;
        test::LogCapture log;
        const bool copied =
            c.region ? CopyTextureRect(&source, c.sourceElement, c.sourceMip, c.sx, c.sy, c.w, c.h, &destination, c.destinationElement,
                                       c.destinationMip, c.dx, c.dy)
                     : CopyTextureSlice(&source, c.sourceElement, c.sourceMip, &destination, c.destinationElement, c.destinationMip);
        EXPECT_TRUE(copied);
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        // The source's layer on the device: a 2D source is layer 0, a volume's element is its slice.
        const int sourceLayer = c.from == Kind::k2D ? 0 : c.sourceElement;
        // Visits all layers of the destination mip and not just the target, so texels written into
        // a neighbouring face or slice are caught as well.
        for (int layer = 0; layer < LayerCount(c.to, c.destinationMip); ++layer)
        {
            std::vector<uint8_t> expected;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                {
                    // Half-open bounds. The region into face 7 starts at (1, 3) with size 5 x 4,
                    // so it covers x 1 to 5 and y 3 to 6; destination (5, 6) must then hold source
                    // texel (5 - 1 + 3, 6 - 3 + 2) = (7, 5). Everything outside keeps the
                    // destination seed's texel.
                    const bool moved = layer == c.destinationElement && x >= c.dx && x < c.dx + w && y >= c.dy && y < c.dy + h;
                    for (int channel = 0; channel < 4; ++channel)
                        expected.push_back(moved
                                               ? LayerTexel(sourceSeed, sourceLayer, c.sourceMip, x - c.dx + c.sx, y - c.dy + c.sy, channel)
                                               : LayerTexel(destinationSeed, layer, c.destinationMip, x, y, channel));
                }
            const std::vector<uint8_t> actual = DeviceLayer(destination, c.destinationMip, layer, side);
            // Both vectors have side x side x 4 bytes, which this form of mismatch needs, as it is
            // given no end for the second. One position is reported instead of a dump of the
            // layer: byte 108 with side 8 is texel 27, at (3, 3).
            const auto differs = std::mismatch(actual.begin(), actual.end(), expected.begin());
            const size_t texel = size_t(differs.first - actual.begin()) / 4;
            EXPECT_TRUE(differs.first == actual.end())
                << "layer " << layer << " differs first at (" << texel % size_t(side) << ", " << texel / size_t(side) << ")";
        }
    }
}
// A whole copy between two cube arrays, two arrays or two volumes moves every layer of every
// mip on the device; the array's and the volume's readable texels follow (a cube array keeps
// none that a copy writes).
TEST_F(LayeredCopiesGLTest, WholeCopiesMoveEveryLayerAndMipAndTheReadableTexels)
{
    if (m_Device->GetGLApi().GetCapabilities().copyTextureSupport == 0)
        GTEST_SKIP() << "no image copies at this level";
    for (const Kind kind : {Kind::kArray, Kind::kCubeArray, Kind::kVolume})
    {
        SCOPED_TRACE(int(kind));
        // Ranges far enough apart that source and destination seeds do not meet: 41 and 91 for the
        // array, 42 and 92 for the cube array, 43 and 93 for the volume.
        const uint32_t sourceSeed = 40 + uint32_t(kind), destinationSeed = 90 + uint32_t(kind);
        Texture& source = Make(kind, sourceSeed);
        Texture& destination = Make(kind, destinationSeed);
        test::LogCapture log;
        EXPECT_TRUE(CopyTexture(&source, &destination));
        EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
        for (int mip = 0; mip < destination.GetMipmapCount(); ++mip)
        {
            const int side = std::max(1, kFace >> mip);
            // Filled at different points: a volume's mip is read once here with all its slices,
            // while an array is read again for every layer inside the loop.
            std::vector<ColorRGBA32> readable;
            if (kind == Kind::kVolume)
            {
                readable.resize(size_t(side) * side * size_t(LayerCount(kind, mip)));
                EXPECT_TRUE(static_cast<Texture3D&>(destination).GetPixels32(readable.data(), mip));
            }
            for (int layer = 0; layer < LayerCount(kind, mip); ++layer)
            {
                SCOPED_TRACE("mip " + std::to_string(mip) + " layer " + std::to_string(layer));
                const std::vector<ColorRGBA32> expected = LayerImage(sourceSeed, layer, mip, side, side);
                const std::vector<uint8_t> device = DeviceLayer(destination, mip, layer, side);
                EXPECT_EQ(Hex(device.data(), device.size()), Hex(reinterpret_cast<const uint8_t*>(expected.data()), expected.size() * 4))
                    << "device";
                if (kind == Kind::kArray)
                {
                    // Reset before each read, so texels left from the layer before cannot pass for
                    // this one's.
                    readable.assign(expected.size(), ColorRGBA32());
                    EXPECT_TRUE(
                        static_cast<Texture2DArray&>(destination).GetPixels32(int32_t(readable.size()), readable.data(), layer, mip));
                    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(readable.data()), readable.size() * 4),
                              Hex(reinterpret_cast<const uint8_t*>(expected.data()), expected.size() * 4))
                        << "readable texels";
                }
                else if (kind == Kind::kVolume)
                    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(readable.data() + size_t(layer) * side * side), size_t(side) * side * 4),
                              Hex(reinterpret_cast<const uint8_t*>(expected.data()), expected.size() * 4))
                        << "readable texels";
            }
        }
    }
}
// Depth render textures copy only whole subresources. A plane of depth d = 0.5 + 0.5 (0.4 x +
// 0.3 y) over clip x, y is drawn into a 40 x 24 depth texture by GL calls of the test's own; a
// region that is all of it copies those depths into a second one (read back at each pixel
// centre against the formula, ±1e-4), a partial one is refused and changes nothing.
TEST_F(LayeredCopiesGLTest, ADepthTextureRegionCopiesOnlyAsTheWholeSubresource)
{
    if (m_Device->GetGLApi().GetCapabilities().copyTextureSupport == 0)
        GTEST_SKIP() << "no image copies at this level";
    constexpr int kWidth = 40, kHeight = 24;
    // Size and formats are set before Create. The result belongs to m_Layered like the other
    // textures.
    auto makeDepth = [&]() -> RenderTexture& {
        auto& target = Produce<RenderTexture>();
        target.SetWidth(kWidth);
        target.SetHeight(kHeight);
        target.SetColorFormat(kRTFormatDepth);
        target.SetDepthFormat(kDepthFormat24);
        EXPECT_TRUE(target.Create());
        EXPECT_TRUE(target.IsDepthFormat());
        return target;
    };
    RenderTexture& source = makeDepth();
    RenderTexture& destination = makeDepth();
    GLApi& api = m_Device->GetGLApi();
    RenderTexture::SetActive(&destination);
    // The plane's depths lie between 0.15 and 0.85, so a clear to 1.0 makes an untouched
    // destination differ clearly from a copied one.
    m_Device->Clear(kGfxClearDepth, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    RenderTexture::SetActive(&source);
    m_Device->Clear(kGfxClearDepth, ColorRGBA(0, 0, 0, 0), 1.0f, 0);

    // One triangle over the whole target; z is linear in x and y, so every pixel centre gets the
    // plane's value.
    auto plane = [](float x, float y) { return 0.4f * x + 0.3f * y; };
    // The long edge of the triangle passes through (1, 1), so the whole clip square is covered.
    // The corner depths are -0.7, 0.9 and 0.5, all within -1 to 1, so none of it is clipped.
    const float corners[9] = {-1, -1, plane(-1, -1), 3, -1, plane(3, -1), -1, 3, plane(-1, 3)};
    const std::string version = Level().es ? "#version 300 es\nprecision highp float;\n" : "#version 150\n";
    const GLuint program = LinkDeviceProgram(version + "in vec3 vertex;\nvoid main()\n{\n    gl_Position = vec4(vertex, 1.0);\n}\n",
                                             version + "out vec4 fragColor;\nvoid main()\n{\n    fragColor = vec4(0.0);\n}\n");
    // The draw below goes straight to the GL layer, so the source set as active above has to be
    // bound first.
    m_Device->GetFramebufferManager()->ApplyPendingTargets();
    GLuint buffer = api.CreateBuffer(kGLBufferArray, sizeof(corners), corners, 0x88E4 /* GL_STATIC_DRAW */);
    GfxRasterState raster;
    // With culling off, the triangle's winding does not matter.
    raster.cullMode = kGfxCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    GfxDepthState depth;
    depth.depthWrite = 1;
    // GL writes depth only while the depth test is on, so the test stays on and lets every
    // fragment through, whatever the clear left.
    depth.depthFunction = kGfxCompareAlways;
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    api.UseProgram(program, false);
    // Three floats of 12 bytes per corner, as the packed array above lays them out.
    api.SetVertexAttribute(0, buffer, 0, 3, 12, 0);
    api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    api.DeleteBuffer(buffer);
    api.gl.glDeleteProgram(program);
    // Takes the source off as active target before the tests read and copy it.
    RenderTexture::SetActive(nullptr);

    // Reads mip 0 of the depth as floats, row 0 first. Values of -1 in the result mean the read
    // failed, as no stored depth is negative.
    auto depths = [&](RenderTexture& target) {
        GLuint framebuffer = 0;
        api.gl.glGenFramebuffers(1, &framebuffer);
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, framebuffer);
        api.gl.glFramebufferTexture2D(kCopyReadFramebuffer, 0x8D00 /* GL_DEPTH_ATTACHMENT */, kCopyTexture2D,
                                      GLuint(target.GetNativeTexturePtr()), 0);
        std::vector<float> values(size_t(kWidth) * kHeight, -1.0f);
        api.gl.glReadPixels(0, 0, kWidth, kHeight, 0x1902 /* GL_DEPTH_COMPONENT */, 0x1406 /* GL_FLOAT */, values.data());
        api.gl.glBindFramebuffer(kCopyReadFramebuffer, 0);
        api.gl.glDeleteFramebuffers(1, &framebuffer);
        m_Device->GetFramebufferManager()->ResetBindingState();
        return values;
    };
    // With copied true the plane is expected, otherwise the cleared 1.0. Mismatches are counted
    // and the first one is described, so a failure gives one message and not up to 960.
    auto expectDepths = [&](RenderTexture& target, bool copied) {
        const std::vector<float> values = depths(target);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                // Pixel centre in clip space. Pixel (0, 0) lies at (-0.975, -0.9583), so its
                // expected depth is 0.5 + 0.5 x (-0.39 - 0.2875) = 0.16125.
                const float nx = (x + 0.5f) / kWidth * 2.0f - 1.0f, ny = (y + 0.5f) / kHeight * 2.0f - 1.0f;
                const float expected = copied ? 0.5f + 0.5f * plane(nx, ny) : 1.0f;
                const float actual = values[size_t(y) * kWidth + size_t(x)];
                // Written as a negated comparison so that a NaN also counts as wrong.
                if (!(std::fabs(actual - expected) <= 1e-4f) && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(actual) + " for " +
                            std::to_string(expected);
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
    };
    // Checks the drawn plane before any copy, so a failed draw is not mistaken for a failed copy.
    expectDepths(source, true);

    {
        // This block ends the capture of the two refusals before the one for the accepted copy
        // opens.
        test::LogCapture log;
        EXPECT_FALSE(CopyTextureRect(&source, 0, 0, 0, 0, kWidth, kHeight - 1, &destination, 0, 0, 0, 0));
        // One column short and moved to x = 1, so 1 + 39 = 40 still fits the destination. The
        // refusal is thus for being partial and not for running over the edge.
        EXPECT_FALSE(CopyTextureRect(&source, 0, 0, 0, 0, kWidth - 1, kHeight, &destination, 0, 0, 1, 0));
        ASSERT_EQ(log.Records().size(), 2u);
        for (const auto& record : log.Records())
        {
            EXPECT_EQ(record.message, "Graphics.CopyTexture called with depth resource with region not fitting whole subresource");
            EXPECT_EQ(record.instanceID, source.GetInstanceID());
        }
        expectDepths(destination, false);
    }
    test::LogCapture log;
    EXPECT_TRUE(CopyTextureRect(&source, 0, 0, 0, 0, kWidth, kHeight, &destination, 0, 0, 0, 0));
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    expectDepths(destination, true);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
