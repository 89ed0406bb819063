/*
 * Checks how a sprite's quad mesh travels from generation through UV calculation to GPU buffers,
 * and how older stored render data is read into the current form. Most tests build a sprite
 * through the fixture, change its render data and then look at the dirty flags, the mesh bytes or
 * the log of a host-memory buffer device. Expected geometry comes from a separate Python model,
 * and expected old bytes from a separate Python writer. Mesh records and buffer holders are
 * reference counted, so the later tests also check who owns what after copies, uploads and job
 * work.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteRenderData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HostBufferSpyDevice;

// The time limit ends a hung script, so a stuck model makes a test fail instead of blocking the
// run.
const std::string kMeshReference = std::string("timeout 120 /usr/bin/python3 ") + MORIX_SPRITE_MESH_REFERENCE;
const std::string kAssetWriter = std::string("timeout 60 /usr/bin/python3 ") + MORIX_SPRITE_ASSET_WRITER;

class SpriteRenderDataTest : public test::SpriteTest
{
protected:
    // A quad sprite of a 64 x 32 texture whose render data is prepared and uploaded (both flags clear).
    Sprite* MakePreparedSprite()
    {
        Texture2D* texture = MakeTexture(64, 32);
        // 64 x 32 pixels at 32 pixels per unit make a quad of 2 x 1 units. With the pivot in the
        // middle its x runs from -1 to 1, a value the sharing test relies on.
        Sprite* sprite = MakeQuadSprite(texture, Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.5f, 0.5f), 32.0f);
        EXPECT_TRUE(sprite->PrepareRenderData(true));
        EXPECT_FALSE(sprite->GetRenderData().IsUVDirty());
        EXPECT_FALSE(sprite->GetRenderData().IsUploadDirty());
        return sprite;
    }
};

TEST_F(SpriteRenderDataTest, ADefaultRenderDataHasThePartsDefaultsAndBothFlagsSet)
{
    SpriteRenderData data;
    EXPECT_EQ(data.atlasRectOffset, Vector2f(-1.0f, -1.0f));
    EXPECT_EQ(data.uvTransform, Vector4f(1.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(data.downscaleMultiplier, 1.0f);
    EXPECT_EQ(data.settingsRaw, 0u);
    EXPECT_TRUE(data.IsUVDirty());
    EXPECT_TRUE(data.IsUploadDirty());
    // The mesh record and the buffer holder exist from construction on, even with no geometry in
    // them. The assertions stop the test here, because the lines below dereference both.
    ASSERT_NE(data.GetMeshData(), nullptr);
    ASSERT_NE(data.GetMeshBuffers(), nullptr);
    EXPECT_EQ(data.GetMeshData()->label, kMemSprites);
    EXPECT_EQ(data.GetMeshBuffers()->GetLabel(), kMemSprites);
    EXPECT_FALSE(data.IsReady());
}

// Each event from a state where both flags are clear, and from one where both are set.
TEST_F(SpriteRenderDataTest, TheTwoFlagsFollowTheEventTable)
{
    // One row gives an event and the flags it must leave behind for both starting states. A flag
    // that reads the same as its start was left alone, or was set to the value it already had;
    // comparing the two columns tells these apart.
    struct Row
    {
        const char* event;
        std::function<void(Sprite&, SpriteRenderData&)> run;
        // Expected UV dirty and upload dirty after the event, from clear flags and from set flags.
        bool uvFromClear, uploadFromClear, uvFromSet, uploadFromSet;
    };
    const Vector2f pixels[3] = {{0.0f, 0.0f}, {64.0f, 0.0f}, {0.0f, 32.0f}};
    const uint16_t indices[3] = {0, 1, 2};
    // Changing geometry dirties both flags, while SetIndices leaves a clear UV flag clear because
    // indices do not affect texture coordinates. CopyMeshFrom and a forced UpdateUVs end with UVs
    // clean and an upload pending from either start. An unforced UpdateUVs on clean data does no
    // work, so it does not ask for an upload.
    const Row rows[] = {
        {"GenerateQuadMesh", [](Sprite& s, SpriteRenderData& d) { d.GenerateQuadMesh(s.GetRect(), s.GetOffset(), 32.0f); }, true, true, true, true},
        {"SetVertices", [&](Sprite& s, SpriteRenderData& d) { d.SetVertices(pixels, 3, s); }, true, true, true, true},
        {"ResetBuffers", [](Sprite&, SpriteRenderData& d) { d.ResetBuffers(); }, true, true, true, true},
        {"SetIndices", [&](Sprite&, SpriteRenderData& d) { d.SetIndices(indices, 3); }, false, true, true, true},
        {"CopyMeshFrom", [](Sprite&, SpriteRenderData& d) { SpriteRenderData other; d.CopyMeshFrom(other); }, false, true, false, true},
        {"UpdateUVs", [](Sprite& s, SpriteRenderData& d) { d.UpdateUVs(false, s.GetPivot(), s.GetRect()); }, false, false, false, true},
        {"UpdateUVs forced", [](Sprite& s, SpriteRenderData& d) { d.UpdateUVs(true, s.GetPivot(), s.GetRect()); }, false, true, false, true},
        {"UploadMesh", [](Sprite&, SpriteRenderData& d) { d.UploadMesh(); }, false, false, true, false},
        {"SetRenderDataDirty", [](Sprite& s, SpriteRenderData&) { s.SetRenderDataDirty(); }, true, true, true, true},
    };
    for (const Row& row : rows)
    {
        for (bool fromSet : {false, true})
        {
            // A new sprite for each pass keeps the flags and mesh left by one event from leaking
            // into the next.
            Sprite* sprite = MakePreparedSprite();
            SpriteRenderData& data = sprite->GetRenderData();
            if (fromSet)
                data.SetBothDirty();
            row.run(*sprite, data);
            EXPECT_EQ(data.IsUVDirty(), fromSet ? row.uvFromSet : row.uvFromClear) << row.event << (fromSet ? " from set" : " from clear");
            EXPECT_EQ(data.IsUploadDirty(), fromSet ? row.uploadFromSet : row.uploadFromClear) << row.event << (fromSet ? " from set" : " from clear");
        }
    }
}

TEST_F(SpriteRenderDataTest, UpdateUVsWithoutAUsableTextureChangesNothing)
{
    struct Row
    {
        const char* what;
        int32_t width, height;
        bool reference;
    };
    // The three ways a texture can be unusable: nothing is referenced, the texture has a size of 0
    // x 0, or the reference outlives its texture.
    const Row rows[] = {{"no reference", 0, 0, false}, {"a texture without a size", 0, 0, true}, {"a destroyed texture", 16, 16, true}};
    for (const Row& row : rows)
    {
        Sprite* sprite = MakeSprite();
        sprite->SetRectAndPivot(Rectf(0.0f, 0.0f, 16.0f, 16.0f), Vector2f(0.5f, 0.5f));
        SpriteRenderData& data = sprite->GetRenderData();
        data.GenerateQuadMesh(sprite->GetRect(), sprite->GetOffset(), 100.0f);
        if (row.reference)
        {
            Texture2D* texture = MakeTexture(row.width, row.height);
            data.texture = PPtr<Texture2D>(texture);
            // The width picks the row's case: the 16 x 16 texture is destroyed after it was
            // assigned, so the reference stays set but leads nowhere. The 0 x 0 texture stays
            // alive.
            if (row.width > 0)
                Destroy(texture);
        }
        const MeshSharedData* before = data.GetMeshData();
        // The bytes are copied because a write in place would also change what the pointer sees,
        // and the comparison below would then pass wrongly.
        std::vector<uint8_t> bytes(before->vertexData.GetDataPtr(), before->vertexData.GetDataPtr() + before->vertexData.GetDataSize());
        EXPECT_FALSE(sprite->PrepareRenderData(true)) << row.what;
        // Called directly as well, since PrepareRenderData may give up before it gets to the UVs.
        // Even the forced call must leave both flags set, so that the work is still pending once a
        // texture is there.
        data.UpdateUVs(true, sprite->GetPivot(), sprite->GetRect());
        EXPECT_TRUE(data.IsUVDirty()) << row.what;
        EXPECT_TRUE(data.IsUploadDirty()) << row.what;
        EXPECT_EQ(std::vector<uint8_t>(data.GetMeshData()->vertexData.GetDataPtr(),
                                       data.GetMeshData()->vertexData.GetDataPtr() + data.GetMeshData()->vertexData.GetDataSize()),
                  bytes)
            << row.what;
        // Without a usable texture the UV getters fall back to the full 0 to 1 range instead of
        // dividing by a missing size.
        EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0.0f, 0.0f, 1.0f, 1.0f)) << row.what;
        EXPECT_EQ(sprite->GetInnerUV(), Vector4f(0.0f, 0.0f, 1.0f, 1.0f)) << row.what;
    }
}

// Within one unit in the last place, as float32 bit patterns.
bool WithinOneUlp(float a, float b)
{
    // Needed for zeros: 0.0 and -0.0 are equal, but their bit patterns lie far apart and differ in
    // sign.
    if (a == b)
        return true;
    // For floats of one sign, neighbouring values have neighbouring integer patterns: 1.0 is
    // 0x3F800000 and the next float up is 0x3F800001, a distance of 1. Values of different sign
    // are refused here, however close to zero they are.
    const int32_t ia = std::bit_cast<int32_t>(a);
    const int32_t ib = std::bit_cast<int32_t>(b);
    return (ia < 0) == (ib < 0) && std::abs(int64_t(ia) - int64_t(ib)) <= 1;
}

// The inputs of one comparison, passed to both the sprite and the model. Rotation runs from 0 to 4
// in the generated cases, and 4 stands for a value past the ones that write texture coordinates.
struct QuadCase
{
    int32_t width, height;
    Rectf rect;
    Vector2f pivot;
    float pixelsToUnits;
    Rectf textureRect;
    Vector2f textureRectOffset;
    float scale;
    uint32_t rotation;
};

class SpriteQuadModel : public SpriteRenderDataTest
{
protected:
    std::vector<QuadCase> MakeCases()
    {
        // The fixed seed gives the two model tests the same cases, so their results can be set
        // against each other. The distributions are left to the standard library, so another
        // library may produce other cases from this seed.
        std::mt19937 random(4410);
        std::uniform_int_distribution<int> size(8, 512);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_real_distribution<float> units(1.0f, 200.0f);
        std::vector<QuadCase> cases;
        for (int i = 0; i < 250; ++i)
        {
            QuadCase c;
            c.width = size(random);
            c.height = size(random);
            // Keeps the textures non-square, so the width can reach 513. The test with the altered
            // model depends on this: with equal sides, dividing v by the width would give the
            // right answer.
            if (c.width == c.height)
                ++c.width;
            // Whole pixel sizes of at least 1 and no larger than the texture: for a width of 64
            // and a draw of 0.5, floor(31.5) + 1 is 32. The position is then drawn from the space
            // left over, so the rect stays inside the texture.
            const float w = std::floor(unit(random) * float(c.width - 1)) + 1.0f;
            const float h = std::floor(unit(random) * float(c.height - 1)) + 1.0f;
            c.rect = Rectf(std::floor(unit(random) * (float(c.width) - w)), std::floor(unit(random) * (float(c.height) - h)), w, h);
            // Pivots range from about -0.2 to 1.2, so some lie outside the rect.
            c.pivot = Vector2f(unit(random) * 1.4f - 0.2f, unit(random) * 1.4f - 0.2f);
            c.pixelsToUnits = units(random);
            // Shifted and shrunk against the sprite's rect, so code that took one rect for the
            // other would give different values. It is not clamped to the texture.
            c.textureRect = Rectf(c.rect.x + 1.0f, c.rect.y + 2.0f, w * 0.75f, h * 0.5f);
            c.textureRectOffset = Vector2f(std::floor(unit(random) * 8.0f), std::floor(unit(random) * 8.0f));
            const float scales[] = {1.0f, 0.5f, 0.25f, 0.75f};
            // Four scales and five rotations share no common factor, so every 20 cases in a row
            // cover all their pairings. The 250 cases hold 50 of each rotation.
            c.scale = scales[i % 4];
            c.rotation = uint32_t(i % 5);
            cases.push_back(c);
        }
        return cases;
    }

    // Copies of the bytes in the two GPU buffers. An empty vector means that the buffer was not
    // created.
    struct Uploaded
    {
        std::vector<uint8_t> vertices;
        std::vector<uint8_t> indices;
    };

    Uploaded UploadCase(const QuadCase& c)
    {
        Texture2D* texture = MakeTexture(c.width, c.height);
        Sprite* sprite = MakeQuadSprite(texture, c.rect, c.pivot, c.pixelsToUnits);
        SpriteRenderData& data = sprite->GetRenderData();
        // These fields have to be set before PrepareRenderData, whose forced run works out the UVs
        // from them and uploads the result. Set afterwards, they would not reach the buffers read
        // below.
        data.textureRect = c.textureRect;
        data.textureRectOffset = c.textureRectOffset;
        data.downscaleMultiplier = c.scale;
        data.settingsRaw = (c.rotation << kSpriteSettingPackingRotationShift) | 0x80u;
        EXPECT_TRUE(sprite->PrepareRenderData(true));
        Uploaded out;
        const MeshBuffers* buffers = data.GetMeshBuffers();
        const GfxBuffer* vertexBuffer = buffers->GetVertexStream(0).buffer;
        const GfxBuffer* indexBuffer = buffers->GetIndexBuffer();
        if (vertexBuffer != nullptr)
            out.vertices = HostBufferSpyDevice::Host(vertexBuffer)->bytes;
        if (indexBuffer != nullptr)
            out.indices = HostBufferSpyDevice::Host(indexBuffer)->bytes;
        // Three position floats and two texture coordinates, so four vertices fill the 80 bytes
        // the comparison expects.
        EXPECT_EQ(buffers->GetVertexStream(0).stride, 20);
        return out;
    }

    // How many cases differ from the model (a case differs when any value is further than an ulp).
    int CompareWithModel(const std::vector<QuadCase>& cases, const std::string& modelOptions, bool report)
    {
        test::TempFolder folder;
        const std::string input = folder.Join("quads.txt");
        FILE* file = std::fopen(input.c_str(), "w");
        // EXPECT with an early return, because gtest's ASSERT macros work only in functions
        // returning void. The -1 cannot be mistaken for a count, so both callers fail.
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return -1;
        // One line of 17 fields per case, in the order the model reads them. Nine significant
        // digits bring a float32 back exactly, so rounding in the text adds no difference.
        for (const QuadCase& c : cases)
            std::fprintf(file, "%d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %u\n", c.width, c.height,
                         double(c.rect.x), double(c.rect.y), double(c.rect.width), double(c.rect.height), double(c.pivot.x), double(c.pivot.y),
                         double(c.pixelsToUnits), double(c.textureRect.x), double(c.textureRect.y), double(c.textureRect.width),
                         double(c.textureRect.height), double(c.textureRectOffset.x), double(c.textureRectOffset.y), double(c.scale),
                         c.rotation);
        // Closing flushes the buffered text; the model started below would otherwise find a short
        // or empty file.
        std::fclose(file);
        // The model answers with two hex words per case, vertices and then indices, in the order
        // of the input. The stream splits them at white space.
        std::istringstream model(test::CommandOutput(kMeshReference + " " + modelOptions + " < " + input));
        int differing = 0;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            std::string vertexHex, indexHex;
            EXPECT_TRUE(model >> vertexHex >> indexHex) << "the reference stopped at case " << i;
            const std::vector<uint8_t> expectedVertices = test::BytesFromHex(vertexHex);
            const std::vector<uint8_t> expectedIndices = test::BytesFromHex(indexHex);
            const Uploaded got = UploadCase(cases[i]);
            // Wrong sizes and wrong indices fail the test directly, also when reporting is off,
            // since the altered model is expected to differ in texture coordinates alone.
            EXPECT_EQ(got.vertices.size(), 80u);
            EXPECT_EQ(got.indices.size(), 12u);
            EXPECT_EQ(got.indices, expectedIndices) << "case " << i;
            // The loop below reads 80 bytes from both sides, so a short result is counted as
            // differing and not compared.
            if (got.vertices.size() != 80 || expectedVertices.size() != 80)
            {
                ++differing;
                continue;
            }
            bool same = true;
            // Value v belongs to vertex v / 5, and v % 5 tells its part: 0 to 2 are the position,
            // 3 and 4 the texture coordinates.
            for (size_t v = 0; v < 20; ++v)
            {
                float a = 0.0f, b = 0.0f;
                std::memcpy(&a, got.vertices.data() + v * 4, 4);
                std::memcpy(&b, expectedVertices.data() + v * 4, 4);
                // Rotations above 3 leave the texture coordinates unwritten, so there is nothing
                // to hold against the model. The positions of these cases are still compared.
                if (cases[i].rotation > 3 && v % 5 >= 3)
                    continue;
                if (!WithinOneUlp(a, b))
                {
                    // The loop carries on after a mismatch so that a report lists every bad value,
                    // while the case still counts once.
                    same = false;
                    if (report)
                        ADD_FAILURE() << "case " << i << " value " << v << ": " << a << " against the model's " << b;
                }
            }
            differing += same ? 0 : 1;
        }
        return differing;
    }
};

TEST_F(SpriteQuadModel, QuadPositionsAndTexCoordsMatchTheNumPyModel)
{
    const std::vector<QuadCase> cases = MakeCases();
    EXPECT_EQ(CompareWithModel(cases, "", true), 0);
}

TEST_F(SpriteQuadModel, TheModelWithVOverTheWidthDiffers)
{
    const std::vector<QuadCase> cases = MakeCases();
    // Proves that the comparison can notice a wrong divisor. Of the 250 cases, the 50 with
    // rotation 4 have their texture coordinates skipped, which leaves 200 that must differ.
    // Reporting is off because these mismatches are wanted.
    EXPECT_EQ(CompareWithModel(cases, "--v-over-width", false), 200) << "non-square textures make every written v differ";
}

TEST_F(SpriteQuadModel, RotationsAboveThreeLeaveTheTexCoordsAsTheMeshHadThem)
{
    // The texture rect covers the whole texture, so coordinates that had been written could not
    // all be zero. Rotation is the last field, 4.
    QuadCase c{64, 32, Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0.5f, 0.5f), 32.0f, Rectf(0.0f, 0.0f, 64.0f, 32.0f), Vector2f(0, 0), 1.0f, 4};
    const Uploaded got = UploadCase(c);
    ASSERT_EQ(got.vertices.size(), 80u);
    for (int v = 0; v < 4; ++v)
    {
        float uv[2];
        // Texture coordinates start 12 bytes into a vertex, after three position floats. For the
        // last vertex that is byte 72, and the 8 bytes read end exactly at 80.
        std::memcpy(uv, got.vertices.data() + v * 20 + 12, 8);
        EXPECT_EQ(uv[0], 0.0f);
        EXPECT_EQ(uv[1], 0.0f);
    }
}

TEST_F(SpriteRenderDataTest, UploadNamesBothBuffersAndASecondUploadReleasesTheSoleUsersBuffers)
{
    Sprite* sprite = MakePreparedSprite();
    std::vector<std::string> log = device.TakeBufferLog();
    // Each buffer leaves two entries, one for its creation and one for its name. Sizes follow from
    // the quad: 4 vertices of 20 bytes are 80, and 6 indices of 2 bytes are 12.
    ASSERT_EQ(log.size(), 4u);
    // Only the text from the first space at or after character 7 is compared, so what stands
    // before it may vary.
    EXPECT_EQ(log[0].substr(log[0].find(' ', 7)), " {80 1 0 0 0 0} data");
    EXPECT_EQ(log[1].substr(log[1].rfind(' ')), " Sprite-Mesh-VB");
    EXPECT_EQ(log[2].substr(log[2].find(' ', 7)), " {12 2 0 0 0 0} data");
    EXPECT_EQ(log[3].substr(log[3].rfind(' ')), " Sprite-Mesh-IB");
    SpriteRenderData& data = sprite->GetRenderData();
    MeshBuffers* holder = data.GetMeshBuffers();
    EXPECT_EQ(holder->GetVertexLayout(), GetMeshVertexFormatManager()->GetLayout(data.GetMeshData()->vertexData.GetChannels()));
    EXPECT_TRUE(data.IsReady());

    data.SetUploadDirty();
    data.UploadMesh();
    log = device.TakeBufferLog();
    // Taking the log also empties it, so these six entries belong to the second upload: two
    // deletions followed by the same four entries as before. Two live buffers at the end show that
    // the old pair is gone.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].substr(0, 6), "delete");
    EXPECT_EQ(log[1].substr(0, 6), "delete");
    EXPECT_EQ(data.GetMeshBuffers(), holder) << "the sole user keeps its holder";
    EXPECT_EQ(device.liveBuffers, 2);
}

TEST_F(SpriteRenderDataTest, ASharedHolderIsReplacedNotRebuilt)
{
    Sprite* sprite = MakePreparedSprite();
    SpriteRenderData& data = sprite->GetRenderData();
    MeshBuffers* shared = data.GetMeshBuffers();
    GfxBuffer* oldVertices = shared->GetVertexStream(0).buffer;
    // Copying render data shares the mesh record and the buffer holder instead of duplicating
    // them, hence both counts of 2.
    SpriteRenderData copy(data);
    EXPECT_EQ(shared->GetReferenceCount(), 2);
    EXPECT_EQ(data.GetMeshData()->GetReferenceCount(), 2);
    // Drops the entries of the first upload, so the search for deletions below sees just the one
    // under test.
    device.TakeBufferLog();

    data.SetUploadDirty();
    data.UploadMesh();
    // With a second user on the holder, the upload builds a new one and gives up its reference to
    // the old. The new holder carries a different memory label from the one made at construction.
    EXPECT_NE(data.GetMeshBuffers(), shared);
    EXPECT_EQ(data.GetMeshBuffers()->GetLabel(), kMemVertexData);
    EXPECT_EQ(shared->GetReferenceCount(), 1);
    EXPECT_EQ(copy.GetMeshBuffers(), shared);
    EXPECT_EQ(shared->GetVertexStream(0).buffer, oldVertices) << "the copy's buffers stay as they were";
    for (const std::string& line : device.TakeBufferLog())
        EXPECT_NE(line.substr(0, 6), "delete") << line;

    // Copy on write: a writer of the shared mesh makes it its own and keeps the source's label.
    const MeshSharedData* sharedMesh = copy.GetMeshData();
    data.GenerateQuadMesh(Rectf(0.0f, 0.0f, 8.0f, 8.0f), Vector2f(0.0f, 0.0f), 8.0f);
    EXPECT_NE(data.GetMeshData(), sharedMesh);
    EXPECT_EQ(data.GetMeshData()->label, kMemSprites);
    EXPECT_EQ(sharedMesh->GetReferenceCount(), 1);
    float firstX = 0.0f;
    // The first float is the x of the first vertex. The old quad, 2 units wide around its middle,
    // starts at -1, while the new one has its offset at zero. The pointer stays valid because the
    // copy still holds the record.
    std::memcpy(&firstX, sharedMesh->vertexData.GetDataPtr(), 4);
    EXPECT_EQ(firstX, -1.0f) << "the copy's mesh is the old quad";
}

TEST_F(SpriteRenderDataTest, SetIndicesOnAQuadSetsTheIndexCountOnly)
{
    Sprite* sprite = MakePreparedSprite();
    SpriteRenderData& data = sprite->GetRenderData();
    // More indices than the six of a quad, all within its four vertices. The count and the bytes
    // follow (9 x 2 = 18), but the sub-mesh keeps its vertex count of 4.
    const uint16_t nine[9] = {0, 1, 2, 2, 1, 3, 0, 2, 3};
    data.SetIndices(nine, 9);
    ASSERT_EQ(data.GetMeshData()->subMeshes.size(), 1u);
    EXPECT_EQ(data.GetMeshData()->subMeshes[0].indexCount, 9u);
    EXPECT_EQ(data.GetMeshData()->subMeshes[0].vertexCount, 4u);
    EXPECT_EQ(data.GetMeshData()->indexBuffer.size(), 18u);
}

TEST_F(SpriteRenderDataTest, MeshesThatReachPastTheirBuffersAreNeverReady)
{
    struct Row
    {
        const char* what;
        std::function<void(MeshSharedData&)> damage;
    };
    // The quad has 4 vertices and 12 index bytes, and each row breaks one limit. One more byte
    // makes 13, which is no whole number of 16-bit indices. Byte 10 is the low byte of the last
    // index, so 4 points past vertex 3. Seven indices need 14 bytes. Starting at vertex 1 with 4
    // vertices ends at 5.
    const Row rows[] = {
        {"odd index bytes", [](MeshSharedData& m) { m.indexBuffer.push_back(0); }},
        {"an index past the vertices", [](MeshSharedData& m) { m.indexBuffer[10] = 4; }},
        {"a sub-mesh past the index bytes", [](MeshSharedData& m) { m.subMeshes[0].indexCount = 7; }},
        {"a sub-mesh past the vertices", [](MeshSharedData& m) { m.subMeshes[0].firstVertex = 1; }},
    };
    for (const Row& row : rows)
    {
        Sprite* sprite = MakePreparedSprite();
        SpriteRenderData& data = sprite->GetRenderData();
        // The writable record comes with a reference of its own, which has to be released once the
        // change is made. The damage goes around the setters, so the upload flag is set by hand.
        MeshSharedData* mesh = data.GetWritableMeshData();
        row.damage(*mesh);
        ReleaseMeshSharedData(mesh);
        data.SetUploadDirty();
        // Preparing still succeeds and clears the upload flag, so neither tells a caller that the
        // mesh is broken. That answer comes from HasConsistentMesh and IsReady.
        EXPECT_TRUE(sprite->PrepareRenderData(true)) << row.what;
        EXPECT_FALSE(data.IsUploadDirty()) << row.what;
        EXPECT_FALSE(data.HasConsistentMesh()) << row.what;
        EXPECT_FALSE(data.IsReady()) << row.what;
    }
}

// Old stored forms, laid out by routines of their own under their old versions.
struct OldSpriteVertex
{
    Vector3f pos{0.0f, 0.0f, 0.0f};
    Vector2f uv{0.0f, 0.0f};
    // The name stored in the type tree is that of the current type, not of this struct, so that
    // the reader matches the two.
    static const char* GetTypeString() { return "SpriteVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored version is what sends the reader down its upgrade path. The calls below fix
        // the byte order, so their order must not change.
        transfer.SetVersion(1);
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};

struct OldSubMesh
{
    // The strip flag sits where the current form has a topology, so reading has to convert it.
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, baseVertex = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB;
    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(baseVertex, "baseVertex");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

// Holds both generations of the old layout: plain vertices and indices, and optionally the
// sub-mesh fields as well. The vertex source is borrowed; it must be set when the sub-mesh fields
// are on, and must live until the layout has been taken.
struct OldRenderData
{
    // No texture with this ID is needed; the number is a marker that the upgrade test looks for
    // after reading.
    PPtr<Texture2D> texture = PPtr<Texture2D>::FromInstanceID(812);
    PPtr<Texture2D> alphaTexture;
    bool withSubMeshes = false;
    dynamic_array<OldSubMesh> subMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> indexBuffer{kMemTempAlloc};
    MeshSharedData* vertexSource = nullptr;
    dynamic_array<OldSpriteVertex> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect{0.0f, 0.0f, 64.0f, 32.0f};
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{-1.0f, -1.0f};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{100.0f, 32.0f, 100.0f, 16.0f};
    float downscaleMultiplier = 1.0f;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        // When off, these fields are missing from both the bytes and the tree, as in the older
        // data, and not merely empty.
        if (withSubMeshes)
        {
            transfer.Transfer(subMeshes, "m_SubMeshes");
            transfer.Align();
            transfer.Transfer(indexBuffer, "m_IndexBuffer");
            transfer.Align();
            transfer.TransferWithTypeString(vertexSource->vertexData, "m_VertexData", "VertexData");
            transfer.Align();
        }
        // Written in both cases. Data with sub-meshes therefore also carries the three old
        // vertices, and the test can show that they do not replace the newer fields.
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices");
        transfer.Align();
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    }
};

class SpriteRenderDataUpgrade : public SpriteRenderDataTest
{
protected:
    // The old layout of the writer's variant, checked byte for byte against the writer, read
    // into data through its tree.
    void ReadOldForm(const std::string& variant, SpriteRenderData& data)
    {
        // The variant picks the shape: empty for a triangle with indices, "no-indices" for the
        // vertices alone, "with-submeshes" for the newer fields on top. The same word goes to the
        // writer, so both sides must agree on its meaning.
        OldRenderData old;
        const float vertices[3][5] = {{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {0, 3, 0, 0, 1}};
        for (const auto& v : vertices)
            old.vertices.push_back(OldSpriteVertex{Vector3f(v[0], v[1], v[2]), Vector2f(v[3], v[4])});
        if (variant != "no-indices")
        {
            const uint16_t triangle[3] = {0, 1, 2};
            old.indices.assign(triangle, triangle + 3);
        }
        MeshSharedData* source = CreateMeshSharedData(kMemTempAlloc);
        if (variant == "with-submeshes")
        {
            old.withSubMeshes = true;
            OldSubMesh entry;
            entry.indexCount = 6;
            // Neither 0 nor 1, to check that the flag is read as a truth value and not taken over
            // as a topology number.
            entry.isTriStrip = 5;
            entry.vertexCount = 4;
            entry.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
            old.subMeshes.push_back(entry);
            const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
            old.indexBuffer.assign(reinterpret_cast<const uint8_t*>(quad), reinterpret_cast<const uint8_t*>(quad) + 12);
            ASSERT_TRUE(ResizeSpriteVertexData(*source, 4));
            const float quadVertices[4][5] = {{-0.8f, 1.5f, 0, 0, 1}, {3.2f, 1.5f, 0, 1, 1}, {-0.8f, -0.5f, 0, 0, 0}, {3.2f, -0.5f, 0, 1, 0}};
            // Four vertices of five floats are 80 bytes, copied in one block. This works because
            // the sprite layout packs position and texture coordinates without gaps.
            std::memcpy(source->vertexData.GetDataPtr(), quadVertices, sizeof(quadVertices));
            old.vertexSource = source;
        }
        // Takes the bytes and the type tree from the old layout. It has to come before the release
        // below, since the old data just borrows the vertex source.
        const test::StoredLayoutImage image(old, "SpriteRenderData");
        ReleaseMeshSharedData(source);
        const std::vector<uint8_t> written = test::BytesFromHex(test::CommandOutput(kAssetWriter + " old-render-data-v1 " + variant));
        // Ties the layout in this test to the independent writer. Without it, a mistake in the old
        // structs could be matched by the reader and go unnoticed.
        ASSERT_EQ(std::vector<uint8_t>(image.bytes.begin(), image.bytes.end()), written) << "the old layout is not the stored one";
        MemoryStreamCacheReader cache(image.bytes);
        // The read follows the tree of the old layout, so fields are found by what was stored and
        // not by what the current type expects.
        TypeTreeReadTransfer transfer(image.tree.Root(), 0, image.bytes.size(), kTransferOptionNone, kMemBaseObject);
        transfer.GetCacheReader().InitRead(cache, 0, image.bytes.size());
        transfer.TransferRoot(data, "SpriteRenderData");
        EXPECT_FALSE(transfer.GetCacheReader().IsOutOfBounds());
    }
};

TEST_F(SpriteRenderDataUpgrade, ThreeOldVerticesWithTexCoordsBecomeOneTriangleSubMesh)
{
    SpriteRenderData data;
    ReadOldForm("", data);
    const MeshSharedData& mesh = *data.GetMeshData();
    ASSERT_EQ(mesh.indexBuffer.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(mesh.indexBuffer.begin(), mesh.indexBuffer.end()), (std::vector<uint8_t>{0, 0, 1, 0, 2, 0}));
    ASSERT_EQ(mesh.vertexData.GetVertexCount(), 3u);
    EXPECT_EQ(mesh.vertexData.GetChannelMask(), uint32_t(kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0));
    EXPECT_EQ(mesh.vertexData.GetStream(0).stride, 20u);
    float vertex[5];
    // Skips one vertex of 20 bytes to look at the second, whose position and texture coordinate
    // are not all zero and so show that both were carried over.
    std::memcpy(vertex, mesh.vertexData.GetDataPtr() + 20, sizeof(vertex));
    EXPECT_EQ(std::vector<float>(vertex, vertex + 5), (std::vector<float>{2, 0, 0, 1, 0}));
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    const SubMesh& entry = mesh.subMeshes[0];
    EXPECT_EQ(entry.firstByte, 0u);
    EXPECT_EQ(entry.indexCount, 3u);
    EXPECT_EQ(entry.topology, kMeshTopologyTriangles);
    EXPECT_EQ(entry.baseVertex, 0u);
    EXPECT_EQ(entry.firstVertex, 0u);
    EXPECT_EQ(entry.vertexCount, 3u);
    EXPECT_EQ(data.textureRect.width, 64.0f);
    EXPECT_EQ(data.uvTransform, Vector4f(100.0f, 32.0f, 100.0f, 16.0f));
    EXPECT_EQ(data.texture.GetInstanceID(), 812);
}

TEST_F(SpriteRenderDataUpgrade, OldDataWithSubMeshesReadsTheNewFieldsAndAStripFlagOfFiveIsAStrip)
{
    SpriteRenderData data;
    ReadOldForm("with-submeshes", data);
    const MeshSharedData& mesh = *data.GetMeshData();
    EXPECT_EQ(mesh.indexBuffer.size(), 12u);
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u) << "not the three old vertices";
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].topology, kMeshTopologyTriangleStrip);
    // Six comes from the stored sub-mesh; the old index list would have given 3.
    EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
}

TEST_F(SpriteRenderDataUpgrade, OldVerticesWithoutIndicesLeaveTheMeshAsItWas)
{
    SpriteRenderData data;
    // Gives the mesh known contents first. A quad has 4 vertices and the stored data 3, so the
    // counts show which of them survived.
    data.GenerateQuadMesh(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Vector2f(0.0f, 0.0f), 10.0f);
    ReadOldForm("no-indices", data);
    const MeshSharedData& mesh = *data.GetMeshData();
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.indexBuffer.size(), 12u);
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
    EXPECT_EQ(data.textureRect.width, 64.0f) << "the fields after the mesh are still read";
}

// Job threads hold the meshes and holders of the previous frame while the main thread writes
// the sprites' meshes (copy on write) and uploads them again; a reader sees the record it took.
TEST_F(SpriteRenderDataTest, JobsHoldingMeshesWhileTheMainThreadRewritesThemSeeTheirOwnRecords)
{
    test::ScopedJobWorkers workers(4);
    constexpr uint32_t kSprites = 500;
    Texture2D* texture = MakeTexture(64, 64);
    std::vector<Sprite*> sprites;
    for (uint32_t i = 0; i < kSprites; ++i)
    {
        // A different scale for each sprite gives each a different first x: -32 for the first
        // sprite, -16 for the second. A mesh mixed up between neighbours would show.
        Sprite* sprite = MakeQuadSprite(texture, Rectf(0.0f, 0.0f, 64.0f, 64.0f), Vector2f(0.5f, 0.5f), float(i + 1));
        sprite->PrepareRenderData(true);
        sprites.push_back(sprite);
    }
    // One slot per sprite. A job touches only the slot of its own index, so the slots need no
    // lock; the error counter is shared by the jobs and is therefore atomic.
    struct Held
    {
        MeshSharedData* mesh = nullptr;
        MeshBuffers* buffers = nullptr;
        float expectedX = 0.0f;
    };
    struct Frame
    {
        std::vector<Sprite*>* sprites;
        std::vector<Held> held;
        std::atomic<int> wrong{0};
    } frame;
    frame.sprites = &sprites;
    frame.held.resize(kSprites);
    for (int round = 0; round < 6; ++round)
    {
        // Node building: jobs take references while the main thread changes no sprite.
        JobGroupHandle take;
        take.SubmitIterations(
            [](void* user, uint32_t i) {
                Frame& f = *static_cast<Frame*>(user);
                const SpriteRenderData& data = (*f.sprites)[i]->GetRenderData();
                Held& held = f.held[i];
                // Acquiring the mesh already adds a reference, while the plain getter for the
                // buffers does not, so these are retained separately. Both are released in the
                // drawing job.
                held.mesh = data.AcquireMeshData();
                held.buffers = data.GetMeshBuffers();
                RetainMeshBuffers(held.buffers);
                std::memcpy(&held.expectedX, held.mesh->vertexData.GetDataPtr(), 4);
            },
            &frame, kSprites, nullptr, kJobFlagStartAtOnce);
        // All references must be held before the main thread starts to write. Otherwise a job
        // could pick up a record while it is being replaced.
        SyncJobGroup(take);
        // Drawing: jobs read and drop what they hold while the main thread writes the next frame.
        JobGroupHandle draw;
        draw.SubmitIterations(
            [](void* user, uint32_t i) {
                Frame& f = *static_cast<Frame*>(user);
                Held& held = f.held[i];
                float x = 0.0f;
                // Reading many times makes it likelier that the main thread's write falls between
                // two reads.
                for (int repeat = 0; repeat < 20; ++repeat)
                {
                    std::memcpy(&x, held.mesh->vertexData.GetDataPtr(), 4);
                    if (x != held.expectedX || held.mesh->vertexData.GetVertexCount() != 4)
                        f.wrong.fetch_add(1);
                }
                // Dropped after the last read. If the main thread has already moved on to a new
                // record, this may be the final reference, so a record can be destroyed on a job
                // thread.
                ReleaseMeshSharedData(held.mesh);
                ReleaseMeshBuffers(held.buffers);
                held = Held{};
            },
            &frame, kSprites, nullptr, kJobFlagStartAtOnce);
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            SpriteRenderData& data = sprites[i]->GetRenderData();
            // The new scale always differs from the held one. For the first sprite in round 0 it
            // goes from 1 to 2 pixels per unit, moving the first x from -32 to -16, so a write
            // into a held record would be seen as a wrong value.
            data.GenerateQuadMesh(sprites[i]->GetRect(), sprites[i]->GetOffset(), float(i + 2 + round));
            sprites[i]->PrepareRenderData(true);
        }
        // The next round fills the same slots again, and the frame lives on this stack, so the
        // jobs must be done before either goes on.
        SyncJobGroup(draw);
    }
    EXPECT_EQ(frame.wrong.load(), 0);
    for (Sprite* sprite : sprites)
    {
        // A count of 1 means that the sprite is the sole owner again: the six rounds neither
        // leaked a reference nor dropped one too many.
        EXPECT_EQ(sprite->GetRenderData().GetMeshData()->GetReferenceCount(), 1);
        EXPECT_EQ(sprite->GetRenderData().GetMeshBuffers()->GetReferenceCount(), 1);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
