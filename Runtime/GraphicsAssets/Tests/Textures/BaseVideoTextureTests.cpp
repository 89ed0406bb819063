// BaseVideoTexture: the Y'CbCr tables against an independent writer's formula and the float
// BT.601 conversion, the frame buffer (format, black, spare row, overflow), its device texture
// and sampler state, and the per-frame walks over the list of awake video textures.
#include "Runtime/GraphicsAssets/Textures/BaseVideoTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/OggMovieWriter.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A video texture of the default (ARGB32) buffer that counts its updates and may act on the
// list during its own update.
class TestVideoTexture : public BaseVideoTexture
{
public:
    explicit TestVideoTexture(MemoryLabel label) : BaseVideoTexture(label) {}
    // Identity of the test class: the static getter lets Make create the kind without an instance,
    // and the virtual one must return the same record for a live object.
    static TypeRecord s_TestRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TestRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TestRecord; }
    void Update() override
    {
        // Counted before the callback, because onUpdate may delete this object; no member may be
        // touched once the callback has returned.
        ++updates;
        if (onUpdate)
            onUpdate(*this);
    }
    int updates = 0;
    // A plain function pointer, so a lambda assigned here cannot capture; whatever it needs from
    // the test has to come through a static.
    void (*onUpdate)(TestVideoTexture&) = nullptr;
};
TypeRecord TestVideoTexture::s_TestRecord;

// The video textures register with the audio module, which this program does not link: its
// class list's rows are registered here, then the test's own kind.
void RegisterTestVideoTexture()
{
    // BaseVideoTexture goes in ahead of the test class, whose description names BaseVideoTexture's
    // record as its base.
    RegisterClass_BaseVideoTexture();
    RegisterClass_MovieTexture();
    RegisterClass_WebCamTexture();
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&TestVideoTexture::s_TestRecord, &BaseVideoTexture::s_TypeRecord, "TestVideoTexture",
                                                       900237, &ProduceObjectOfClass<TestVideoTexture>, sizeof(TestVideoTexture), false));
}
// Constructed during static initialization, so the function is handed over before any test body
// runs.
test::TestClassRegistration s_TestVideoTextureRegistration(&RegisterTestVideoTexture);

// Puts a recording device in place of the base fixture's device for each test and owns the
// textures the test makes, so a test only deletes one itself when the deletion is what it checks.
class BaseVideoTextureTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // Main and backend both point at the recorder, so uploads and sampler states land in the
        // same lists whichever of the two a call goes through.
        SetMainGfxDevice(&video);
        SetBackendGfxDevice(&video);
    }
    void TearDown() override
    {
        // Textures are deleted while the recorder is still the current device, so anything their
        // destruction sends goes to the device they were used with.
        for (Object* texture : m_Made)
            Object::Delete(texture);
        m_Made.clear();
        // The base fixture gets its own device back before its TearDown runs; the recorder is a
        // member of this fixture and must not stay installed after it is gone.
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        test::TextureTest::TearDown();
    }
    template<class Kind>
    Kind* Make()
    {
        // The cast holds because the object is produced from Kind's own type record. The fixture
        // keeps ownership: callers delete through Destroy or take the pointer out of m_Made first.
        Kind* texture = static_cast<Kind*>(ProduceObject(Kind::GetStaticTypeRecord(), Kind::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(texture);
        return texture;
    }
    void Destroy(Object* texture)
    {
        // Taken out of m_Made before the deletion, otherwise TearDown would delete the same object
        // a second time.
        std::erase(m_Made, texture);
        Object::Delete(texture);
    }
    std::vector<BaseVideoTexture*> Listed() const
    {
        // A copy of the list in its current order, so a test can compare membership, order and
        // duplicates in one expectation.
        std::vector<BaseVideoTexture*> listed;
        for (size_t i = 0; i < BaseVideoTexture::GetVideoTextureCount(); ++i)
            listed.push_back(BaseVideoTexture::GetVideoTexture(i));
        return listed;
    }

    test::VideoTextureDevice video;
    std::vector<Object*> m_Made;
};

TEST(VideoYCbCrTables, ConvertAsTheIntegerStudioRangeFormulaAndCloseToFloatBT601)
{
    const VideoYCbCrTables& tables = GetVideoYCbCrTables();
    struct Case
    {
        uint8_t y, cb, cr;
        std::array<uint8_t, 3> rgb;
    };
    // With neutral chroma, Y 16 is black and Y 235 gives 254, where the float formula gives
    // 1.164383 * 219 = 255; the integer tables may differ that much. Y 255 checks the clamp at the
    // top.
    const Case cases[] = {{16, 128, 128, {0, 0, 0}}, {235, 128, 128, {254, 254, 254}}, {255, 128, 128, {255, 255, 255}}};
    for (const Case& c : cases)
    {
        const VideoRGB rgb = ConvertYCbCrToRGB(tables, c.y, c.cb, c.cr);
        EXPECT_EQ((std::array<uint8_t, 3>{rgb.r, rgb.g, rgb.b}), c.rgb) << int(c.y);
    }
    // The float formula gives 1.164383 * 239 = 278.3 here, so the table sum has to keep values
    // above 255 and leave the limiting to the conversion.
    EXPECT_EQ(tables.luma[255] + tables.redFromCr[128], 278) << "Y 255 before clamping";

    // Each starts at the opposite extreme, so the first sum replaces both.
    int32_t lowest = INT32_MAX;
    int32_t highest = INT32_MIN;
    int mismatches = 0;
    double worst = 0.0;
    // All 256 * 256 * 256 = 16777216 triples are visited. Differences are counted and checked once
    // after the loops, as an expectation per triple could print millions of failures.
    for (int y = 0; y < 256; ++y)
        for (int cb = 0; cb < 256; ++cb)
            for (int cr = 0; cr < 256; ++cr)
            {
                const int32_t luma = tables.luma[y];
                // The red, green and blue sums before clamping. The green tables hold amounts to
                // subtract, while the red and blue ones are added.
                for (int32_t sum : {luma + tables.redFromCr[cr], luma - tables.greenFromCr[cr] - tables.greenFromCb[cb], luma + tables.blueFromCb[cb]})
                {
                    lowest = std::min(lowest, sum);
                    highest = std::max(highest, sum);
                }
                const VideoRGB rgb = ConvertYCbCrToRGB(tables, static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr));
                // The movie writer's own formula, written apart from these tables.
                const std::array<uint8_t, 3> reference = test::StudioRangeRgb(static_cast<uint8_t>(y), static_cast<uint8_t>(cb), static_cast<uint8_t>(cr));
                // The comparison adds 0 or 1, so a triple counts once even when several channels
                // differ.
                mismatches += rgb.r != reference[0] || rgb.g != reference[1] || rgb.b != reference[2];
                // 15 divides 255, so the grid has 18 values from 0 to 255 with both ends included,
                // which is where the chroma terms are largest; every Y is still covered.
                if (cb % 15 == 0 && cr % 15 == 0)
                {
                    // Float BT.601, studio range.
                    const double yy = 1.164383 * (y - 16);
                    const double r = yy + 1.596027 * (cr - 128);
                    const double g = yy - 0.812968 * (cr - 128) - 0.391762 * (cb - 128);
                    const double b = yy + 2.017232 * (cb - 128);
                    auto clamp = [](double v) { return std::clamp(v, 0.0, 255.0); };
                    // The float values are clamped before comparing because the table result is
                    // clamped too; otherwise 278.3 against 255 would count as an error of 23.
                    worst = std::max({worst, std::fabs(clamp(r) - rgb.r), std::fabs(clamp(g) - rgb.g), std::fabs(clamp(b) - rgb.b)});
                }
            }
    EXPECT_EQ(mismatches, 0);
    EXPECT_LE(worst, 2.5);
    // Blue at Y = 0, Cb = 0: -19 - 258; Y = 255, Cb = 255: 278 + 256.
    EXPECT_EQ(lowest, -277);
    EXPECT_EQ(highest, 534);
    // Wider limits around the exact extremes, with 107 to spare below and 105 above. If the tables
    // change and the exact numbers are updated, these two still bound the sums.
    EXPECT_GE(lowest, -384);
    EXPECT_LE(highest, 639);
}

TEST_F(BaseVideoTextureTest, ANewTextureIsSixteenSquareWithoutBufferUntilSized)
{
    TestVideoTexture* texture = Make<TestVideoTexture>();
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetImageBuffer(), nullptr);
    EXPECT_FALSE(texture->IsPlaying());
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    EXPECT_TRUE(texture->IsVideoReadable());
    // The texel size follows the data size alone, so it is already 1/16 with no buffer behind it.
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 16.0f);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    // Before a buffer exists the calls are harmless: the upload reports the readable state.
    texture->UploadTextureData();
    EXPECT_FALSE(texture->DidUpdateThisFrame());
    ImageBuffer destination;
    EXPECT_FALSE(texture->ExtractImage(destination, kBlitModeCopy, false, 0));
}

TEST_F(BaseVideoTextureTest, SizingMakesABlackBufferInTheBufferFormatUploadedWithItsSamplerState)
{
    struct Case
    {
        // Both formats are opaque black but differ in byte order: alpha is byte 0 in the ARGB32
        // buffer and byte 3 in the movie's RGBA32 buffer.
        bool movie;
        std::array<uint8_t, 4> black;
        TextureFormat format;
    };
    for (const Case& c : {Case{false, {0xFF, 0, 0, 0}, kTexFormatARGB32}, Case{true, {0, 0, 0, 0xFF}, kTexFormatRGBA32}})
    {
        BaseVideoTexture* texture = c.movie ? static_cast<BaseVideoTexture*>(Make<MovieTexture>()) : Make<TestVideoTexture>();
        // Emptied for each case, because the checks below expect exactly one sampler state from
        // this texture.
        video.uploads.clear();
        video.samplerStates.clear();
        // Width and height differ and neither is a power of two, so swapped axes or a rounded-up
        // size would show in the checks below.
        texture->InitVideoMemory(5, 3);
        ASSERT_NE(texture->GetImageBuffer(), nullptr);
        EXPECT_EQ(texture->GetBufferTextureFormat(), c.format);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 5.0f);
        EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 3.0f);
        // The size counts the image only: 60 bytes, where the spare row would make it 80.
        EXPECT_EQ(texture->GetRuntimeMemorySize(), 5u * 3u * 4u);
        EXPECT_TRUE(texture->DidUpdateThisFrame());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(texture->GetImageBuffer());
        for (int pixel = 0; pixel < 15; ++pixel)
            EXPECT_EQ((std::array<uint8_t, 4>{bytes[pixel * 4], bytes[pixel * 4 + 1], bytes[pixel * 4 + 2], bytes[pixel * 4 + 3]}), c.black);
        // The spare row before the image belongs to the block (ASan would catch a write past it).
        uint32_t* spare = texture->GetImageBuffer() - 5;
        // GetImageBuffer points past the spare row, so these five pixels lie at negative offsets
        // from it, and the image bytes compared below stay black.
        for (int i = 0; i < 5; ++i)
            spare[i] = 0x12345678u;

        const std::vector<test::KeptUpload> uploads = video.UploadsTo(texture->GetTextureID());
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].upload.width, 5);
        EXPECT_EQ(uploads[0].upload.height, 3);
        EXPECT_EQ(uploads[0].upload.mipCount, 1);
        EXPECT_EQ(uploads[0].upload.format, GetGraphicsFormatForColorSpace(c.format, 0));
        ASSERT_EQ(uploads[0].bytes.size(), 60u);
        EXPECT_TRUE(std::equal(uploads[0].bytes.begin(), uploads[0].bytes.end(), bytes)) << "the first upload carries the black frame";
        EXPECT_EQ(Texture::FindByTextureId(texture->GetTextureID()), texture);
        ASSERT_EQ(video.samplerStates.size(), 1u);
        const GfxTextureParams& params = video.samplerStates[0].params;
        EXPECT_EQ(params.dimension, kTexDim2D);
        EXPECT_EQ(params.filterMode, 1);
        EXPECT_EQ((std::array<int32_t, 3>{params.wrapU, params.wrapV, params.wrapW}), (std::array<int32_t, 3>{1, 1, 1}));
        EXPECT_EQ(params.anisoLevel, 1);
        EXPECT_FALSE(params.hasMipMaps);
        EXPECT_EQ(params.value2, 2);

        // A frame reaches the device as the whole rectangle.
        texture->SetDidUpdateThisFrame(false);
        // Pixel 7 is row 1, column 2 of a row of 5. It starts at byte 7 * 4 = 28, where
        // little-endian order puts the low byte, 0xD4.
        texture->GetImageBuffer()[7] = 0xA1B2C3D4u;
        // The flag was cleared by hand above, so finding it set afterwards shows that this upload
        // raised it and not the earlier sizing.
        texture->UploadTextureData();
        EXPECT_TRUE(texture->DidUpdateThisFrame());
        ASSERT_FALSE(video.subUploads.empty());
        EXPECT_EQ(video.subRegions.back(), RectInt(0, 0, 5, 3));
        EXPECT_EQ(video.subUploads.back().bytes.size(), 60u);
        EXPECT_EQ(video.subUploads.back().bytes[28], 0xD4);

        ImageBuffer destination;
        // Allocated with the same size and format as the buffer, so the extracted row can be
        // compared byte for byte: 5 * 4 = 20 bytes.
        destination.Allocate(5, 3, c.format);
        ASSERT_TRUE(texture->ExtractImage(destination, kBlitModeCopy, false, 0));
        EXPECT_EQ(std::memcmp(destination.GetRow(0), bytes, 20), 0);
        destination.Free();
    }
}

TEST_F(BaseVideoTextureTest, NonPowerOfTwoSizesWarnWithoutSupportAndStillGetABuffer)
{
    TestVideoTexture* texture = Make<TestVideoTexture>();
    const char* warning = "Warning! Video texture requires non-power-of-two-textures support in hardware.";
    for (int32_t support : {0, 1})
    {
        GraphicsCapabilitiesInstance().npotSupport = support;
        test::LogCapture log;
        // Only 320 x 240 can warn; 256 x 128 is a power of two on both sides. Without support the
        // two calls must therefore log exactly one message, and with support none.
        texture->InitVideoMemory(320, 240);
        texture->InitVideoMemory(256, 128);
        EXPECT_EQ(log.Messages(), support == 0 ? std::vector<std::string>{warning} : std::vector<std::string>{}) << support;
        EXPECT_NE(texture->GetImageBuffer(), nullptr);
    }
}

TEST_F(BaseVideoTextureTest, SizesThatOverflowLogAndMakeNoBufferNorDeviceTexture)
{
    struct Case
    {
        int32_t width, height;
        const char* message;
    };
    // INT32_MAX rows plus the spare row fail in the addition, before any product is formed. 65536
    // * 32768 is 2^31, one past INT32_MAX even before the 4 bytes per pixel. A negative width is
    // turned down by the multiplication check too.
    const Case cases[] = {
        {4, INT32_MAX, "integer overflow in addition"},
        {70000, 70000, "integer overflow in multiplication"},
        {65536, 32768, "integer overflow in multiplication"},
        {-4, 4, "integer overflow in multiplication"},
    };
    for (const Case& c : cases)
    {
        // A fresh texture for each case, so a null buffer afterwards cannot depend on what an
        // earlier case left.
        TestVideoTexture* texture = Make<TestVideoTexture>();
        video.uploads.clear();
        video.samplerStates.clear();
        test::LogCapture log;
        texture->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message}) << c.width << " x " << c.height;
        // Since the refused size is still reported by the getters, a non-zero width does not prove
        // there are pixels; the buffer pointer is what tells.
        EXPECT_EQ(texture->GetImageBuffer(), nullptr);
        EXPECT_TRUE(video.uploads.empty());
        EXPECT_TRUE(video.samplerStates.empty());
        // The numbers are kept.
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
    }
}

TEST_F(BaseVideoTextureTest, TheFramePassClearsEveryFlagAndUpdatesOnlyPlayingTextures)
{
    TestVideoTexture* playing = Make<TestVideoTexture>();
    TestVideoTexture* paused = Make<TestVideoTexture>();
    playing->AwakeFromLoad(kAwakeModeDefault);
    paused->AwakeFromLoad(kAwakeModeDefault);
    playing->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(Listed(), (std::vector<BaseVideoTexture*>{playing, paused})) << "awoken twice, listed once";
    playing->Play();
    // Both flags are raised by hand, to show that the pass lowers them for the paused texture as
    // well. The test's Update uploads nothing, so the playing one's flag stays down after its
    // update.
    playing->SetDidUpdateThisFrame(true);
    paused->SetDidUpdateThisFrame(true);
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(playing->updates, 1);
    EXPECT_EQ(paused->updates, 0);
    EXPECT_FALSE(playing->DidUpdateThisFrame());
    EXPECT_FALSE(paused->DidUpdateThisFrame());

    // Pausing clears the playing state itself, so the next pass skips the texture and its count
    // stays at 1.
    BaseVideoTexture::PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(playing->updates, 1);
}

TEST_F(BaseVideoTextureTest, TexturesLeavingTheListKeepTheOthersInOrderAndInTheWalk)
{
    std::vector<TestVideoTexture*> textures;
    for (int i = 0; i < 4; ++i)
    {
        textures.push_back(Make<TestVideoTexture>());
        textures.back()->AwakeFromLoad(kAwakeModeDefault);
        textures.back()->Play();
    }
    // Removal closes the gap without moving the last entry into it: 0, 1, 2, 3 becomes 0, 2, 3.
    Destroy(textures[1]);
    EXPECT_EQ(Listed(), (std::vector<BaseVideoTexture*>{textures[0], textures[2], textures[3]}));

    // A texture that destroys itself in its update: the next one is still updated this frame.
    static std::vector<Object*>* made = nullptr;
    // Set again on each run, because m_Made belongs to the current fixture object while the static
    // pointer outlives it.
    made = &m_Made;
    textures[2]->onUpdate = [](TestVideoTexture& self) {
        // Dropped from the owning list first, as in Destroy, since TearDown deletes whatever is
        // still there.
        std::erase(*made, &self);
        Object::Delete(&self);
    };
    // The list is 0, 2, 3 when the walk starts. Once 2 deletes itself, 3 moves from index 1 + 1 to
    // index 1, so a walk that simply stepped on to index 2 would miss it. From here textures[2]
    // dangles and must not be read through.
    BaseVideoTexture::UpdateVideoTextures();
    EXPECT_EQ(textures[0]->updates, 1);
    EXPECT_EQ(textures[3]->updates, 1);
    EXPECT_EQ(Listed(), (std::vector<BaseVideoTexture*>{textures[0], textures[3]}));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
