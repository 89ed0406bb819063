/*
 * Exercises a Vulkan graphics device through its render surfaces, texture uploads, copies,
 * resolves, read-backs and buffers, and checks the outcome by pixels, by recorded commands or by
 * both. The fixture makes a windowless device for a test and remembers the surfaces and texture
 * ids that teardown must release. The usual path is to create a surface, bind it, clear rectangles
 * in it and read it back, and the clears and captures act on whatever is bound at the time. The
 * logging structs swap entries of g_Vulkan for lambdas that note a call and forward it. Their
 * state is static, so a test reads it through the type while the log object lives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/VulkanDeviceTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The transfer commands the device records, counted while it lives.
struct TransferLog
{
    // A Vulkan entry point is a plain function pointer, so the lambdas below can't capture an
    // object. Whatever they touch is therefore static, and one log of this type may live at a
    // time: a nested one would take the hook itself for the original and forward to itself without
    // end.
    static inline int copies = 0;
    static inline int blits = 0;
    static inline int resolves = 0;
    static inline std::vector<VkCommandBuffer> bufferToImage;
    static inline PFN_vkCmdCopyImage copy = nullptr;
    static inline PFN_vkCmdBlitImage blit = nullptr;
    static inline PFN_vkCmdResolveImage resolve = nullptr;
    static inline PFN_vkCmdCopyBufferToImage upload = nullptr;

    // The member initialisers put the hooks in place, and the body then stores the pointers they
    // forward to. No transfer command may be recorded between the two steps.
    TransferLog()
        : m_Copy(g_Vulkan.vkCmdCopyImage,
                 [](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d, VkImageLayout dl, uint32_t n, const VkImageCopy* r) {
                     // Counts commands, not regions: one copy with six regions adds 1.
                     ++copies;
                     copy(c, s, sl, d, dl, n, r);
                 })
        , m_Blit(g_Vulkan.vkCmdBlitImage,
                 [](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d, VkImageLayout dl, uint32_t n, const VkImageBlit* r, VkFilter f) {
                     ++blits;
                     blit(c, s, sl, d, dl, n, r, f);
                 })
        , m_Resolve(g_Vulkan.vkCmdResolveImage,
                    [](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d, VkImageLayout dl, uint32_t n, const VkImageResolve* r) {
                        ++resolves;
                        resolve(c, s, sl, d, dl, n, r);
                    })
        , m_Upload(g_Vulkan.vkCmdCopyBufferToImage,
                   [](VkCommandBuffer c, VkBuffer b, VkImage i, VkImageLayout l, uint32_t n, const VkBufferImageCopy* r) {
                       // Keeps the command buffer instead of a count, so that a test can tell
                       // which of the device's buffers received the upload.
                       bufferToImage.push_back(c);
                       upload(c, b, i, l, n, r);
                   })
    {
        // The statics outlive the object, so a second log in the same test would otherwise start
        // from the first one's totals.
        copies = blits = resolves = 0;
        bufferToImage.clear();
        copy = m_Copy.Original();
        blit = m_Blit.Original();
        resolve = m_Resolve.Original();
        upload = m_Upload.Original();
    }
    // The overrides last as long as these members, which makes the scope of the log object the
    // span that is recorded.
    test::VulkanEntryPointOverride<PFN_vkCmdCopyImage> m_Copy;
    test::VulkanEntryPointOverride<PFN_vkCmdBlitImage> m_Blit;
    test::VulkanEntryPointOverride<PFN_vkCmdResolveImage> m_Resolve;
    test::VulkanEntryPointOverride<PFN_vkCmdCopyBufferToImage> m_Upload;
};

// The source image and first source row of each image copy the device records, while it lives.
struct CopyRegionLog
{
    // One entry per region in the order recorded, so a copy of three regions adds three entries
    // with the same image. TransferLog would count it once.
    static inline std::vector<std::pair<VkImage, int32_t>> sources;
    static inline PFN_vkCmdCopyImage original = nullptr;
    // This hooks the same entry point as TransferLog, and no test here holds both at once.
    CopyRegionLog()
        : m_Copy(g_Vulkan.vkCmdCopyImage,
                 [](VkCommandBuffer c, VkImage s, VkImageLayout sl, VkImage d, VkImageLayout dl, uint32_t n, const VkImageCopy* r) {
                     for (uint32_t i = 0; i < n; ++i)
                         sources.emplace_back(s, r[i].srcOffset.y);
                     original(c, s, sl, d, dl, n, r);
                 })
    {
        sources.clear();
        original = m_Copy.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdCopyImage> m_Copy;
};

// Four bytes without padding, in the order of an RGBA32 pixel. Capture relies on this when it
// passes a vector of them as raw bytes, and the comparison when it uses memcmp on the whole
// struct.
struct Rgba
{
    uint8_t r, g, b, a;
    bool operator==(const Rgba& other) const { return std::memcmp(this, &other, 4) == 0; }
};
// The test library prints values through this when a comparison fails. The int casts matter
// because a uint8_t would be streamed as a character.
std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
// The channels are 0 or 255 alone, which become exactly 0.0 and 1.0 in a clear and stay the same
// under sRGB encoding, so the tests can compare for equality without a tolerance.
constexpr Rgba kRed = {255, 0, 0, 255};
constexpr Rgba kGreen = {0, 255, 0, 255};
constexpr Rgba kBlue = {0, 0, 255, 255};

// A device without a window and render textures that carry texture ids.
class VulkanResourceTest : public test::VulkanTest
{
protected:
    // A fatal assertion in the base SetUp returns from that function alone, hence the check before
    // a device is made. The device pointer then stays null, and TearDown, which runs even after a
    // failed SetUp, looks for that.
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
        ASSERT_NE(m_Device, nullptr);
    }
    // The order matters: outstanding work is finished first, then surfaces go, then the texture
    // ids they were created on, and the device last because the earlier steps call into it.
    void TearDown() override
    {
        if (m_Device == nullptr)
            return;
        m_Device->FinishRendering();
        for (RenderSurfaceHandle surface : m_Surfaces)
            m_Device->DestroyRenderSurface(surface);
        for (TextureID id : m_Textures)
            m_Device->DeleteTexture(id);
        MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
    }
    // The id is noted before anything is created on it, so teardown deletes it even if the
    // creation that follows fails.
    TextureID NewTexture()
    {
        const TextureID id = m_Device->CreateTextureID();
        m_Textures.push_back(id);
        return id;
    }
    // Creates a surface on a fresh texture id and hands that id out through the last parameter if
    // asked, which CopyTexture needs because it takes ids and not surfaces. The id is written even
    // when creation fails, but a null surface is not put on the teardown list.
    RenderSurfaceHandle Color(int width, int height, int32_t format = 0, RenderSurfaceFlags flags = kSurfaceFlagsNone, int samples = 1,
                              TextureID* id = nullptr)
    {
        const TextureID texture = NewTexture();
        if (id != nullptr)
            *id = texture;
        RenderSurfaceHandle surface =
            m_Device->CreateRenderColorSurface(texture, width, height, samples, 1, kTexDim2D, format, flags);
        if (surface != nullptr)
            m_Surfaces.push_back(surface);
        return surface;
    }
    // Binds one colour surface as the whole target. It stays bound until the next call, and Fill
    // and Capture work on it, so this has to come before them.
    void Target(RenderSurfaceHandle surface)
    {
        RenderTargetsDesc setup;
        setup.colors[0] = surface;
        setup.colorCount = 1;
        m_Device->SetRenderTargets(setup);
    }
    // A clear of the rectangle (from the bottom left) to the colour.
    void Fill(int x, int y, int width, int height, const Rgba& c)
    {
        // The clear is bounded by the viewport, so the viewport is set first. It stays set
        // afterwards, and the next Fill replaces it.
        m_Device->SetViewport(RectInt(x, y, width, height));
        m_Device->Clear(kGfxClearColor, ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f), 1.0f, 0);
    }
    // RGBA32 pixels of the current target's rectangle, bottom row first.
    std::vector<Rgba> Capture(int x, int y, int width, int height, bool* result = nullptr)
    {
        // The pixels start as a colour that no test clears to, so those the read-back leaves alone
        // can be told from those it wrote.
        std::vector<Rgba> pixels(size_t(width) * size_t(height), Rgba{1, 2, 3, 4});
        const bool ok = m_Device->CaptureScreenshot(RectInt(x, y, width, height), reinterpret_cast<uint8_t*>(pixels.data()));
        // A caller that passes a result pointer judges success itself, which a test expecting a
        // refusal needs. Without one, a failed capture fails the test.
        if (result != nullptr)
            *result = ok;
        else
            EXPECT_TRUE(ok);
        return pixels;
    }
    // Compares addresses and never looks inside the given buffer, so it can also be asked about
    // one that was just deleted.
    bool Listed(const GfxBuffer* buffer) const
    {
        for (const GfxBuffer* b = m_Device->GetBufferListHead(); b != nullptr; b = b->next)
            if (b == buffer)
                return true;
        return false;
    }
    // The cast holds because the surfaces come from the Vulkan device of this fixture.
    static VkFormat FormatOf(RenderSurfaceHandle surface) { return static_cast<VKRenderSurface*>(surface)->GetVkFormat(); }
    // A surface of the first render-texture format (sRGB or not) that the table maps to the
    // Vulkan format.
    RenderSurfaceHandle ColorOfFormat(VkFormat wanted, int width, int height)
    {
        // Tries linear before sRGB for each format number and settles on the first match. If
        // creating that one fails, the answer is null and later numbers are not tried.
        for (int32_t format = 0; format < 28; ++format)
        {
            for (VulkanColorSpace space : {VulkanColorSpace::Linear, VulkanColorSpace::SRGB})
            {
                if (format == 1 || format == 3 || GetRenderTextureVulkanFormat(format, space) != wanted)
                    continue;
                RenderSurfaceHandle surface = Color(width, height, format, space == VulkanColorSpace::SRGB ? kSurfaceSRGB : kSurfaceFlagsNone);
                // The table's answer is checked against the surface actually made, since the test
                // depends on the real format. A surface that turns out different is still released
                // by teardown, as Color has already listed it.
                return surface != nullptr && FormatOf(surface) == wanted ? surface : nullptr;
            }
        }
        return nullptr;
    }

    VulkanGfxDevice* m_Device = nullptr;
    // As a member of the fixture it outlives the device, which TearDown deletes before the fixture
    // itself is destroyed.
    test::TestTextureIdMap m_IdMap;
    // Teardown destroys what is listed here and in m_Textures. A test that releases such an object
    // itself, or replaces the device, must clear the lists so that nothing is released twice.
    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<TextureID> m_Textures;
};

// Viewports (and so clears) and read-back count rows from the bottom, and read-back hands the
// rows over bottom first, whichever way the target stores them: a render texture that may be
// flipped keeps its bottom row first in memory, one that may not (like the back buffer) its top
// row, for which the clear's rectangle is mirrored as the draws' viewport is.
TEST_F(VulkanResourceTest, ReadBackRowsAreCountedFromTheBottomAndComeBottomRowFirst)
{
    for (const RenderSurfaceFlags flags : {kSurfaceFlagsNone, kSurfaceFlippedLikeBackBuffer})
    {
        SCOPED_TRACE(int(flags));
        RenderSurfaceHandle target = Color(32, 32, 0, flags);
        ASSERT_NE(target, nullptr);
        Target(target);
        // The blue covers the whole target first and the smaller clears paint over it, so the
        // order of the three can't change.
        Fill(0, 0, 32, 32, kBlue);
        Fill(0, 0, 32, 8, kRed); // rows 0-7, the bottom
        Fill(0, 24, 16, 8, kGreen); // rows 24-31 on the left, the top

        // The index is row * 32 + column. The probes sit on the edges of the rectangles: 7 * 32 +
        // 31 is the last red pixel, 8 * 32 the first blue one above it, and 24 * 32 + 16 the first
        // blue one right of the green.
        const std::vector<Rgba> whole = Capture(0, 0, 32, 32);
        EXPECT_EQ(whole[0], kRed) << "the first row read is the bottom one";
        EXPECT_EQ(whole[7 * 32 + 31], kRed);
        EXPECT_EQ(whole[8 * 32], kBlue);
        EXPECT_EQ(whole[24 * 32 + 16], kBlue);
        EXPECT_EQ(whole[24 * 32], kGreen);
        EXPECT_EQ(whole[31 * 32 + 15], kGreen);

        // Rows 6 to 9 from the bottom: two red, then two blue.
        const std::vector<Rgba> band = Capture(20, 6, 4, 4);
        const Rgba expected[4] = {kRed, kRed, kBlue, kBlue};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ(band[size_t(row * 4 + column)], expected[row]) << "row " << row << " column " << column;
    }
}

// The buffers read-backs copy into.
struct ReadbackBufferLog
{
    static inline std::vector<VkBuffer> destinations;
    static inline PFN_vkCmdCopyImageToBuffer original = nullptr;
    ReadbackBufferLog()
        : m_Copy(g_Vulkan.vkCmdCopyImageToBuffer,
                 [](VkCommandBuffer c, VkImage i, VkImageLayout l, VkBuffer b, uint32_t n, const VkBufferImageCopy* r) {
                     // One entry per copy command, so the number of entries is the number of
                     // read-backs as long as each one issues a single copy.
                     destinations.push_back(b);
                     original(c, i, l, b, n, r);
                 })
    {
        destinations.clear();
        original = m_Copy.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCmdCopyImageToBuffer> m_Copy;
};

// Read-backs copy into one kept buffer while it is large enough (each waits for the GPU, so it
// is idle again), a larger one takes its place, and each still reads its own pixels.
TEST_F(VulkanResourceTest, ReadBacksReuseOneBufferWhileItIsLargeEnough)
{
    // The four captures need 256, 256, 4096 and 64 bytes as RGBA32. That gives one reuse at equal
    // size, one growth and one reuse by a smaller request.
    RenderSurfaceHandle target = Color(32, 32);
    ASSERT_NE(target, nullptr);
    Target(target);
    ReadbackBufferLog log;
    Fill(0, 0, 32, 32, kBlue);
    const std::vector<Rgba> first = Capture(0, 0, 8, 8);
    // The colour changes between captures that share a buffer, so pixels left over from the
    // earlier read-back would show up as the wrong colour.
    Fill(0, 0, 32, 32, kRed);
    const std::vector<Rgba> second = Capture(4, 4, 8, 8);
    const std::vector<Rgba> larger = Capture(0, 0, 32, 32);
    Fill(0, 0, 32, 32, kGreen);
    const std::vector<Rgba> smallerAgain = Capture(0, 0, 4, 4);
    ASSERT_EQ(ReadbackBufferLog::destinations.size(), 4u);
    const auto& used = ReadbackBufferLog::destinations;
    EXPECT_EQ(used[0], used[1]) << "the same size reads into the kept buffer";
    EXPECT_NE(used[2], used[1]) << "a larger read-back needs a larger buffer";
    EXPECT_EQ(used[3], used[2]) << "the larger buffer is kept in its place";
    // Checked after the later read-backs have gone through the same buffer: the pixels were copied
    // out to the caller and are not a view of it.
    EXPECT_EQ(first[0], kBlue);
    EXPECT_EQ(second[63], kRed);
    EXPECT_EQ(larger[32 * 32 - 1], kRed);
    EXPECT_EQ(smallerAgain[0], kGreen);
}

// A rectangle with nothing inside the image is refused and leaves the destination as it was, while
// one that is partly inside is clipped and succeeds.
TEST_F(VulkanResourceTest, ReadBackRefusesEmptyAndOverflowingSizesAndHoldsTheRectangleToTheImage)
{
    RenderSurfaceHandle target = Color(16, 16);
    ASSERT_NE(target, nullptr);
    Target(target);
    Fill(0, 0, 16, 16, kGreen);
    struct Case
    {
        int x, y, width, height;
    };
    // In turn: no width; negative height; both negative, whose product of 25 would pass a check of
    // the area alone; x + width at 2147484000, past the int maximum of 2147483647; y + height one
    // past it; a start at column 16, just beyond the last column 15; and an end at column 0, just
    // before the first.
    for (const Case& c : {Case{0, 0, 0, 4}, Case{0, 0, 4, -1}, Case{0, 0, -5, -5}, Case{2147483000, 0, 1000, 1}, Case{0, 1, 4, 2147483647},
                          Case{16, 0, 4, 4}, Case{-8, 0, 8, 4}})
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.width << ", " << c.height);
        // 4 x 4 pixels of 4 bytes make 64 bytes, in rows of 16. The fill pattern lets the test see
        // any byte written.
        std::vector<uint8_t> pixels(64, 0x11);
        GfxImageTarget image;
        image.pixels = pixels.data();
        image.width = 4;
        image.height = 4;
        image.rowBytes = 16;
        image.format = kTexFormatRGBA32;
        EXPECT_FALSE(m_Device->ReadbackImage(image, c.x, c.y, c.width, c.height, 0, 0));
        EXPECT_EQ(pixels, std::vector<uint8_t>(64, 0x11)) << "nothing written";
    }
    // A rectangle over the corner reads the part inside, placed where it falls.
    bool ok = false;
    // The request covers columns and rows -2 to 1. Result row 2, column 2 is image pixel 0, 0, so
    // a quarter of the 16 pixels are green and the other 12 keep Capture's starting colour.
    const std::vector<Rgba> corner = Capture(-2, -2, 4, 4, &ok);
    EXPECT_TRUE(ok);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const bool inside = row >= 2 && column >= 2;
            // The brackets around the braced value are needed because the macro would otherwise
            // split it at its commas.
            EXPECT_EQ(corner[size_t(row * 4 + column)], inside ? kGreen : (Rgba{1, 2, 3, 4})) << row << ", " << column;
        }
}

TEST_F(VulkanResourceTest, ReadBackFormatsOutsideTheTableAnswerFalseAndBgraSrgbComesAsFormat14)
{
    // 10-bit colour is not read back; the table gives either order of the channels.
    RenderSurfaceHandle packed = ColorOfFormat(VK_FORMAT_A2B10G10R10_UNORM_PACK32, 8, 8);
    if (packed == nullptr)
        packed = ColorOfFormat(VK_FORMAT_A2R10G10B10_UNORM_PACK32, 8, 8);
    ASSERT_NE(packed, nullptr) << "no render-texture format gives 10-bit colour";
    Target(packed);
    Fill(0, 0, 8, 8, kRed);
    bool ok = true;
    // The refusal is expected, so the result is taken here. Without the pointer, Capture would
    // report it as a failure.
    Capture(0, 0, 8, 8, &ok);
    EXPECT_FALSE(ok);

    RenderSurfaceHandle bgra = ColorOfFormat(VK_FORMAT_B8G8R8A8_SRGB, 8, 8);
    ASSERT_NE(bgra, nullptr) << "no render-texture format gives B8G8R8A8_SRGB";
    Target(bgra);
    Fill(0, 0, 8, 8, kRed);
    Fill(0, 0, 8, 2, kBlue); // the image's first rows: a render texture that may be flipped stores its bottom rows first
    // The destination in format 14 gets the bytes as they are: blue, green, red, alpha.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0);
    // Filled in by hand because Capture asks for RGBA32, which would hide the order in which the
    // bytes are stored. A row is 8 * 4 = 32 bytes.
    GfxImageTarget image;
    image.pixels = pixels.data();
    image.width = 8;
    image.height = 8;
    image.rowBytes = 32;
    image.format = kTexFormatBGRA32;
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    // kBlue is 0, 0, 255, 255 as RGBA and so 255, 0, 0, 255 here, the bytes kRed would have in the
    // other order.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255})) << "bottom row: blue";
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 0, 255, 255})) << "top row: red";
}

// The grab's rectangle is measured from the bottom, as the viewport is, on a target stored either
// way: the bottom 32 rows of a 256-row target are image rows 224-255 of one stored top row first
// (like the back buffer) and image rows 0-31 of a render texture that may be flipped.
TEST_F(VulkanResourceTest, AGrabOfTheBottomRowsOfATallTargetCopiesItsBottomRows)
{
    // The two flags give the two storage orders, and the same request has to find the same green
    // rows in both.
    for (const RenderSurfaceFlags flags : {kSurfaceFlagsNone, kSurfaceFlippedLikeBackBuffer})
    {
        SCOPED_TRACE(int(flags));
        RenderSurfaceHandle tall = Color(64, 256, 0, flags);
        RenderSurfaceHandle grabbed = Color(64, 32);
        ASSERT_NE(tall, nullptr);
        ASSERT_NE(grabbed, nullptr);
        Target(tall);
        Fill(0, 0, 64, 256, kRed);
        Fill(0, 0, 64, 32, kGreen); // the bottom rows
        Fill(0, 224, 64, 32, kBlue); // the top rows
        m_Device->GrabIntoRenderSurface(grabbed, RectInt(0, 0, 64, 32));
        // Not into the back buffer or a surface with flag 0x20.
        m_Device->GrabIntoRenderSurface(m_Device->GetBackBufferColorSurface(), RectInt(0, 0, 64, 32));
        // Taken before the log starts, to prove below that the recorded copy reads from the tall
        // target and not from some other image.
        const VkImage tallImage = static_cast<VKRenderSurface*>(tall)->GetImage(0)->GetImage();
        {
            // Which rows the copy takes, as recorded.
            CopyRegionLog regions;
            m_Device->GrabIntoRenderSurface(grabbed, RectInt(0, 0, 64, 32));
            // Work is finished before the log is read, so that a copy the device records late is
            // counted as well.
            m_Device->FinishRendering();
            ASSERT_EQ(CopyRegionLog::sources.size(), 1u);
            EXPECT_EQ(CopyRegionLog::sources[0].first, tallImage);
            // For the target stored top row first, the start is 256 - (0 + 32) = 224. Without the
            // mirroring the copy would begin at row 0 and bring the blue top rows.
            EXPECT_EQ(CopyRegionLog::sources[0].second, flags == kSurfaceFlagsNone ? 0 : 224);
        }
        Target(grabbed);
        const std::vector<Rgba> pixels = Capture(0, 0, 64, 32);
        // First, last and one middle pixel. Red or blue in any of them would mean that the
        // rectangle slipped upwards.
        EXPECT_EQ(pixels.front(), kGreen);
        EXPECT_EQ(pixels.back(), kGreen);
        EXPECT_EQ(pixels[size_t(16 * 64 + 10)], kGreen);
    }
}

// The green travels from the multisampled surface into the mipped one and from there into the last
// one, so the final read-back vouches for both steps.
TEST_F(VulkanResourceTest, AMultisampledResolveGeneratesTheMipsAndASingleSampleOneCopiesThemAll)
{
    RenderSurfaceHandle multisampled = Color(32, 32, 0, kSurfaceFlagsNone, 4);
    RenderSurfaceHandle single = Color(32, 32, 0, kSurfaceHasMips);
    RenderSurfaceHandle mipped = Color(32, 32, 0, kSurfaceHasMips | kSurfaceGenerateMips);
    ASSERT_NE(multisampled, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(mipped, nullptr);
    // The four samples are a request and the device may settle on another count. With fewer than
    // two there would be nothing to resolve, and the counts below would mean nothing.
    ASSERT_GE(static_cast<VKRenderSurface*>(multisampled)->GetImage(0)->GetSamples(), 2);
    // 32, 16, 8, 4, 2 and 1 make six levels. The resolve fills the first, which leaves 6 - 1 = 5
    // to be blitted.
    ASSERT_EQ(static_cast<VKRenderSurface*>(mipped)->GetMipCount(), 6);
    Target(multisampled);
    Fill(0, 0, 32, 32, kGreen);
    {
        TransferLog log;
        m_Device->ResolveColorSurface(multisampled, mipped);
        m_Device->FinishRendering();
        EXPECT_EQ(TransferLog::resolves, 1);
        EXPECT_EQ(TransferLog::blits, 5) << "mips 1 to 5 generated";
    }
    {
        // The first log has gone out of scope by now, so this one hooks the real entry points
        // again and counts from zero.
        TransferLog log;
        m_Device->ResolveColorSurface(mipped, single);
        m_Device->FinishRendering();
        EXPECT_EQ(TransferLog::resolves, 0);
        EXPECT_EQ(TransferLog::blits, 0);
        // The levels may be copied by one command with several regions or by several commands, and
        // the log counts commands, so the test asks for at least one.
        EXPECT_GE(TransferLog::copies, 1);
    }
    Target(single);
    const std::vector<Rgba> pixels = Capture(0, 0, 32, 32);
    EXPECT_EQ(pixels.front(), kGreen);
    EXPECT_EQ(pixels.back(), kGreen);
}

// Describes a single image with one mip level. The result points into the caller's bytes and
// doesn't own them, so the vector must live until the upload call has returned.
GfxTextureUpload Upload(GraphicsFormat format, int width, int height, const std::vector<uint8_t>& bytes)
{
    GfxTextureUpload upload;
    upload.format = format;
    upload.width = width;
    upload.height = height;
    upload.data = bytes.data();
    upload.dataSize = bytes.size();
    upload.imageSize = bytes.size();
    upload.mipCount = 1;
    return upload;
}

TEST_F(VulkanResourceTest, UploadedTexelsCopiedIntoAFlippableTargetReadBackInTheirOrder)
{
    // 4 x 2 texels, each different; RGB24 is widened with opaque alpha.
    std::vector<uint8_t> rgba(4 * 2 * 4);
    // No two bytes of an array are alike, so a swapped row, column or channel shows. Here the last
    // value is 31 * 7 + 3 = 220. In the RGB array the last is 23 * 11 + 5 = 258, which wraps to 2
    // and still differs from the rest.
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> rgb(4 * 2 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = uint8_t(i * 11 + 5);
    struct Case
    {
        GraphicsFormat format;
        const std::vector<uint8_t>* bytes;
        int channels;
    };
    for (const Case& c : {Case{kFormatRGBA8_UNorm, &rgba, 4}, Case{kFormatRGB8_UNorm, &rgb, 3}})
    {
        SCOPED_TRACE(int(c.format));
        const TextureID texture = NewTexture();
        m_Device->UploadTexture2D(texture, Upload(c.format, 4, 2, *c.bytes));
        EXPECT_NE(m_Device->GetNativeTexturePointer(texture), 0);
        TextureID targetTexture = 0;
        RenderSurfaceHandle target = Color(4, 2, 0, kSurfaceFlagsNone, 1, &targetTexture);
        ASSERT_NE(target, nullptr);
        // The uploaded texture is not a render target and Capture reads the bound target, so its
        // texels are first copied into a surface of the same size.
        m_Device->CopyTexture(texture, targetTexture);
        Target(target);
        const std::vector<Rgba> pixels = Capture(0, 0, 4, 2);
        // Texels and a render texture that may be flipped both keep the bottom row first: the
        // texels' first row is the first read back.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 4; ++column)
            {
                // For RGB, row 1 and column 2 start at byte (1 * 4 + 2) * 3 = 18, so the expected
                // pixel is 203, 214, 225 with alpha 255.
                const uint8_t* texel = c.bytes->data() + (size_t(row) * 4 + size_t(column)) * size_t(c.channels);
                const Rgba expected = {texel[0], texel[1], texel[2], c.channels == 4 ? texel[3] : uint8_t(255)};
                EXPECT_EQ(pixels[size_t(row * 4 + column)], expected) << row << ", " << column;
            }
    }
}

// The depth copy has valid ids on both sides and is still dropped because of its destination. The
// other two calls name an id that this test never created, and must pass without recording
// anything.
TEST_F(VulkanResourceTest, CopiesWithoutASourceRecordOrIntoDepthRecordNothing)
{
    const std::vector<uint8_t> texels(4 * 4 * 4, 200);
    const TextureID color = NewTexture();
    m_Device->UploadTexture2D(color, Upload(kFormatRGBA8_UNorm, 4, 4, texels));
    const TextureID depthTexture = NewTexture();
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(depthTexture, 4, 4, 1, 1, kTexDim2D, 2, RenderSurfaceFlags(0));
    ASSERT_NE(depth, nullptr);
    // Made directly and not through Color, so it has to be put on the teardown list by hand.
    m_Surfaces.push_back(depth);
    TransferLog log;
    m_Device->CopyTexture(color, depthTexture);
    m_Device->CopyTexture(12345, color);
    m_Device->CopyTextureElement(12345, 0, 0, color, 0, 0);
    // Finishing first means that a transfer which was merely postponed would still be caught by
    // the counts.
    m_Device->FinishRendering();
    EXPECT_EQ(TransferLog::copies, 0);
    EXPECT_EQ(TransferLog::blits, 0);
}

// No earlier draw can have read a new texture, so its texels may go into a buffer apart from the
// frame's commands. A second upload replaces texels that recorded draws may use, so its place
// among them matters.
TEST_F(VulkanResourceTest, ANewTextureFillsThroughTheUploadBufferAReuploadInTheCurrentOne)
{
    RenderSurfaceHandle target = Color(8, 8);
    ASSERT_NE(target, nullptr);
    Target(target);
    Fill(0, 0, 8, 8, kRed);
    // With a render pass open the second upload is put to the test, as Vulkan does not allow a
    // buffer-to-image copy inside one.
    m_Device->EnsureInsideRenderPass(); // a draw of the frame
    const std::vector<uint8_t> texels(8 * 8 * 4, 90);
    const TextureID texture = NewTexture();
    TransferLog log;
    m_Device->UploadTexture2D(texture, Upload(kFormatRGBA8_UNorm, 8, 8, texels));
    ASSERT_EQ(TransferLog::bufferToImage.size(), 1u);
    // Compared straight after the upload, while the device's upload and current buffers are still
    // the ones it had to choose between.
    EXPECT_EQ(TransferLog::bufferToImage[0], m_Device->GetUploadCommandBuffer()->GetCommandBuffer());
    EXPECT_NE(TransferLog::bufferToImage[0], m_Device->GetCurrentCommandBuffer()->GetCommandBuffer());
    m_Device->UploadTexture2D(texture, Upload(kFormatRGBA8_UNorm, 8, 8, texels));
    ASSERT_EQ(TransferLog::bufferToImage.size(), 2u);
    EXPECT_EQ(TransferLog::bufferToImage[1], m_Device->GetCurrentCommandBuffer()->GetCommandBuffer());
    // An id a memoryless surface reserved takes no texels.
    const TextureID reserved = NewTexture();
    RenderSurfaceHandle memoryless = m_Device->CreateRenderColorSurface(reserved, 8, 8, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0x2000));
    ASSERT_NE(memoryless, nullptr);
    m_Surfaces.push_back(memoryless);
    m_Device->UploadTexture2D(reserved, Upload(kFormatRGBA8_UNorm, 8, 8, texels));
    // The count is still two, so the third upload recorded no copy, and the id has no native
    // texture either.
    EXPECT_EQ(TransferLog::bufferToImage.size(), 2u);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(reserved), 0);
}

// Follows one buffer from creation with data through a partial write and two reads to its
// deletion, checking the device's list before and after.
TEST_F(VulkanResourceTest, ComputeBufferDataWrittenIsReadBackAndDeletedBuffersLeaveTheList)
{
    GfxBufferDesc desc;
    // 64 bytes hold the 16 values of 4 bytes each that are handed over at creation.
    desc.size = 64;
    desc.target = kGraphicsBufferStructured;
    desc.stride = 4;
    std::vector<uint32_t> initial(16);
    for (uint32_t i = 0; i < 16; ++i)
        initial[i] = i * 3;
    GfxBuffer* buffer = m_Device->CreateBuffer(desc, initial.data());
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(m_Device->GetNativeBufferPointer(buffer), 0);
    EXPECT_TRUE(Listed(buffer));
    const uint32_t written[3] = {7, 8, 9};
    // Byte offset 8 is element 2, so 6, 9 and 12 become 7, 8 and 9. Each of the three differs from
    // what it replaces, and reading the whole buffer shows that the neighbours kept their values.
    m_Device->SetComputeBufferData(buffer, written, sizeof(written), 8);
    std::vector<uint32_t> read(16, 0);
    m_Device->GetComputeBufferData(buffer, read.data(), 64, 0);
    std::vector<uint32_t> expected = initial;
    expected[2] = 7;
    expected[3] = 8;
    expected[4] = 9;
    EXPECT_EQ(read, expected);
    // Reads are held to the buffer.
    uint32_t tail[4] = {1, 1, 1, 1};
    // 16 bytes are asked for at offset 56, but just 64 - 56 = 8 remain: elements 14 and 15, which
    // hold 42 and 45.
    m_Device->GetComputeBufferData(buffer, tail, 16, 56);
    EXPECT_EQ(tail[0], expected[14]);
    EXPECT_EQ(tail[1], expected[15]);
    m_Device->DeleteBuffer(buffer);
    EXPECT_FALSE(Listed(buffer));
    // Null is accepted by both calls: deleting it does nothing the test could trip over, and its
    // native pointer is 0.
    m_Device->DeleteBuffer(nullptr);
    EXPECT_EQ(m_Device->GetNativeBufferPointer(nullptr), 0);
}
// Buffer uploads reach the frame statistics: creation with data and updates with the buffer's
// size, a finished write with the bytes written; vertex uploads by target bit 0x1, index uploads
// by 0x2, other kinds not at all.
TEST_F(VulkanResourceTest, BufferUploadsAreCountedByTargetWithTheirBytes)
{
    // Inside this test the name hides the free function Upload, which builds texture uploads.
    enum class Upload
    {
        CreateWithData,
        CreateEmpty,
        Update,
        Write,
    };
    struct Case
    {
        const char* name;
        uint32_t target;
        Upload upload;
        int64_t vertexUploads, vertexBytes, indexUploads, indexBytes;
    };
    const Case cases[] = {
        {"vertex data at creation", kGraphicsBufferVertex, Upload::CreateWithData, 1, 96, 0, 0},
        {"index data at creation", kGraphicsBufferIndex, Upload::CreateWithData, 0, 0, 1, 96},
        {"no data at creation", kGraphicsBufferVertex, Upload::CreateEmpty, 0, 0, 0, 0},
        {"vertex update", kGraphicsBufferVertex, Upload::Update, 1, 96, 0, 0},
        {"index update", kGraphicsBufferIndex, Upload::Update, 0, 0, 1, 96},
        {"vertex write of 24 bytes", kGraphicsBufferVertex, Upload::Write, 1, 24, 0, 0},
        {"index write of 24 bytes", kGraphicsBufferIndex, Upload::Write, 0, 0, 1, 24},
        {"structured data at creation", kGraphicsBufferStructured, Upload::CreateWithData, 0, 0, 0, 0},
    };
    std::vector<uint8_t> data(96, 0x5A);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxBufferDesc desc;
        desc.size = data.size();
        desc.target = int32_t(c.target);
        desc.usage = 1;
        desc.stride = 4;
        // Cleared before the buffer is made, because an upload at creation is part of what is
        // counted. The update and write cases create their buffer without data, so creation adds
        // nothing to their numbers.
        m_Device->GetFrameStats().ClearCounters();
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, c.upload == Upload::CreateWithData ? data.data() : nullptr);
        ASSERT_NE(buffer, nullptr);
        if (c.upload == Upload::Update)
            m_Device->UpdateBuffer(buffer, data.data(), data.size());
        if (c.upload == Upload::Write)
        {
            // Maps 24 of the 96 bytes. The case expects 24 afterwards, which shows that the
            // finished write is counted by its own length and not by the buffer's size.
            void* mapped = m_Device->BeginBufferWrite(buffer, 0, 24);
            ASSERT_NE(mapped, nullptr);
            std::memset(mapped, 1, 24);
            m_Device->EndBufferWrite(buffer, 24);
        }
        const GfxDeviceStats& stats = m_Device->GetFrameStats();
        EXPECT_EQ(stats.furtherCounters[kGfxStatVertexUploads], c.vertexUploads);
        EXPECT_EQ(stats.furtherCounters[kGfxStatVertexUploadBytes], c.vertexBytes);
        EXPECT_EQ(stats.furtherCounters[kGfxStatIndexUploads], c.indexUploads);
        EXPECT_EQ(stats.furtherCounters[kGfxStatIndexUploadBytes], c.indexBytes);
        m_Device->DeleteBuffer(buffer);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The images and image views made and not yet destroyed, and every destroy call, while it lives.
struct LiveImageLog
{
    // Handles are stored as 64-bit numbers because Vulkan defines these handle types as pointers
    // on some platforms and as integers on others.
    static inline std::set<uint64_t> images;
    static inline std::set<uint64_t> views;
    static inline int destroys = 0;
    static inline PFN_vkCreateImage createImage = nullptr;
    static inline PFN_vkDestroyImage destroyImage = nullptr;
    static inline PFN_vkCreateImageView createView = nullptr;
    static inline PFN_vkDestroyImageView destroyView = nullptr;

    LiveImageLog()
        : m_CreateImage(g_Vulkan.vkCreateImage,
                        [](VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a, VkImage* image) {
                            // The real call goes first, since it is what writes the handle. The
                            // handle is noted on success alone, because after a failure it names
                            // no image.
                            const VkResult result = createImage(d, i, a, image);
                            if (result == VK_SUCCESS)
                                images.insert(uint64_t(*image));
                            return result;
                        })
        , m_DestroyImage(g_Vulkan.vkDestroyImage,
                         [](VkDevice d, VkImage image, const VkAllocationCallbacks* a) {
                             // Erased before the real call, because the driver may hand out the
                             // same handle value again once the image is destroyed. Erasing a
                             // handle that was made before the log began does nothing, but the
                             // call still counts.
                             images.erase(uint64_t(image));
                             ++destroys;
                             destroyImage(d, image, a);
                         })
        , m_CreateView(g_Vulkan.vkCreateImageView,
                       [](VkDevice d, const VkImageViewCreateInfo* i, const VkAllocationCallbacks* a, VkImageView* view) {
                           const VkResult result = createView(d, i, a, view);
                           if (result == VK_SUCCESS)
                               views.insert(uint64_t(*view));
                           return result;
                       })
        , m_DestroyView(g_Vulkan.vkDestroyImageView,
                        [](VkDevice d, VkImageView view, const VkAllocationCallbacks* a) {
                            views.erase(uint64_t(view));
                            ++destroys;
                            destroyView(d, view, a);
                        })
    {
        images.clear();
        views.clear();
        destroys = 0;
        createImage = m_CreateImage.Original();
        destroyImage = m_DestroyImage.Original();
        createView = m_CreateView.Original();
        destroyView = m_DestroyView.Original();
    }
    test::VulkanEntryPointOverride<PFN_vkCreateImage> m_CreateImage;
    test::VulkanEntryPointOverride<PFN_vkDestroyImage> m_DestroyImage;
    test::VulkanEntryPointOverride<PFN_vkCreateImageView> m_CreateView;
    test::VulkanEntryPointOverride<PFN_vkDestroyImageView> m_DestroyView;
};

// Textures the engine still holds when the device goes (a quit, a device made anew) lose their
// images and views with it, once: the ids leave the map, and a later delete of them on the next
// device frees nothing again.
TEST_F(VulkanResourceTest, TexturesLeftWhenTheDeviceGoesAreReleasedOnceWithIt)
{
    // Starts after SetUp has made the device, so the sets hold just what is created from here on.
    LiveImageLog log;
    const std::vector<uint8_t> texels(8 * 8 * 4, 90);
    // Created directly and not through NewTexture, so that teardown doesn't know these ids and
    // they are still held when the device is deleted.
    const TextureID first = m_Device->CreateTextureID();
    const TextureID second = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(first, Upload(kFormatRGBA8_UNorm, 8, 8, texels));
    m_Device->UploadTexture2D(second, Upload(kFormatRGBA8_UNorm, 4, 4, texels));
    // One of them drawn from once it was copied into a target, so that it has views in use.
    TextureID targetTexture = 0;
    RenderSurfaceHandle target = Color(8, 8, 0, kSurfaceFlagsNone, 1, &targetTexture);
    ASSERT_NE(target, nullptr);
    m_Device->CopyTexture(first, targetTexture);
    m_Device->FinishRendering();
    ASSERT_NE(m_Device->GetNativeTexturePointer(first), 0);
    ASSERT_NE(m_Device->GetNativeTexturePointer(second), 0);
    // At least the two textures and the target, which shows that the hooks really saw the images
    // before the sets are expected to be empty.
    ASSERT_GE(LiveImageLog::images.size(), 3u);

    // The target and its id are released here, so the two textures are what is left for the device
    // to clean up. Both lists are cleared because the objects would mean nothing to the next
    // device.
    m_Device->DestroyRenderSurface(target);
    m_Surfaces.clear();
    m_Device->DeleteTexture(targetTexture);
    m_Textures.clear();
    MORIX_DELETE(static_cast<GfxDevice*>(m_Device), kMemGfxDevice);
    // Null until the next device exists, so that TearDown returns early if an assertion ends the
    // test in between.
    m_Device = nullptr;
    EXPECT_TRUE(LiveImageLog::images.empty()) << LiveImageLog::images.size() << " images outlive the device";
    EXPECT_TRUE(LiveImageLog::views.empty()) << LiveImageLog::views.size() << " image views outlive the device";
    // The id map belongs to the fixture and is still there without a device. Both lookups below go
    // through it, hence the fatal check.
    ASSERT_NE(GetTextureIdMap(), nullptr);
    EXPECT_EQ(GetTextureIdMap()->Find(first), nullptr);
    EXPECT_EQ(GetTextureIdMap()->Find(second), nullptr);

    // The engine's textures are deleted later, on the next device.
    m_Device = static_cast<VulkanGfxDevice*>(CreateGfxDevice(GfxDeviceRenderer::Vulkan));
    ASSERT_NE(m_Device, nullptr);
    // The old device's own clean-up was counted too, so the count restarts here to cover the late
    // deletes alone.
    LiveImageLog::destroys = 0;
    m_Device->DeleteTexture(first);
    m_Device->DeleteTexture(second);
    EXPECT_EQ(m_Device->GetNativeTexturePointer(first), 0);
    // Destruction that the device puts off until its work is done would happen here, before the
    // count is read.
    m_Device->FinishRendering();
    EXPECT_EQ(LiveImageLog::destroys, 0) << "nothing of the old device's is destroyed again";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
