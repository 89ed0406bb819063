/*
 * Checks the meshes made for sliced and tiled sprites, both in their bytes and in how the jobs
 * that write them are run. A TilingCase describes one sprite and target size; Generate turns it
 * into a mesh, waits for the job and copies the buffers out, and CompareWithModel holds them
 * against a NumPy model run as a separate process. Further tests call the section and writer
 * functions directly, try sizes past the limits, and cover several ways of running: on workers,
 * behind another job on the same handle, and without a job system. A mesh may be read only after
 * its handle has been synced, and each generation uses up one reference to it.
 */
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/SpriteTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The limit is generous because one run of the script handles a whole list of cases, 2000 of them
// in the random test.
const std::string kTilingReference = std::string("timeout 300 /usr/bin/python3 ") + MORIX_SPRITE_TILING_REFERENCE;

// Filled by position in the tables below, so the order of the fields must stay as it is or the
// tables must change with it.
struct TilingCase
{
    const char* what;
    int32_t width, height;
    Vector4f border;
    Vector2f pivot;
    float pixelsToUnits;
    Vector2f size;
    // Kept as a plain number because it is also written to the model's input file; 1 is sliced and
    // 2 is tiled.
    int32_t drawMode;
    SpriteDrawMode Mode() const { return static_cast<SpriteDrawMode>(drawMode); }
    bool adaptive;
    float threshold;
};

// Copies of the buffers, so that the result can be compared after Generate has released the mesh
// and destroyed the sprite.
struct Generated
{
    bool scheduled = false;
    bool logged = false;
    std::vector<uint8_t> vertices;
    std::vector<uint8_t> indices;
};

class SpriteTiling : public test::SpriteTest
{
protected:
    // The sprite covers its whole texture, so its size in units is width and height divided by
    // pixelsToUnits.
    Sprite* MakeCaseSprite(const TilingCase& c)
    {
        Texture2D* texture = MakeTexture(c.width, c.height);
        Sprite* sprite = MakeQuadSprite(texture, Rectf(0.0f, 0.0f, float(c.width), float(c.height)), c.pivot, c.pixelsToUnits);
        sprite->SetBorder(c.border);
        return sprite;
    }

    // Runs one case from sprite to copied buffers and checks on the way what must hold for every
    // mesh, whether a job was scheduled or the fallback was used.
    Generated Generate(const TilingCase& c)
    {
        Sprite* sprite = MakeCaseSprite(c);
        test::LogCapture log;
        MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
        // This reference is the one the generation gives back; the reference from the creation
        // stays with the test. Without the extra one the mesh could be freed before it is read.
        RetainMeshSharedData(mesh);
        JobGroupHandle handle;
        Generated out;
        out.scheduled = GenerateSlicedTiledSpriteMesh(handle, mesh, c.size, c.Mode(), c.adaptive, *sprite, c.threshold);
        // A worker may still be writing until this returns, so nothing above it looks into the
        // mesh.
        SyncJobGroup(handle);
        out.logged = log.Contains("Cannot generate 9 slice");
        const VertexData& vertices = mesh->vertexData;
        // A mesh without vertex data leaves the copy empty. Otherwise every vertex takes 20 bytes.
        if (vertices.GetDataPtr() != nullptr)
            out.vertices.assign(vertices.GetDataPtr(), vertices.GetDataPtr() + size_t(vertices.GetVertexCount()) * 20);
        out.indices.assign(mesh->indexBuffer.begin(), mesh->indexBuffer.end());
        EXPECT_EQ(mesh->subMeshes.size(), 1u) << c.what;
        if (mesh->subMeshes.size() == 1)
        {
            // Indices are 16-bit while the buffer is measured in bytes, hence the factor of 2.
            EXPECT_EQ(mesh->subMeshes[0].indexCount * 2, mesh->indexBuffer.size()) << c.what;
            EXPECT_EQ(mesh->subMeshes[0].vertexCount, vertices.GetVertexCount()) << c.what;
        }
        EXPECT_EQ(mesh->GetReferenceCount(), 1) << c.what << ": the entry or the job gave its reference back";
        ReleaseMeshSharedData(mesh);
        Destroy(sprite);
        return out;
    }

    // The tolerance is 1e-6 for values up to 1 and grows with larger ones, to about 1e-4 at 100,
    // as float rounding does. A NaN matches nothing, not even another NaN.
    static bool Close(float a, float b) { return a == b || std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::fabs(b)); }

    // The number of cases whose buffers differ from the model's.
    int CompareWithModel(const std::vector<TilingCase>& cases, const std::string& options, bool report)
    {
        test::TempFolder folder;
        const std::string input = folder.Join("tiling.txt");
        FILE* file = std::fopen(input.c_str(), "w");
        EXPECT_NE(file, nullptr);
        // A count of -1 equals none of the results the tests expect, so the caller fails as well.
        if (file == nullptr)
            return -1;
        // One line for each case, in the order the results are read back. Nine significant digits
        // are enough to restore a float exactly, so the model starts from the same inputs.
        for (const TilingCase& c : cases)
            std::fprintf(file, "%d %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %d %d %.9g\n", c.width, c.height, c.width, c.height,
                         double(c.border.x), double(c.border.y), double(c.border.z), double(c.border.w), double(c.pivot.x), double(c.pivot.y),
                         double(c.pixelsToUnits), double(c.size.x), double(c.size.y), c.drawMode, c.adaptive ? 1 : 0, double(c.threshold));
        std::fclose(file);
        // All cases go through a single run of the script, which saves starting Python for each of
        // them.
        std::istringstream model(test::CommandOutput(kTilingReference + " " + options + " < " + input));
        int differing = 0;
        for (const TilingCase& c : cases)
        {
            std::string kind, vertexHex, indexHex;
            EXPECT_TRUE(model >> kind >> vertexHex >> indexHex) << "the reference stopped at " << c.what;
            // Only a fallback record has this fourth value. It must be taken from the stream here,
            // or the next record would start one word late.
            int logged = 0;
            if (kind == "fallback")
                model >> logged;
            const Generated got = Generate(c);
            bool same = got.scheduled == (kind == "job") && got.logged == (logged != 0);
            // The model writes a dash for an empty buffer, since an empty word could not be read
            // back from a stream split at spaces.
            const std::vector<uint8_t> vertices = vertexHex == "-" ? std::vector<uint8_t>() : test::BytesFromHex(vertexHex);
            const std::vector<uint8_t> indices = indexHex == "-" ? std::vector<uint8_t>() : test::BytesFromHex(indexHex);
            // Indices must match byte for byte. Vertices are compared only by size here, because
            // their floats may differ by rounding and are checked one at a time below.
            same = same && got.indices == indices && got.vertices.size() == vertices.size();
            if (same)
            {
                for (size_t i = 0; i + 4 <= vertices.size(); i += 4)
                {
                    float a = 0.0f, b = 0.0f;
                    std::memcpy(&a, got.vertices.data() + i, 4);
                    std::memcpy(&b, vertices.data() + i, 4);
                    if (!Close(a, b))
                    {
                        // Callers that expect a difference pass false, so that it is counted
                        // without failing the test.
                        if (report)
                            ADD_FAILURE() << c.what << ": float " << i / 4 << " is " << a << ", the model's " << b;
                        same = false;
                        // One report for each case is enough; a wrong layout would otherwise fill
                        // the log with follow-on errors.
                        break;
                    }
                }
            }
            else if (report)
                ADD_FAILURE() << c.what << ": scheduled " << got.scheduled << " (model " << kind << "), logged " << got.logged << ", "
                              << got.vertices.size() << " vertex bytes (model " << vertices.size() << "), " << got.indices.size()
                              << " index bytes (model " << indices.size() << ")";
            differing += same ? 0 : 1;
        }
        return differing;
    }
};

const Vector4f kNoBorder(0, 0, 0, 0);
// On the 64-pixel sprites that use it, this leaves a centre 32 pixels wide and high.
const Vector4f kBorder16(16, 16, 16, 16);

// The test with the altered models picks rows 7 and 10 by index, so new rows belong at the end.
std::vector<TilingCase> TableCases()
{
    return {
        {"sliced, no borders", 64, 32, kNoBorder, {0.5f, 0.5f}, 32, {3.0f, 1.5f}, 1, false, 0.5f},
        {"tiled, no borders", 64, 32, kNoBorder, {0.5f, 0.5f}, 32, {5.0f, 2.5f}, 2, false, 0.5f},
        {"sliced at the natural size", 64, 64, Vector4f(8, 12, 16, 4), {0.3f, 0.6f}, 64, {1.0f, 1.0f}, 1, false, 0.5f},
        {"narrower than its borders", 64, 64, Vector4f(16, 16, 24, 16), {0.5f, 0.5f}, 64, {0.5f, 1.5f}, 1, false, 0.5f},
        {"continuous 2.5 centre cells", 64, 64, kBorder16, {0.5f, 0.5f}, 64, {1.25f, 1.0f}, 2, false, 0.5f},
        {"adaptive 2.4", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {2.4f, 1.0f}, 2, true, 0.5f},
        {"adaptive 2.6", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {2.6f, 1.0f}, 2, true, 0.5f},
        {"adaptive source 2, fraction 0.9", 128, 64, kNoBorder, {0.0f, 0.0f}, 64, {5.8f, 1.0f}, 2, true, 0.5f},
        {"negative size.x", 64, 64, kBorder16, {0.25f, 0.5f}, 64, {-2.0f, 1.5f}, 1, false, 0.5f},
        {"borders covering the sprite", 64, 64, Vector4f(40, 8, 40, 8), {0.5f, 0.5f}, 64, {3.0f, 1.0f}, 1, false, 0.5f},
        {"tiled with partial rows", 64, 64, kBorder16, {0.5f, 0.5f}, 64, {2.3f, 1.7f}, 2, false, 0.5f},
        {"65534 vertices scheduled", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {16383.0f, 1.0f}, 2, false, 0.5f},
        {"65535 vertices refused", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {16383.5f, 1.0f}, 2, false, 0.5f},
        {"no section: silent fallback", 64, 64, kNoBorder, {0.5f, 0.5f}, 64, {0.0f, 1.0f}, 1, false, 0.5f},
    };
}

// Passes no options, so the model runs in its normal form, and reports each difference by the name
// of its row.
TEST_F(SpriteTiling, TheTableOfLayoutsMatchesTheNumPyModel)
{
    test::ScopedJobWorkers workers(2);
    EXPECT_EQ(CompareWithModel(TableCases(), "", true), 0);
}

TEST_F(SpriteTiling, RandomSpritesBordersPivotsAndSizesMatchTheNumPyModel)
{
    test::ScopedJobWorkers workers(4);
    // The fixed seed makes a failure repeatable with the same standard library. The distributions
    // are left to the library, so another one may produce other cases.
    std::mt19937 random(374);
    std::uniform_int_distribution<int> pixels(4, 128);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<TilingCase> cases;
    for (int i = 0; i < 2000; ++i)
    {
        // Draw mode and adaptive follow from i, so any four cases in a row cover all four
        // combinations: sliced and tiled, each with and without adaptive.
        TilingCase c{"random", pixels(random), pixels(random), {}, {}, 0.0f, {}, 1 + i % 2, (i / 2) % 2 == 1, 0.0f};
        // Each border is at most half of the sprite along its axis, so two opposite borders never
        // add up to more than the sprite. The table has a case where they do.
        c.border = Vector4f(std::floor(unit(random) * float(c.width) * 0.5f), std::floor(unit(random) * float(c.height) * 0.5f),
                            std::floor(unit(random) * float(c.width) * 0.5f), std::floor(unit(random) * float(c.height) * 0.5f));
        c.pivot = Vector2f(unit(random), unit(random));
        c.pixelsToUnits = 16.0f + std::floor(unit(random) * 100.0f);
        // Sizes run from about 0.05 to 6.05 times the sprite's own, and every seventh width is
        // negative to cover mirrored meshes.
        const float sx = (unit(random) * 6.0f + 0.05f) * (i % 7 == 0 ? -1.0f : 1.0f);
        c.size = Vector2f(sx * float(c.width) / c.pixelsToUnits, (unit(random) * 6.0f + 0.05f) * float(c.height) / c.pixelsToUnits);
        c.threshold = unit(random);
        cases.push_back(c);
    }
    EXPECT_EQ(CompareWithModel(cases, "", true), 0);
}

// Shows that the comparison can fail. Each option gives the model one deliberate mistake, and the
// case chosen must then be counted as differing.
TEST_F(SpriteTiling, ModelsThatWriteTheLastRowWholeOrUseTheBareThresholdDiffer)
{
    test::ScopedJobWorkers workers(2);
    std::vector<TilingCase> rows = TableCases();
    // The centre is 1.7 - 0.5 = 1.2 units high and its cells are 0.5, which makes 2.4 rows. The
    // last row is cut, so a model that writes it whole gives other vertices.
    const TilingCase partial = rows[10];
    // Its width is 2.9 cells. The two rules disagree about that fraction, as the next test works
    // out, while most other rows would not tell them apart.
    const TilingCase sourceTwo = rows[7];
    EXPECT_EQ(CompareWithModel({partial}, "--full-last-row", false), 1);
    EXPECT_EQ(CompareWithModel({sourceTwo}, "--bare-threshold", false), 1);
}

TEST_F(SpriteTiling, AdaptiveCountsCompareTheFractionWithTheScaledThreshold)
{
    struct Row
    {
        float source, target, count, size;
    };
    // In the third row 5.8 / 2 = 2.9 cells. The threshold 0.5 scaled by the source size 2 is 1.0,
    // which 0.9 does not reach, so the count stays 2 and each cell stretches to 2.9; a bare 0.5
    // would give 3. In the last row only a quarter of a cell fits, yet the count is 1, so the size
    // is never divided by 0.
    const Row rows[] = {{1.0f, 2.4f, 2.0f, 1.2f}, {1.0f, 2.6f, 3.0f, 2.6f / 3.0f}, {2.0f, 5.8f, 2.0f, 2.9f}, {2.0f, 0.5f, 1.0f, 0.5f}};
    for (const Row& row : rows)
    {
        SpriteTilingSection section;
        section.sourceSize = Vector2f(row.source, row.source);
        section.targetSize = Vector2f(row.target, row.target);
        Vector2f size, count;
        GetSectionTiling(section, kSpriteDrawModeTiled, true, 0.5f, size, count);
        EXPECT_EQ(count.x, row.count) << row.target;
        EXPECT_NEAR(size.x, row.size, 1e-6f) << row.target;
    }
}

TEST_F(SpriteTiling, SizesPastTheLimitsLogOnceAndGiveTheFallbackQuad)
{
    test::ScopedJobWorkers workers(2);
    struct Row
    {
        const char* what;
        Vector2f size;
        bool logged;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"65535 vertices", {16383.75f, 1.0f}, true},
        {"196605 indices in a 2-row grid", {16384.0f, 2.0f}, true},
        {"1e30 wide", {1e30f, 1.0f}, true},
        // NaN fails every extent test, so no cell is laid out: a count of 0, said by nothing.
        {"NaN wide", {nan, 1.0f}, false},
        {"zero size", {0.0f, 0.0f}, false},
    };
    for (const Row& row : rows)
    {
        const TilingCase c{row.what, 64, 64, kNoBorder, {0.0f, 0.0f}, 64, row.size, 2, false, 0.5f};
        test::LogCapture log;
        const Generated got = Generate(c);
        EXPECT_FALSE(got.scheduled) << row.what;
        EXPECT_EQ(got.logged, row.logged) << row.what;
        // The fallback is one quad: 4 vertices of 20 bytes.
        ASSERT_EQ(got.vertices.size(), 80u) << row.what;
        // The bytes of six 16-bit indices, low byte first: the triangles 0, 1, 3 and 1, 2, 3.
        EXPECT_EQ(got.indices, (std::vector<uint8_t>{0, 0, 1, 0, 3, 0, 1, 0, 2, 0, 3, 0})) << row.what;
        // Goes over all 20 floats of the quad. Sizes of NaN or 1e30 must not leave a value in the
        // mesh that is not finite.
        for (size_t i = 0; i < 20; ++i)
        {
            float value = 0.0f;
            std::memcpy(&value, got.vertices.data() + i * 4, 4);
            EXPECT_TRUE(std::isfinite(value)) << row.what << " value " << i;
        }
    }
}

TEST_F(SpriteTiling, AWriterGivenTooSmallAMeshSaysSoAndKeepsTheSectionsItWrote)
{
    Sprite* sprite = MakeCaseSprite({"", 64, 64, kBorder16, {0.5f, 0.5f}, 64, {1.0f, 1.0f}, 1, false, 0.5f});
    // The job is filled in by hand and written on this thread, because the normal entry sizes the
    // mesh itself and would not get into this state.
    SpriteTilingMeshJob job;
    job.uvRect = Vector4f(0, 0, 1, 1);
    job.spriteSize = Vector2f(1, 1);
    job.drawMode = kSpriteDrawModeSliced;
    BuildNineSliceSections(Vector4f(0.25f, 0.25f, 0.25f, 0.25f), Vector2f(-0.5f, -0.5f), Vector2f(1, 1), Vector2f(1, 1), job.sections,
                           job.sectionCount);
    ASSERT_EQ(job.sectionCount, 9);
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    // Nine sections need 9 * 4 = 36 vertices and 9 * 6 = 54 indices. There is room for 32
    // vertices, eight cells, so only the vertices fall short.
    ASSERT_TRUE(ResizeSpriteVertexData(*mesh, 32));
    ASSERT_TRUE(ResizeSpriteIndexData(*mesh, 54));
    // The fill pattern makes a vertex that was not written stand out: it could not read as the
    // -0.25 expected below.
    std::memset(mesh->vertexData.GetDataPtr(), 0xEE, 32 * 20);
    job.mesh = mesh;
    test::LogCapture log;
    WriteTiledSpriteMesh(job);
    EXPECT_TRUE(log.Contains("Only allocated 32,54 but needs 36, 54 for Sprite tiling generation"));
    float last = 0.0f;
    // Vertex 31 is the last one that fits. Its value shows that the writer stopped at the ninth
    // cell and did not give up on the whole mesh.
    std::memcpy(&last, mesh->vertexData.GetDataPtr() + 31 * 20, 4);
    EXPECT_EQ(last, -0.25f) << "the eighth cell's last corner was written";
    ReleaseMeshSharedData(mesh);
    (void)sprite;
}

// The job writes while the main thread goes on; a second generation on one handle waits for the
// first, and the second's result is the one kept.
TEST_F(SpriteTiling, ASecondGenerationOnOneHandleWaitsForTheFirst)
{
    test::ScopedJobWorkers workers(4);
    Sprite* sprite = MakeCaseSprite({"", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {1.0f, 1.0f}, 2, false, 0.5f});
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    JobGroupHandle handle;
    std::atomic<bool> slept{false};
    // The job function is a lambda without captures, so its state travels through the user
    // pointer. Both this record and the flag are on the stack and must outlive the job, which the
    // waits on the handle ensure.
    struct Sleeper
    {
        std::atomic<bool>* done;
    } sleeper{&slept};
    handle.Submit(
        [](void* user) {
            // Long enough that the first job is still running when the generation is submitted;
            // otherwise the check on slept would prove nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            static_cast<Sleeper*>(user)->done->store(true);
        },
        &sleeper, kJobFlagStartAtOnce);
    RetainMeshSharedData(mesh);
    EXPECT_TRUE(GenerateSlicedTiledSpriteMesh(handle, mesh, Vector2f(3.0f, 1.0f), kSpriteDrawModeTiled, false, *sprite, 0.5f));
    // Read before SyncJobGroup on purpose: after that call the flag would be set whether or not
    // the submit had waited.
    EXPECT_TRUE(slept.load()) << "the entry's submit waited for the job already on the handle";
    SyncJobGroup(handle);
    // A width of 3 units with cells of 1 unit makes 3 quads of 4 vertices.
    EXPECT_EQ(mesh->vertexData.GetVertexCount(), 12u);
    float lastX = 0.0f;
    // Vertex 10 belongs to the third quad, vertices 8 to 11, and lies on the mesh's right edge at
    // x = 3.
    std::memcpy(&lastX, mesh->vertexData.GetDataPtr() + 10 * 20, 4);
    EXPECT_EQ(lastX, 3.0f);
    ReleaseMeshSharedData(mesh);
}

// Without a job system (a tool, a reader's test) the mesh is written on the calling thread, with
// no error, and the job's record and its mesh reference are given back there.
TEST_F(SpriteTiling, WithoutAJobSystemTheMeshIsWrittenOnTheCallingThread)
{
    // With 0 workers no job queue is created, and the next line confirms it.
    test::ScopedJobWorkers noJobSystem(0);
    ASSERT_EQ(GetJobQueue(), nullptr);
    AllocatorBase* allocator = GetMemorySystem().GetAllocator(kMemTempJobAlloc);
    ASSERT_NE(allocator, nullptr);
    // The cast below has no check of its own, so the allocator's name is tested first.
    ASSERT_STREQ(allocator->GetName(), "ALLOC_TEMP_JOB");
    auto* tempJob = static_cast<ThreadsafeLinearAllocator*>(allocator);
    Sprite* sprite = MakeCaseSprite({"", 64, 64, kNoBorder, {0.0f, 0.0f}, 64, {1.0f, 1.0f}, 2, false, 0.5f});
    MeshSharedData* mesh = CreateMeshSharedData(kMemSprites);
    RetainMeshSharedData(mesh);
    // Taken after the sprite and the mesh have been made, so that a difference later can only come
    // from the generation.
    const uint32_t liveBefore = tempJob->GetLiveAllocationCount();
    test::LogCapture log;
    JobGroupHandle handle;
    EXPECT_TRUE(GenerateSlicedTiledSpriteMesh(handle, mesh, Vector2f(3.0f, 1.0f), kSpriteDrawModeTiled, false, *sprite, 0.5f));
    // The handle stays unset, which is why the mesh is read below without a sync.
    EXPECT_FALSE(handle.IsSet());
    EXPECT_FALSE(log.Contains("without a job system"));
    EXPECT_EQ(tempJob->GetLiveAllocationCount(), liveBefore) << "the job's record was freed";
    EXPECT_EQ(mesh->GetReferenceCount(), 1) << "the job gave its mesh reference back";
    ASSERT_EQ(mesh->vertexData.GetVertexCount(), 12u);
    float lastX = 0.0f;
    std::memcpy(&lastX, mesh->vertexData.GetDataPtr() + 10 * 20, 4);
    EXPECT_EQ(lastX, 3.0f);
    ReleaseMeshSharedData(mesh);
    Destroy(sprite);
}

// Meshes of 300 renderers generated on four workers while the main thread reads the meshes of
// renderers whose jobs it already waited for.
TEST_F(SpriteTiling, ManyMeshesAreWrittenOnWorkersWhileTheMainThreadReadsFinishedOnes)
{
    // Four workers write while this thread reads, so a mesh touched before its job has finished
    // shows up as a wrong count or, under a thread checker, as a race.
    test::ScopedJobWorkers workers(4);
    Sprite* sprite = MakeCaseSprite({"", 64, 64, kBorder16, {0.5f, 0.5f}, 64, {1.0f, 1.0f}, 2, false, 0.5f});
    constexpr int kRenderers = 300;
    std::vector<MeshSharedData*> meshes(kRenderers);
    std::vector<JobGroupHandle> handles(kRenderers);
    double sum = 0.0;
    for (int i = 0; i < kRenderers; ++i)
    {
        meshes[i] = CreateMeshSharedData(kMemSprites);
        RetainMeshSharedData(meshes[i]);
        // Each mesh has a handle of its own, while all jobs are made from one sprite. Widths cycle
        // from 2 to 6 units and adaptive alternates, so neighbouring jobs differ in length.
        GenerateSlicedTiledSpriteMesh(handles[i], meshes[i], Vector2f(2.0f + float(i % 5), 1.5f), kSpriteDrawModeTiled, i % 2 == 1, *sprite,
                                      0.5f);
        // Reading ten behind keeps later jobs in flight while this thread waits for an earlier one
        // and goes through its vertices.
        if (i >= 10)
        {
            const int earlier = i - 10;
            SyncJobGroup(handles[earlier]);
            const VertexData& vertices = meshes[earlier]->vertexData;
            for (uint32_t v = 0; v < vertices.GetVertexCount(); ++v)
            {
                float x = 0.0f;
                std::memcpy(&x, vertices.GetDataPtr() + size_t(v) * 20, 4);
                // Adding up the values makes the reads count, and the sum is tested at the end,
                // where a NaN or an infinity would show.
                sum += x;
            }
        }
    }
    for (int i = 0; i < kRenderers; ++i)
    {
        // The last ten handles have not been waited for yet. The earlier ones have, and syncing
        // them again does no harm.
        SyncJobGroup(handles[i]);
        EXPECT_EQ(meshes[i]->GetReferenceCount(), 1);
        EXPECT_GT(meshes[i]->vertexData.GetVertexCount(), 0u);
        ReleaseMeshSharedData(meshes[i]);
    }
    EXPECT_TRUE(std::isfinite(sum));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
