// The decode material on the OpenGL device (llvmpipe) with the engine's own "Hidden/VideoDecode"
// (its stored asset, woken as the player wakes it, listed by name): the pass table and its
// messages, planes converted on the GPU through VideoDecodeBlitPlanes (single-channel alpha
// textures, as the frame queue makes them) against the CPU converter over the same random
// planes (within 1 per channel), and the composite quad's stereo layouts read back.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureSurfaceMap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Video/Conversion/VideoDecodeMaterial.h"
#include "Modules/Video/Conversion/VideoYCbCrConverter.h"
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Tools/BuiltinShaders/VideoDecodeShaders.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// Objects made through the helpers below go into m_Objects and belong to the fixture. A script
// mapper of the test's own takes the manager slot, so looking a shader up by name depends on what
// the test listed, and a test that lists none sees the "not found" path.
class VideoDecodeMaterialGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from that function alone, so it is checked
        // for here before anything touches the device.
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Read before Create: afterwards an instance exists whoever made it, and TearDown could
        // not tell whether destroying it is the fixture's job. The built-in textures are handled
        // the same way.
        m_OwnsSurfaceMap = RenderTextureSurfaceMap::Instance() == nullptr;
        RenderTextureSurfaceMap::Create();
        UseTemporaryTargets();
        m_OwnsBuiltinTextures = !AreBuiltinTexturesInitialized();
        InitializeBuiltinTextures();
        // Kept so that TearDown can put the slot back as it was, empty or not.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Drops a pass table that may be left from earlier use, so the first query in the test
        // builds one against the mapper just installed.
        VideoDecodeCleanup();
    }
    // Also runs after a SetUp that returned early, which is why the mapper is checked for null and
    // the ownership flags start as false.
    void TearDown() override
    {
        // The pass table holds a material of the listed shader, so it goes while that shader still
        // exists.
        VideoDecodeCleanup();
        // The active target may be one of the textures deleted next.
        RenderTexture::SetActive(nullptr);
        // Newest first: a shader listed at the start of a test outlives the textures made after
        // it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
        // The slot is switched back before the mapper is deleted, so it does not point at a dead
        // object.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        if (m_OwnsBuiltinTextures)
            CleanupBuiltinTextures();
        GLSceneTest::TearDown();
        if (m_OwnsSurfaceMap)
            RenderTextureSurfaceMap::Destroy();
    }

    // The shader listed under its name, with the first `renamed` passes' names replaced.
    Shader& ListShader(ShaderAssetDesc asset)
    {
        // The asset comes by value, so a caller can change pass names in its copy first. Once
        // added to the mapper, the shader can be found by name, while m_Objects keeps the
        // ownership.
        Shader* shader = test::LoadStoredShader(asset);
        m_Objects.push_back(shader);
        m_Mapper->AddShader(shader);
        return *shader;
    }
    Shader& ListBuiltinShader() { return ListShader(MakeVideoDecodeShaderAsset()); }

    // The samples are tightly packed, lowest row first, and must hold at least width * height
    // texels; their number is not checked. The texture stays owned by the fixture.
    Texture2D& PlaneTexture(int32_t width, int32_t height, const std::vector<uint8_t>& samples, TextureFormat format = kTexFormatAlpha8)
    {
        auto* texture = static_cast<Texture2D*>(
            ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(width, height, format, kTexture2DCreateNone, 1, -1, 0));
        // Nearest filtering gives one stored texel without blending its neighbours, so results can
        // be held to values computed texel by texel.
        texture->SetFilterMode(kTexFilterNearest);
        ImageBuffer view;
        EXPECT_TRUE(texture->GetWritableImage(view, 0, 0));
        // Formats other than Alpha8 count as four bytes a texel, which fits RGBA32, the other one
        // used here. A format of another size needs a case of its own.
        const int32_t bytes = format == kTexFormatAlpha8 ? 1 : 4;
        // Copying through GetRow keeps the texture's own row stride out of it: in a 65-wide Alpha8
        // plane, source row 2 starts at byte 130 wherever the image puts its row.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(view.GetRow(row), samples.data() + static_cast<size_t>(row * width * bytes), static_cast<size_t>(width * bytes));
        texture->UpdateImageData();
        return *texture;
    }

    // Size and formats are set before Create, which makes the surface from them. With 8 bits a
    // channel, a tolerance of 1 in the comparisons is one byte step.
    RenderTexture& Target(int width, int height)
    {
        auto* texture = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Objects.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(kDepthFormatNone);
        texture->SetColorFormat(kRTFormatARGB32);
        texture->Create();
        return *texture;
    }

    ScriptMapper* m_Mapper = nullptr;
    // The slot's occupant before SetUp, possibly null; borrowed, not deleted here.
    Object* m_PreviousMapper = nullptr;
    // Owned, in order of creation. A test may empty it early, as the pass table test does after
    // each row.
    std::vector<Object*> m_Objects;
    bool m_OwnsSurfaceMap = false;
    bool m_OwnsBuiltinTextures = false;
};

// Keeps the messages that concern the decode material, in logged order, so unrelated device output
// cannot upset an exact comparison. The search is case-sensitive and needs several words: "Could
// not find material Hidden/VideoDecode" has no "video decode" in it and is kept for its
// "material".
std::vector<std::string> Errors(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const std::string& message : log.Messages())
        if (message.find("video decode") != std::string::npos || message.find("material") != std::string::npos ||
            message.find("Material") != std::string::npos || message.find("kMaxCallback") != std::string::npos)
            messages.push_back(message);
    return messages;
}

TEST_F(VideoDecodeMaterialGLTest, TheBuiltinShaderFillsEntriesZeroToSix)
{
    ListBuiltinShader();
    // Capturing starts before the first query because that is when the table is built and a
    // missing pass is reported.
    test::LogCapture log;
    ASSERT_TRUE(HasVideoDecodeMaterial());
    Material* material = GetVideoDecodePass(0).material;
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetShader()->GetName(), "Hidden/VideoDecode");
    // The seven named entries share one material and differ in the pass, whose number equals the
    // entry.
    for (int32_t entry = 0; entry < 7; ++entry)
    {
        EXPECT_EQ(GetVideoDecodePass(entry).pass, entry) << entry;
        EXPECT_EQ(GetVideoDecodePass(entry).material, material) << entry;
    }
    RenderTexture& target = Target(8, 8);
    Texture2D& plane = PlaneTexture(8, 8, std::vector<uint8_t>(64, 128));
    // Indexes on both sides of 0 to 6 give pass -1 and no material. A blit through them returns
    // false and logs nothing, as the last check confirms.
    for (int32_t entry : {-1, 7, 8, 9, 10, 11, 12, 13})
    {
        EXPECT_EQ(GetVideoDecodePass(entry).pass, -1) << entry;
        EXPECT_EQ(GetVideoDecodePass(entry).material, nullptr) << entry;
        EXPECT_FALSE(VideoDecodeBlitPlanes(entry, &plane, &plane, &plane, &target)) << entry;
    }
    EXPECT_TRUE(Errors(log).empty());
}

// The table's messages: a shader whose first pass is named in lower case, one lacking a pass,
// and none at all.
TEST_F(VideoDecodeMaterialGLTest, PassTableRowsAndTheirMessages)
{
    struct Row
    {
        const char* what;
        bool listShader;
        // Index into the first subshader's passes. The row without a shader holds -1, which is not
        // used as an index because listShader is false.
        int32_t renamedPass;
        const char* newName;
        std::vector<std::string> messages;
        bool hasMaterial;
    };
    // A name differing just in case still matches, so the first row expects no message. The second
    // loses pass 3 and expects one. Without a shader there are eight: one for the material, then
    // one for each of the seven named passes in table order.
    const Row rows[] = {
        {"lower case", true, 0, "ycbcr_to_rgb1", {}, true},
        {"missing pass",
         true,
         3,
         "Something_Else",
         {"Could not find video decode shader pass Flip_RGBA_To_RGBA in shader Hidden/VideoDecode"},
         true},
        {"no shader",
         false,
         -1,
         "",
         {"Could not find material Hidden/VideoDecode", "Could not find video decode shader pass YCbCr_TO_RGB1 in shader <not found>",
          "Could not find video decode shader pass YCbCrA_TO_RGBAFull in shader <not found>",
          "Could not find video decode shader pass YCbCrA_TO_RGBA in shader <not found>",
          "Could not find video decode shader pass Flip_RGBA_To_RGBA in shader <not found>",
          "Could not find video decode shader pass Flip_RGBASplit_To_RGBA in shader <not found>",
          "Could not find video decode shader pass Flip_SemiPlanarYCbCr_To_RGB1 in shader <not found>",
          "Could not find video decode shader pass Flip_SemiPlanarYCbCrA_To_RGBA in shader <not found>"},
         false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Without this the row would see the table built for the row before it.
        VideoDecodeCleanup();
        if (row.listShader)
        {
            ShaderAssetDesc asset = MakeVideoDecodeShaderAsset();
            auto& pass = asset.parsedForm.m_SubShaders[0].m_Passes[static_cast<size_t>(row.renamedPass)];
            // The name is stored in the pass and again in its state; both are changed so that the
            // old one cannot be found through either.
            pass.m_Name = row.newName;
            pass.m_State.m_Name = row.newName;
            Shader& shader = ListShader(asset);
            (void)shader;
        }
        RenderTexture& target = Target(8, 8);
        Texture2D& plane = PlaneTexture(8, 8, std::vector<uint8_t>(64, 128));
        // Started after the shader and textures are made, so their messages do not count, but
        // before the query that builds the table.
        test::LogCapture log;
        EXPECT_EQ(HasVideoDecodeMaterial(), row.hasMaterial);
        // A second look and blits log nothing more: the table is built once.
        GetVideoDecodePass(3);
        // True for the lower-case row alone: the second row has a material but no pass for entry
        // 3, and the third has neither.
        EXPECT_EQ(VideoDecodeBlit(3, &plane, &target, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f)), row.hasMaterial && row.renamedPass != 3);
        Texture2D& second = PlaneTexture(4, 4, std::vector<uint8_t>(16, 7));
        EXPECT_EQ(VideoDecodeBlit2(3, &plane, &second, &target), row.hasMaterial && row.renamedPass != 3);
        // The second texture is set before the entry is checked, even through an unusable one.
        if (row.hasMaterial)
            EXPECT_EQ(GetVideoDecodePass(0).material->GetTexture(FastPropertyName("_SecondTex")), &second);
        // Compared after several calls, so a table built again by a later one would show up as
        // repeated messages.
        EXPECT_EQ(Errors(log), row.messages);
        if (row.listShader && row.renamedPass == 0)
            EXPECT_EQ(GetVideoDecodePass(0).pass, 0);
        if (row.renamedPass == 3)
        {
            EXPECT_EQ(GetVideoDecodePass(3).pass, -1);
            EXPECT_EQ(GetVideoDecodePass(3).material, nullptr);
        }
        // Clean-up before the shader goes.
        VideoDecodeCleanup();
        // The mapper is shared by the rows. Deleting the shader here rather than in TearDown is
        // what lets the last row find none.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            Object::Delete(*it);
        m_Objects.clear();
    }
}

// Random planes through entries 0 (opaque) and 1 (alpha beside the luma, chroma planes as wide
// as the colour: the frame queue's layout) against the CPU converter.
TEST_F(VideoDecodeMaterialGLTest, PlanesConvertedOnTheGpuEqualTheCpuConversion)
{
    ListBuiltinShader();
    struct Case
    {
        int32_t width, height;
        bool alpha;
    };
    // A fixed seed gives the same planes on each run, so a mismatch can be reproduced.
    std::mt19937 random(4841u);
    for (const Case& c : {Case{64, 48, false}, Case{65, 33, false}, Case{64, 48, true}, Case{65, 33, true}})
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.alpha ? " with alpha" : ""));
        // For 65 x 33 the luma is 65 wide and the chroma 33 x 17. With alpha the luma is 130 wide,
        // colour on the left and alpha on the right, and the chroma 65 x 17.
        const int32_t yWidth = c.alpha ? 2 * c.width : c.width;
        const int32_t chromaWidth = c.alpha ? c.width : (c.width + 1) / 2;
        const int32_t chromaHeight = (c.height + 1) / 2;
        std::vector<uint8_t> y(static_cast<size_t>(yWidth * c.height)), cb(static_cast<size_t>(chromaWidth * chromaHeight)), cr(cb.size());
        for (auto* plane : {&y, &cb, &cr})
            for (uint8_t& s : *plane)
                s = static_cast<uint8_t>(random());
        Texture2D& yTexture = PlaneTexture(yWidth, c.height, y);
        Texture2D& cbTexture = PlaneTexture(chromaWidth, chromaHeight, cb);
        Texture2D& crTexture = PlaneTexture(chromaWidth, chromaHeight, cr);
        RenderTexture& target = Target(c.width, c.height);
        // A second target, unlike the destination, is made active so that the blit's restoring of
        // it can be told from leaving its own target set.
        RenderTexture& active = Target(4, 4);
        RenderTexture::SetActive(&active);
        ASSERT_TRUE(VideoDecodeBlitPlanes(c.alpha ? kVideoDecodePlanesWithAlpha : kVideoDecodePlanesOpaque, &yTexture, &cbTexture,
                                          &crTexture, &target));
        EXPECT_EQ(RenderTexture::GetActive(), &active) << "the active target is put back";
        RenderTexture::SetActive(nullptr);

        VideoYCbCrConverter converter;
        // The vectors have no padding, so each stride is the plane's width. The alpha mode has to
        // agree with the luma width chosen above, or the converter would read the wide plane as
        // plain luma.
        converter.SetPlanes(y.data(), yWidth, cb.data(), chromaWidth, cr.data(), chromaWidth);
        converter.SetAlpha(c.alpha ? VideoYCbCrConverter::kAlphaPacked : VideoYCbCrConverter::kAlphaNone);
        std::vector<uint8_t> rgba(static_cast<size_t>(4 * c.width * c.height));
        converter.Convert(rgba.data(), 4 * c.width, c.width, c.height, false);
        GLTestImage expected(c.width, c.height);
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x)
            {
                const uint8_t* p = &rgba[static_cast<size_t>(4 * (row * c.width + x))];
                expected.Set(x, row, {p[0], p[1], p[2], p[3]});
            }
        // The device rounds the shader's result to a byte, which may land one step away from the
        // CPU converter's.
        EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), expected, 1));
    }
}

// The composite quad over a unit orthographic target: a texture whose left half is red and right
// half green, whose lower half is dark and upper half bright; layout 1 shows its left half
// across the target, layout 2 its upper half, layout 0 all of it. "_MainTex" is cleared after.
TEST_F(VideoDecodeMaterialGLTest, CompositeDrawsTheStereoLayoutsHalves)
{
    ListBuiltinShader();
    VideoDecodeInitComposite();
    constexpr int kSize = 8;
    std::vector<uint8_t> texels;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            // Each quadrant gets a colour of its own (red or green, at 100 or 250), so a wrong
            // half or a flipped axis cannot give the expected picture.
            const uint8_t level = y < kSize / 2 ? 100 : 250;
            texels.insert(texels.end(), {x < kSize / 2 ? level : uint8_t(0), x < kSize / 2 ? uint8_t(0) : level, 0, 255});
        }
    Texture2D& texture = PlaneTexture(kSize, kSize, texels, kTexFormatRGBA32);
    // Works out the expected pixel from its centre. Pixel (6, 1) has s = 0.8125 and t = 0.1875:
    // green 100 in layout 0. Layout 1 halves s to 0.40625, giving red 100; layout 2 moves t to
    // 0.59375, giving green 250.
    const auto colourAt = [&](int x, int y, int layout) {
        // The quad's texture coordinate of pixel (x, y), after the layout's halving.
        float s = (float(x) + 0.5f) / kSize, t = (float(y) + 0.5f) / kSize;
        if (layout == 1)
            s *= 0.5f;
        if (layout == 2)
            t = 0.5f + t * 0.5f;
        const uint8_t level = t < 0.5f ? 100 : 250;
        return GLTestColor{s < 0.5f ? level : uint8_t(0), s < 0.5f ? uint8_t(0) : level, 0, 255};
    };
    for (int layout : {0, 1, 2})
    {
        SCOPED_TRACE(layout);
        RenderTexture& target = Target(kSize, kSize);
        RenderTexture::SetActive(&target);
        GfxDevice& device = *CurrentGfxDevice();
        // No expected pixel is black, so one that the quad fails to cover shows up as a mismatch.
        device.Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        // With this projection and an identity world matrix, the quad from (0, 0) to (1, 1) covers
        // the whole target.
        LoadUnitOrthoProjection(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        VideoDecodeDrawComposite(&texture, layout, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        GLTestImage expected(kSize, kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                expected.Set(x, y, colourAt(x, y, layout));
        EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), expected, 1));
        Material* material = GetVideoDecodePass(0).material;
        ASSERT_NE(material, nullptr);
        // The offset leads from the half shown to the other one: in layout 1 from s 0..0.5 to
        // 0.5..1, in layout 2 from t 0.5..1 down to 0..0.5.
        const Vector4f offset = material->GetVector(FastPropertyName("_RightEyeUVOffset"));
        EXPECT_FLOAT_EQ(offset.x, layout == 1 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(offset.y, layout == 2 ? -0.5f : 0.0f);
        // The material stays in the table after the draw, so a texture left on it could be deleted
        // while still set.
        EXPECT_EQ(material->GetTexture(FastPropertyName("_MainTex")), nullptr);
        RenderTexture::SetActive(nullptr);
    }
}

// Without the decode shader there is no composite pass: the draw leaves the target as it was.
TEST_F(VideoDecodeMaterialGLTest, CompositeWithoutItsPassDrawsNothing)
{
    // White texels over a blue clear: a quad drawn by mistake would change red and green from 0 to
    // 255.
    std::vector<uint8_t> white(4 * 16, 255);
    Texture2D& texture = PlaneTexture(4, 4, white, kTexFormatRGBA32);
    RenderTexture& target = Target(8, 8);
    RenderTexture::SetActive(&target);
    GfxDevice& device = *CurrentGfxDevice();
    device.Clear(kGfxClearAll, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
    LoadUnitOrthoProjection(device);
    test::LogCapture log;
    VideoDecodeDrawComposite(&texture, 0, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(log.Contains("Could not find video decode shader pass Composite_RGBA_TO_RGBA in shader <not found>"));
    // The tolerance is 0 because nothing is converted; the cleared colour has to survive exactly.
    EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), GLTestImage(8, 8, {0, 0, 255, 255}), 0));
    RenderTexture::SetActive(nullptr);
}

// Overrides the kind and leaves size, frame rate and alpha layout to the base, where the media
// below sets them.
class WebMKindDescription : public VideoMediaDescription
{
public:
    VideoMediaKind GetMediaKind() const override { return kVideoMediaKindWebM; }
};

// A source whose frames are random planes, filled into the images the queue gives it.
class RandomPlanesMedia : public VideoMedia
{
public:
    RandomPlanesMedia(uint32_t width, uint32_t height, int32_t alphaLayout)
    {
        description.SetSize(width, height);
        description.SetFrameRate(30.0f);
        description.SetAlphaLayout(alphaLayout);
    }
    const VideoMediaDescription& GetDescription() const override { return description; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    // Emptying the samples keeps a caller's earlier audio from being taken for new.
    bool TakeAudioSamples(uint16_t, dynamic_array<float>& samples) override
    {
        samples.clear();
        return false;
    }
    // Seek, skip and rewind report success without moving m_Next, which is enough while the test
    // decodes a single frame from the start.
    bool SeekToFrame(int64_t) override { return true; }
    double GetDuration() const override { return 1.0; }
    int64_t GetFrameCount() const override { return 30; }
    const String& GetPath() const override { return m_Path; }
    bool OpenRange(const char*, uint64_t, uint64_t, char, const VideoMediaDescription*) override { return true; }
    bool Close() override { return true; }
    // Refused, so frames can be had as planes alone and the test cannot pass through an RGBA path.
    bool DecodeNextFrameRGBA(ImageBuffer*, VideoFrameInfo*) override { return false; }
    // Fills the images at whatever size the caller made them, so a double-width luma gets random
    // alpha in its right half as well. The info is written without a null check, so the caller
    // must pass one.
    bool DecodeNextFramePlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info) override
    {
        for (ImageBuffer* image : {y, u, v})
            for (int32_t row = 0; row < image->GetHeight(); ++row)
                for (int32_t x = 0; x < image->GetWidth(); ++x)
                    image->GetRow(row)[x] = static_cast<uint8_t>(m_Random());
        // Frame n is stamped n / 30 seconds; the first is index 0 at time 0, which the present
        // test looks up.
        info->index = m_Next;
        info->time = double(m_Next) / 30.0;
        ++m_Next;
        return true;
    }
    bool SkipFrames(int64_t) override { return true; }
    bool Rewind() override { return true; }

    WebMKindDescription description;

private:
    std::mt19937 m_Random{4842u};
    int64_t m_Next = 0;
    String m_Path;
};

// A fixed playing state whose length agrees with RandomPlanesMedia: 30 frames at 30 a second make
// 1 second. It has no audio tracks, and a seek asked of it does nothing.
class PlayingPlayback : public VideoOutputPlayback
{
public:
    double GetDuration() const override { return 1.0; }
    double GetFrameRate() const override { return 30.0; }
    float GetPlaybackSpeed() const override { return 1.0f; }
    int64_t GetFrameCount() const override { return 30; }
    bool IsLooping() const override { return false; }
    bool IsPlaying() const override { return true; }
    uint16_t GetAudioTrackCount() const override { return 0; }
    bool IsAudioTrackEnabled(uint16_t) const override { return false; }
    void SeekToTimeKeepClock(double) override {}
};

// The frame queue's planar present: its three planes uploaded and converted on the GPU into the
// render texture, against the CPU converter over the frame's own planes; with alpha beside the
// luma (layout 1) through entry 1, without through entry 0.
TEST_F(VideoDecodeMaterialGLTest, FrameQueuePresentConvertsItsPlanesIntoTheRenderTexture)
{
    ListBuiltinShader();
    struct Case
    {
        int32_t width, height, alphaLayout;
    };
    // Odd sides: the chroma planes round up, so the last pixel has its sample.
    for (const Case& c : {Case{64, 48, 0}, Case{64, 48, 1}, Case{65, 33, 0}, Case{65, 33, 1}})
    {
        const int32_t kWidth = c.width, kHeight = c.height, alphaLayout = c.alphaLayout;
        SCOPED_TRACE(std::to_string(kWidth) + " x " + std::to_string(kHeight) + " alpha layout " + std::to_string(alphaLayout));
        RandomPlanesMedia media(kWidth, kHeight, alphaLayout);
        VideoMediaMemoryOutput output(media, true, 2);
        // The rest of the test reads separate u and v images, so it stops here if the queue chose
        // another layout.
        ASSERT_TRUE(output.IsPlanar());
        // Made and checked before decoding, since the present uploads the frame's planes into the
        // queue's textures.
        output.CreateTextures();
        EXPECT_EQ(output.GetError(), 0);
        PlayingPlayback playback;
        int64_t index = -1;
        ASSERT_TRUE(output.DecodeNext(playback, index));
        double first = 0.0, last = 0.0;
        // Time 0.0 is the stamp of the one frame decoded so far.
        VideoMediaFrame* frame = output.FindFrameForTime(0.0, 1.0, first, last);
        ASSERT_NE(frame, nullptr);
        // At 65 x 33 the u plane is 65 wide with alpha and 33 without, and 17 high in both cases.
        EXPECT_EQ(frame->u.GetWidth(), alphaLayout == 1 ? kWidth : (kWidth + 1) / 2);
        EXPECT_EQ(frame->u.GetHeight(), (kHeight + 1) / 2);

        VideoYCbCrConverter converter;
        // The queue allocated these images, so their own row strides are passed rather than their
        // widths.
        converter.SetPlanes(frame->main.GetData(), frame->main.GetRowBytes(), frame->u.GetData(), frame->u.GetRowBytes(),
                            frame->v.GetData(), frame->v.GetRowBytes());
        converter.SetAlpha(alphaLayout == 1 ? VideoYCbCrConverter::kAlphaPacked : VideoYCbCrConverter::kAlphaNone);
        std::vector<uint8_t> rgba(static_cast<size_t>(4 * kWidth * kHeight));
        converter.Convert(rgba.data(), 4 * kWidth, kWidth, kHeight, false);
        GLTestImage expected(kWidth, kHeight);
        for (int32_t row = 0; row < kHeight; ++row)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = &rgba[static_cast<size_t>(4 * (row * kWidth + x))];
                expected.Set(x, row, {p[0], p[1], p[2], p[3]});
            }

        RenderTexture& target = Target(kWidth, kHeight);
        // Starts at -1, so the 0 expected below shows that the present wrote the frame's index.
        int64_t presented = -1;
        ASSERT_TRUE(output.PresentFrame(&target, frame, playback, false, presented, 0.0));
        EXPECT_EQ(presented, 0);
        EXPECT_TRUE(Matches(ReadSurface(target.GetColorSurfaceHandle()), expected, 1));
    }
}

// The reset callback goes on the device events once; clean-up takes it away; a full list refuses
// it with the list's message.
TEST_F(VideoDecodeMaterialGLTest, InitCompositeRegistersTheResetOnce)
{
    ListBuiltinShader();
    // The list belongs to the engine and may hold other callbacks, so counts are compared with the
    // one taken before.
    auto& events = GetEngineCallbacks().graphicsDeviceEvent;
    const uint32_t before = events.GetCount();
    VideoDecodeInitComposite();
    VideoDecodeInitComposite();
    EXPECT_EQ(events.GetCount(), before + 1);
    EXPECT_TRUE(events.Contains(&VideoDecodeResetExtraPasses));
    // Runs the listed callbacks as a device event would, the reset among them.
    events.Invoke(0);
    EXPECT_EQ(GetVideoDecodePass(7).pass, -1);
    EXPECT_EQ(GetVideoDecodePass(3).pass, 3) << "the reset keeps the named entries";
    VideoDecodeCleanup();
    EXPECT_FALSE(events.Contains(&VideoDecodeResetExtraPasses));
    EXPECT_EQ(events.GetCount(), before);

    // Entries are registered by function and user pointer, so a different address for each filler
    // makes them distinct and lets the loop below remove exactly these.
    static int s_Fillers[CallbackListBase::kSlotCount];
    const auto filler = [](void*, int32_t) {};
    int filled = 0;
    // The index is checked before its address is taken. Filling stops at the first refusal, so
    // filled counts successful registrations even if other callbacks already hold slots. The unary
    // plus turns the lambda into a plain function pointer.
    while (filled < int(CallbackListBase::kSlotCount) && events.Register(+filler, &s_Fillers[filled]))
        ++filled;
    {
        test::LogCapture log;
        VideoDecodeInitComposite();
        EXPECT_FALSE(events.Contains(&VideoDecodeResetExtraPasses));
        EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    }
    // The list outlives this test; fillers left in it would make later registrations fail.
    for (int i = 0; i < filled; ++i)
        events.Unregister(+filler, &s_Fillers[i]);
    // The refused attempt must not be remembered as done, or this call would skip registering.
    // TearDown's clean-up takes the callback off again.
    VideoDecodeInitComposite();
    EXPECT_TRUE(events.Contains(&VideoDecodeResetExtraPasses)) << "a later call registers once there is room";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
