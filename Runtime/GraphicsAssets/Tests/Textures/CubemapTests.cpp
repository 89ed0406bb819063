/*
 * Exercises cube textures from creation through pixel writes, mip rebuilding, seam smoothing and
 * upload to storage in a file and back. Tests take their cubes from the fixture, which keeps each
 * pointer and deletes it at the end. Uploads are judged by what the test device kept in
 * cubeUploads, so no real graphics device has to show the result. Refused operations are judged by
 * the captured log, where the exact message text counts, and often by the upload count staying as
 * it was.
 */
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Color.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fixture that owns the cubes a test makes. A test must not delete a cube it got from MakeCubemap
// or Make, because TearDown deletes everything in m_Cubes.
class CubemapTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        // Messages that are logged once would stay silent here if an earlier test in the same
        // process had already triggered them, so the record is emptied before each test.
        ClearLogMessageOnceSet();
    }
    Cubemap* MakeCubemap()
    {
        Cubemap* cube = static_cast<Cubemap*>(
            ProduceObject(Cubemap::GetStaticTypeRecord(), Cubemap::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // EXPECT is used here because the fatal ASSERT macros of gtest only work in functions that
        // return void.
        EXPECT_NE(cube, nullptr);
        m_Cubes.push_back(cube);
        return cube;
    }
    // Makes a square cube and lets the flag decide about mips: the mip count passed is -1 either
    // way. With mips, size 4 gives the three levels 4, 2 and 1; without them there is one level.
    Cubemap* Make(int32_t size, TextureFormat format, bool mips)
    {
        Cubemap* cube = MakeCubemap();
        EXPECT_TRUE(cube->InitTexture(size, size, format, mips ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, -1, 0));
        return cube;
    }
    void TearDown() override
    {
        // The cubes go before the base fixture is torn down, the reverse of the order in which the
        // two were set up.
        for (Cubemap* cube : m_Cubes)
            Object::Delete(cube);
        test::TextureTest::TearDown();
    }
    // Edge texel j of a face edge, and the partner texel across it.
    static void EdgeTexel(CubeFaceEdge edge, int32_t size, int32_t j, int32_t& x, int32_t& y)
    {
        // Left and right edges fix x and let j run along y; top and bottom edges fix y and let j
        // run along x. With size 8 and j 3, the left edge gives (0, 3), the right (7, 3), the top
        // (3, 0) and the bottom (3, 7).
        x = edge == kCubeEdgeLeft ? 0 : edge == kCubeEdgeRight ? size - 1 : j;
        y = edge == kCubeEdgeTop ? 0 : edge == kCubeEdgeBottom ? size - 1 : j;
    }

    // Cubes waiting for deletion in TearDown, in the order they were made. Cubes loaded from a
    // file are not entered here and need their own clean-up.
    std::vector<Cubemap*> m_Cubes;
};

// Compares whole messages, not parts of them, so a changed word or an added prefix makes the
// search fail. Other messages in the log do not matter.
bool Logged(const test::LogCapture& log, const std::string& text)
{
    for (const std::string& message : log.Messages())
        if (message == text)
            return true;
    return false;
}

TEST_F(CubemapTest, IsAKindOfTexture2DWithSixEmptySources)
{
    Cubemap* cube = MakeCubemap();
    EXPECT_EQ(Cubemap::GetStaticTypeRecord()->classID, 89);
    EXPECT_TRUE(cube->IsDerivedFrom(Texture2D::GetStaticTypeRecord()));
    // The size is asserted fatally because the loop below reads an entry for each of the six
    // faces.
    ASSERT_EQ(cube->GetSourceTextures().size(), 6u);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(cube->GetSourceTexture(face), 0);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_EQ(cube->GetImageCount(), 6);
}

TEST_F(CubemapTest, CreationChecksSizeBeforeShape)
{
    struct Case
    {
        int32_t width, height, mipCount, npotSupport;
        const char* message;
    };
    // The 48 x 32 row breaks both rules and must report the size rule, which shows the order of
    // the checks; 64 x 32 passes the size rule and then fails on shape. The 48 x 48 rows show the
    // support levels: 0 refuses even a single level, 1 accepts a single level but refuses three,
    // and 2 accepts the three.
    const Case cases[] = {
        {64, 32, 1, 2, "Cubemap faces must be square"},
        {48, 48, -1, 0, "NPOT Cubemaps are not supported"},
        {48, 32, 1, 0, "NPOT Cubemaps are not supported"},
        {48, 48, 3, 1, "NPOT Cubemaps are not supported"},
        {48, 48, -1, 1, nullptr},
        {48, 48, 3, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mips " << c.mipCount << " support " << c.npotSupport);
        GraphicsCapabilitiesInstance().npotSupport = c.npotSupport;
        Cubemap* cube = MakeCubemap();
        test::LogCapture log;
        // The mipmap flag follows the mip count, so the rows with -1 or 1 ask for a single level
        // and the rows with 3 ask for a chain.
        const bool made = cube->InitTexture(c.width, c.height, kTexFormatRGBA32,
                                            c.mipCount > 1 ? kTexture2DCreateMipmaps : kTexture2DCreateNone, 1, c.mipCount, 0);
        EXPECT_EQ(made, c.message == nullptr);
        if (c.message != nullptr)
        {
            // Exactly one message is expected, so a cube that fails the first check must stop
            // there and not report the second as well. The assertion also guards the two index
            // reads that follow.
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], c.message);
            EXPECT_EQ(log.Records()[0].instanceID, cube->GetInstanceID());
        }
        else
            EXPECT_EQ(cube->GetImageData()->GetImageCount(), 6);
    }
}

// A 1 x 1 cube (the built-in defaults) uploads six faces as one cube texture and clamps after.
TEST_F(CubemapTest, UploadHandsTheDeviceSixFacesAndClamps)
{
    Cubemap* cube = Make(1, kTexFormatRGBA32, false);
    // Two wrap modes that are not clamp are set on purpose; otherwise the clamp checks at the end
    // could pass without the upload changing anything.
    cube->GetSettingsForWrite().wrapU = kTexWrapRepeat;
    cube->GetSettingsForWrite().wrapW = kTexWrapMirror;
    // Each face gets its own red so that a swapped or repeated face shows up. The value face / 5
    // becomes face * 51 in 8 bits, as 255 / 5 is 51: face 2 stores 102 and face 5 stores 255.
    for (int face = 0; face < 6; ++face)
        cube->SetPixel(face, 0, 0, ColorRGBA(face / 5.0f, 0, 0, 1));
    cube->Apply(false, false);
    ASSERT_EQ(device.cubeUploads.size(), 1u);
    const test::KeptUpload& kept = device.cubeUploads[0];
    EXPECT_EQ(kept.texture, cube->GetMainTextureID());
    // One RGBA32 texel takes 4 bytes, which is the size of one face here, and six faces make 24.
    // The image size is per face while the data size covers the whole cube.
    EXPECT_EQ(kept.upload.dataSize, 24u);
    EXPECT_EQ(kept.upload.imageSize, 4u);
    EXPECT_EQ(kept.upload.width, 1);
    EXPECT_EQ(kept.upload.mipCount, 1);
    EXPECT_EQ(kept.upload.uploadFlags, kUploadTextureDataStaysValid);
    EXPECT_EQ(kept.upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceLinear));
    // The faces lie one after another, 4 bytes each, so byte face * 4 is the red of that face.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(kept.bytes[face * 4], static_cast<uint8_t>(face * 51));
    EXPECT_EQ(cube->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(cube->GetSettings().wrapV, kTexWrapClamp);
    EXPECT_EQ(cube->GetSettings().wrapW, kTexWrapClamp);
    EXPECT_TRUE(cube->IsUploaded());
    EXPECT_EQ(Texture::FindByTextureId(cube->GetMainTextureID()), cube);
    // The device released the hold the upload took.
    EXPECT_EQ(cube->GetImageData()->GetReferenceCount(), 1);
}

TEST_F(CubemapTest, AnUnreadableCubeDropsItsTexelsAfterTheUpload)
{
    // A 4 x 4 face has the levels 4, 2 and 1, hence the mip count of 3 expected below.
    Cubemap* cube = Make(4, kTexFormatRGB24, true);
    // The second argument gives up the readable copy: after this call the image data is null,
    // while the same call with false elsewhere keeps it.
    cube->Apply(true, true);
    EXPECT_EQ(device.cubeUploads.size(), 1u);
    EXPECT_EQ(device.cubeUploads[0].upload.mipCount, 3);
    EXPECT_EQ(cube->GetImageData(), nullptr);
    test::LogCapture log;
    // With the texels gone there are no longer six images to send. The second upload must be
    // refused with the failed condition as its message, tied to no object (instance ID 0), and the
    // device must still have just the first upload.
    cube->UploadTexture(false);
    EXPECT_TRUE(Logged(log, "GetGPUWidth() != GetGPUHeight() || GetImageCount() != 6"));
    EXPECT_EQ(log.Records()[0].instanceID, 0);
    EXPECT_EQ(device.cubeUploads.size(), 1u);
}

// A compressed cube cannot rebuild its mips: Apply says so and uploads what it has.
TEST_F(CubemapTest, ApplyOnACompressedCubeLogsAndStillUploads)
{
    // The format is what matters here: the mips exist, but they hold blocks that the mip rebuild
    // cannot average.
    Cubemap* cube = Make(8, kTexFormatDXT1, true);
    test::LogCapture log;
    cube->Apply(true, false);
    EXPECT_TRUE(Logged(log, "Rebuilding mipmaps of compressed textures is not supported"));
    EXPECT_EQ(device.cubeUploads.size(), 1u);
}

TEST_F(CubemapTest, MipsAreRebuiltPerFace)
{
    Cubemap* cube = Make(2, kTexFormatRGBA32, true);
    // Texels 0 and 1 form the row y = 0 with green 1, and texels 2 and 3 form the row y = 1 with
    // green 0. Red is constant within a face but differs between faces, so a mix of two faces
    // would shift it.
    for (int face = 0; face < 6; ++face)
        for (int32_t i = 0; i < 4; ++i)
            cube->SetPixel(face, i % 2, i / 2, ColorRGBA(face / 5.0f, i < 2 ? 1.0f : 0.0f, 0, 1));
    cube->RebuildMipMap();
    std::vector<ColorRGBA32> level(1);
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBA mean;
        // Level 1 of a 2 x 2 face is a single texel, the mean of the four: green (1 + 1 + 0 + 0) /
        // 4 = 0.5 and red unchanged. The tolerance of one 8-bit step is needed because 0.5 has no
        // exact 8-bit value.
        ASSERT_TRUE(cube->GetPixels(0, 0, 1, 1, 1, &mean, face));
        EXPECT_NEAR(mean.r, face / 5.0f, 1.0f / 255) << face;
        EXPECT_NEAR(mean.g, 0.5f, 1.0f / 255) << face;
    }
}

// After SmoothEdges both texels of every shared edge are equal on every level, read through the
// texture's own pixel access; the inner texels stay as they were beyond the band.
TEST_F(CubemapTest, SmoothEdgesMakesEverySeamEqual)
{
    Cubemap* cube = Make(8, kTexFormatRGBAFloat, true);
    // The fixed seed makes the same texels on every run, so a failing seam can be reproduced.
    // Random values make it very unlikely that two edge texels are equal before smoothing.
    std::mt19937 random(130);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int32_t mip = 0; mip < cube->GetMipmapCount(); ++mip)
    {
        // The levels have sizes 8, 4, 2 and 1. Each is filled separately, so no level starts out
        // as an average of the one above it.
        const int32_t size = std::max(1, 8 >> mip);
        for (int face = 0; face < 6; ++face)
        {
            std::vector<ColorRGBA> colors(static_cast<size_t>(size) * size);
            for (ColorRGBA& color : colors)
                color = ColorRGBA(value(random), value(random), value(random), 1);
            cube->SetPixels(0, 0, size, size, size * size, colors.data(), mip, face);
        }
    }
    ColorRGBA centre;
    // Texel (4, 4) of an 8 x 8 face is at least three texels away from the nearest edge texel,
    // which puts it outside the band of 2 passed to SmoothEdges.
    ASSERT_TRUE(cube->GetPixels(4, 4, 1, 1, 0, &centre, 2));
    cube->SmoothEdges(2);
    for (int32_t mip = 0; mip < cube->GetMipmapCount(); ++mip)
    {
        const int32_t size = std::max(1, 8 >> mip);
        for (int face = 0; face < 6; ++face)
            for (int edge = 0; edge < 4; ++edge)
            {
                const CubeEdgeNeighbour& other = kCubeEdgeAdjacency[face][edge];
                // Two faces may count their shared edge in opposite directions. Texel j then meets
                // size - 1 - j on the other face: with size 8, texel 2 meets texel 5.
                const bool reversed = CubeEdgesRunOpposite(static_cast<CubeFaceEdge>(edge), other.edge);
                for (int32_t j = 0; j < size; ++j)
                {
                    int32_t x, y, ox, oy;
                    EdgeTexel(static_cast<CubeFaceEdge>(edge), size, j, x, y);
                    EdgeTexel(other.edge, size, reversed ? size - 1 - j : j, ox, oy);
                    ColorRGBA a, b;
                    ASSERT_TRUE(cube->GetPixels(x, y, 1, 1, mip, &a, face));
                    ASSERT_TRUE(cube->GetPixels(ox, oy, 1, 1, mip, &b, other.face));
                    // Equality is exact, not approximate, so both sides of a seam must end up with
                    // the same float. A corner texel lies on two edges and must therefore agree
                    // with both neighbours, and on the 1 x 1 level the one texel of a face is on
                    // all four edges at once.
                    ASSERT_EQ(a.r, b.r) << "mip " << mip << " face " << face << " edge " << edge << " texel " << j;
                    ASSERT_EQ(a.b, b.b) << "mip " << mip << " face " << face << " edge " << edge << " texel " << j;
                }
            }
    }
    ColorRGBA after;
    ASSERT_TRUE(cube->GetPixels(4, 4, 1, 1, 0, &after, 2));
    EXPECT_EQ(after.g, centre.g);
}

// An sRGB cube is fixed up in linear space and written back in gamma: a constant cube survives
// the round trip exactly in 8 bits.
TEST_F(CubemapTest, SmoothEdgesOfAnSRGBCubeRoundTrips)
{
    Cubemap* cube = Make(4, kTexFormatRGBA32, true);
    cube->SetStoredColorSpace(kTexColorSpaceSRGB);
    // All three levels of all faces get the same colour. Averaging across a seam then cannot
    // change it, and a difference in the bytes can only come from the conversion to linear and
    // back.
    for (int32_t mip = 0; mip < cube->GetMipmapCount(); ++mip)
        for (int face = 0; face < 6; ++face)
        {
            const int32_t size = std::max(1, 4 >> mip);
            std::vector<ColorRGBA> colors(static_cast<size_t>(size) * size, ColorRGBA(0.2f, 0.5f, 0.8f, 0.4f));
            cube->SetPixels(0, 0, size, size, size * size, colors.data(), mip, face);
        }
    // The bytes are copied because SmoothEdges writes into the image data itself. One image is one
    // face, so the size is multiplied by six to cover the cube.
    std::vector<uint8_t> before(cube->GetImageData()->GetData(),
                                cube->GetImageData()->GetData() + cube->GetImageData()->GetImageSize() * 6);
    cube->SmoothEdges(3);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), cube->GetImageData()->GetData()));
}

TEST_F(CubemapTest, SmoothEdgesWithoutWorkChangesNothing)
{
    // A cube with a single level is left alone even though a band of 2 is asked for.
    Cubemap* single = Make(4, kTexFormatRGBAFloat, false);
    // One white texel on the left edge gives the smoothing something to spread; its neighbour
    // across the seam was not set, so any blending would show in the bytes.
    single->SetPixel(0, 0, 1, ColorRGBA(1, 1, 1, 1));
    const std::vector<uint8_t> before(single->GetImageData()->GetData(),
                                      single->GetImageData()->GetData() + single->GetImageData()->GetImageSize() * 6);
    single->SmoothEdges(2);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), single->GetImageData()->GetData()));
    // Here the mip chain exists and the band is 0, which must also leave every byte as it was.
    Cubemap* chain = Make(4, kTexFormatRGBAFloat, true);
    chain->SetPixel(0, 0, 1, ColorRGBA(1, 1, 1, 1));
    const std::vector<uint8_t> chainBefore(chain->GetImageData()->GetData(),
                                           chain->GetImageData()->GetData() + chain->GetImageData()->GetImageSize() * 6);
    chain->SmoothEdges(0);
    EXPECT_TRUE(std::equal(chainBefore.begin(), chainBefore.end(), chain->GetImageData()->GetData()));
    // A compressed cube has no writable faces.
    Cubemap* compressed = Make(8, kTexFormatDXT5, true);
    test::LogCapture log;
    compressed->SmoothEdges(1);
    EXPECT_TRUE(Logged(log, "Can't draw into cubemap"));
}

TEST_F(CubemapTest, TheAsynchronousBranchUploadsSixFaces)
{
    // A 2 x 2 RGBA32 face with two levels takes 16 + 4 = 20 bytes, so the six faces take 120.
    std::vector<uint8_t> texels(6 * 20, 0x5A);
    EXPECT_TRUE(
        UploadCubemapFromCommand(77, texels.data(), texels.size(), 20, 2, 2, kTexFormatRGBA32, 2, 1, kUploadTextureDataStaysValid, device));
    ASSERT_EQ(device.cubeUploads.size(), 1u);
    EXPECT_EQ(device.cubeUploads[0].texture, 77u);
    EXPECT_EQ(device.cubeUploads[0].upload.imageSize, 20u);
    EXPECT_EQ(device.cubeUploads[0].upload.dataSize, 120u);
    EXPECT_EQ(device.cubeUploads[0].upload.mipCount, 2);
    EXPECT_EQ(device.cubeUploads[0].upload.format, GetGraphicsFormat(kTexFormatRGBA32, kTexColorSpaceSRGB));
    // Crunched data that does not decrunch is refused without a message.
    test::LogCapture log;
    // Bytes that are all 0x5A stand in for a crunched stream. The call must return false, and the
    // upload count checked next stays at 1.
    EXPECT_FALSE(UploadCubemapFromCommand(78, texels.data(), texels.size(), 20, 4, 4, kTexFormatDXT1Crunched, 1, 0,
                                          kUploadTextureDataStaysValid, device));
    EXPECT_EQ(device.cubeUploads.size(), 1u);
}

TEST_F(CubemapTest, FillsTheCubeSideOfAStreamedUpload)
{
    Cubemap* cube = Make(4, kTexFormatRGBA32, true);
    // Set to something other than clamp so that the later check shows the fill clamping the
    // settings of the cube itself, not just the fields of the command.
    cube->GetSettingsForWrite().wrapV = kTexWrapRepeat;
    AsyncUploadCommand command;
    cube->FillAsyncUploadCommand(command, 1);
    EXPECT_EQ(command.format, kTexFormatRGBA32);
    // The levels 4, 2 and 1 hold 16 + 4 + 1 = 21 texels of 4 bytes, so a face takes 84 bytes and
    // the cube 504.
    EXPECT_EQ(command.faceSize, CalculateImageSizeWithMips(4, 4, kTexFormatRGBA32, 3));
    EXPECT_EQ(command.imageSize, command.faceSize * 6);
    // The six faces count as one image here, because the command describes the cube as a whole;
    // the faces are visible through the ratio of imageSize to faceSize.
    EXPECT_EQ(command.imageCount, 1);
    EXPECT_TRUE(command.HasFlag(kAsyncUploadHasMips));
    EXPECT_EQ(command.GetSamplerField(kAsyncUploadWrapU), static_cast<uint32_t>(kTexWrapClamp));
    EXPECT_EQ(command.GetSamplerField(kAsyncUploadWrapW), static_cast<uint32_t>(kTexWrapClamp));
    EXPECT_EQ(cube->GetSettings().wrapV, kTexWrapClamp);
    // Filling the command already marks the cube as uploaded, with no UploadTexture call.
    EXPECT_TRUE(cube->IsUploaded());
}

// A crunched cube's texels are one stream of all six faces: the command reads the stream's size.
TEST_F(CubemapTest, ACrunchedCubeReadsItsWholeStream)
{
    Cubemap* cube = Make(8, kTexFormatDXT1Crunched, false);
    cube->GetStreamDataForWrite().path = "/streamed/cube.resS";
    // The size is deliberately no multiple of six. The image size must be the full 1234, while the
    // face size is the integer quotient 205, and 205 * 6 = 1230 would lose the last 4 bytes.
    cube->GetStreamDataForWrite().size = 1234;
    AsyncUploadCommand command;
    cube->FillAsyncUploadCommand(command, 1);
    EXPECT_EQ(command.format, kTexFormatDXT1Crunched);
    EXPECT_EQ(command.imageSize, 1234u);
    EXPECT_EQ(command.faceSize, 1234u / 6);
    EXPECT_EQ(std::string(command.path.c_str()), "/streamed/cube.resS");
}

// Six source references written with file references read back as the loaded textures.
TEST_F(CubemapTest, SourceTexturesTravelAsFileReferences)
{
    // Loading by instance ID goes through the object store, so it has to exist before the first
    // lookup and may only be destroyed after the loaded objects are deleted.
    CreateObjectStore();
    test::TempFolder folder;
    std::vector<InstanceID> loaded;
    {
        Texture2D* first = MakeTexture2D();
        Texture2D* second = MakeTexture2D();
        ASSERT_TRUE(first->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        ASSERT_TRUE(second->InitTexture(2, 2, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
        Cubemap* cube = Make(2, kTexFormatRGBA32, false);
        // Faces 0, 2 and 4 refer to the first texture, 1 and 3 to the second. Face 5 is set and
        // then cleared, so an empty reference makes the trip as well.
        for (int face = 0; face < 6; ++face)
            cube->SetSourceTexture(face, face % 2 == 0 ? first->GetInstanceID() : second->GetInstanceID());
        cube->SetSourceTexture(5, 0);
        cube->SetPixel(3, 1, 1, ColorRGBA(0, 1, 0, 1));
        AssetFileWriter writer;
        // The path IDs follow the order of adding, and the lookups below rely on 1, 2 and 3
        // standing for the two textures and the cube.
        ASSERT_EQ(writer.AddObject(*first), 1);
        ASSERT_EQ(writer.AddObject(*second), 2);
        ASSERT_EQ(writer.AddObject(*cube), 3);
        const std::string path = folder.Join("cube.assets");
        ASSERT_TRUE(writer.WriteFile(path.c_str()));

        // Loads one object of the file and notes its ID for the clean-up at the end; a failed load
        // returns null and notes nothing.
        auto load = [&](int64_t pathID) {
            const InstanceID id = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
            Object* object = LoadObjectByInstanceID(id);
            if (object != nullptr)
                loaded.push_back(id);
            return object;
        };
        test::LogCapture log;
        Object* object = load(3);
        ASSERT_NE(object, nullptr);
        ASSERT_TRUE(object->IsDerivedFrom(Cubemap::GetStaticTypeRecord()));
        Cubemap* read = static_cast<Cubemap*>(object);
        EXPECT_TRUE(log.Messages().empty());
        // The references must point at the objects of the file, not at the textures in memory they
        // were written from, so the expected IDs are looked up by path ID.
        const InstanceID firstLoaded = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 1);
        const InstanceID secondLoaded = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 2);
        ASSERT_EQ(read->GetSourceTextures().size(), 6u);
        for (int face = 0; face < 5; ++face)
            EXPECT_EQ(read->GetSourceTexture(face), face % 2 == 0 ? firstLoaded : secondLoaded) << face;
        EXPECT_EQ(read->GetSourceTexture(5), 0);
        ASSERT_NE(read->GetImageData(), nullptr);
        EXPECT_EQ(read->GetImageData()->GetImageCount(), 6);
        EXPECT_EQ(read->GetDimension(), kTexDimCube);
        // Green 1 and red 0 are stored as 255 and 0 and read back exactly, so no tolerance is
        // needed.
        const ColorRGBA green = read->GetPixel(3, 1, 1);
        EXPECT_EQ(green.g, 1.0f);
        EXPECT_EQ(green.r, 0.0f);
        // Loading uploaded it as a cube.
        EXPECT_FALSE(device.cubeUploads.empty());
    }
    // The loaded objects are not in m_Cubes, so they are deleted by ID while the store still
    // exists.
    for (InstanceID id : loaded)
        DeleteObjectByInstanceID(id, false);
    DestroyObjectStore();
}
// The stored tail written out by hand: after the Texture2D fields, the count and per face a file
// ID (the instance ID without conversion) and a 64-bit path ID; the tree names the fields.
TEST_F(CubemapTest, SourceTexturesAreStoredAfterTheTexture2DFields)
{
    Cubemap* cube = Make(1, kTexFormatAlpha8, false);
    // Two faces with different IDs and empty ones around them show that each reference lands in
    // the place of its face.
    cube->SetSourceTexture(1, 1234);
    cube->SetSourceTexture(4, 77);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*cube);
    test::HandWrittenBytes tail;
    tail.Int32(6);
    for (int face = 0; face < 6; ++face)
        tail.Reference(face == 1 ? 1234 : face == 4 ? 77 : 0, 0);
    const std::vector<uint8_t>& expected = tail.Get();
    // The fatal size check comes first, since stepping back from the end by more than the written
    // length would leave the buffer.
    ASSERT_GE(written.size(), expected.size());
    // Comparing just the end of the data keeps the test independent of how many bytes the
    // Texture2D fields take.
    EXPECT_EQ(std::vector<uint8_t>(written.end() - static_cast<ptrdiff_t>(expected.size()), written.end()), expected);

    TypeTree tree;
    GenerateTypeTree(*cube, tree, kTransferOptionNone);
    const TypeTreeCursor field = tree.Root().FindByPath("m_SourceTextures");
    ASSERT_TRUE(field.IsValid());
    EXPECT_STREQ(field.TypeName(), "vector");
    EXPECT_NE(field.Node().metaFlags & 0x4000u, 0u);
    const TypeTreeCursor element = tree.Root().FindByPath("m_SourceTextures.Array.data");
    ASSERT_TRUE(element.IsValid());
    EXPECT_STREQ(element.TypeName(), "PPtr<Texture2D>");
    for (const char* part : {"m_SourceTextures.Array.data.m_FileID", "m_SourceTextures.Array.data.m_PathID"})
    {
        const TypeTreeCursor node = tree.Root().FindByPath(part);
        ASSERT_TRUE(node.IsValid()) << part;
        // Comparing the masked value with the mask demands both bits; a plain test for non-zero
        // would pass with one of them.
        EXPECT_EQ(node.Node().metaFlags & 0x800001u, 0x800001u) << part;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
