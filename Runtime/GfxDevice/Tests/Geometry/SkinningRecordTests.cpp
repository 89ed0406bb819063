/*
 * Checks the single memory block behind a skinning record and the way its last reference tears it
 * down. Create lays out a header, the bone matrices and the blend shape weights in one allocation,
 * and the caller then fills in the counts, the mesh and the job. The last release waits for the
 * job the record depends on and gives back the record's mesh reference. The plain tests cover
 * layout and counting on one thread, while the fixture brings up real job workers for the waiting
 * and racing cases.
 */
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SkinningRecord, BlockHoldsAlignedPoseThenWeights)
{
    struct Case
    {
        int32_t bones;
        int32_t shapes;
    };
    // With 7 bones and 5 shapes the weights start 7 * 64 = 448 bytes after the header, and the
    // block ends 5 * 4 = 20 bytes later. With 0 bones and 3 shapes one matrix slot remains, so the
    // weights start at 64 and the block is the header plus 76.
    for (const Case c : {Case{0, 0}, Case{0, 3}, Case{1, 0}, Case{7, 5}, Case{64, 1}})
    {
        SCOPED_TRACE(std::to_string(c.bones) + " bones, " + std::to_string(c.shapes) + " shapes");
        SkinningRecord* record = SkinningRecord::Create(c.bones, c.shapes);
        ASSERT_NE(record, nullptr);
        const uintptr_t base = reinterpret_cast<uintptr_t>(record);
        EXPECT_EQ(base % 64, 0u);
        EXPECT_EQ(SkinningRecord::GetHeaderSize() % 64, 0u);
        EXPECT_GE(SkinningRecord::GetHeaderSize(), sizeof(SkinningRecord));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(record->boneMatrices), base + SkinningRecord::GetHeaderSize());
        // A record without bones still has its one matrix slot before the weights.
        const uint64_t slots = c.bones > 0 ? c.bones : 1;
        if (c.shapes != 0)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(record->blendShapeWeights), base + SkinningRecord::GetHeaderSize() + slots * 64);
        else
            EXPECT_EQ(record->blendShapeWeights, nullptr);
        EXPECT_EQ(SkinningRecord::GetBlockSize(c.bones, c.shapes), SkinningRecord::GetHeaderSize() + slots * 64 + uint64_t(c.shapes) * 4);
        EXPECT_EQ(record->refCount.load(), 1);
        EXPECT_EQ(record->releaseAfterJob, 1);
        EXPECT_EQ(record->boneCount, 0) << "the caller fills the counts";
        EXPECT_EQ(record->outputVertices, nullptr);
        EXPECT_FALSE(record->dependsOn.IsSet());
        // The whole block is writable (ASan sees an overrun otherwise).
        for (uint64_t i = 0; i < slots; ++i)
            record->boneMatrices[i] = Matrix4x4f::identity;
        for (int32_t i = 0; i < c.shapes; ++i)
            record->blendShapeWeights[i] = float(i);
        SkinningRecord::Release(record);
    }
}

TEST(SkinningRecord, SizesAreSixtyFourBitAndBadCountsMakeNoRecord)
{
    // The two arrays add up to 2147483647 * 68 = 146028887996 bytes, far beyond 32 bits, so the
    // sum only comes out right if each product is widened before it is multiplied.
    EXPECT_EQ(SkinningRecord::GetBlockSize(INT32_MAX, INT32_MAX),
              SkinningRecord::GetHeaderSize() + uint64_t(INT32_MAX) * 64 + uint64_t(INT32_MAX) * 4);
    EXPECT_EQ(SkinningRecord::Create(-1, 0), nullptr);
    EXPECT_EQ(SkinningRecord::Create(0, -5), nullptr);
}

TEST(SkinningRecord, ReleaseOfNullDoesNothing) { SkinningRecord::Release(nullptr); }

TEST(SkinningRecord, LastReleaseDropsMeshReference)
{
    MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
    SkinningRecord* record = SkinningRecord::Create(2, 0);
    // The record takes over this second reference. Storing the pointer adds none, so without the
    // retain the record's end would use up the test's own reference.
    RetainMeshSharedData(mesh);
    record->sharedMeshData = mesh;
    record->Retain();
    record->Release();
    EXPECT_EQ(mesh->GetReferenceCount(), 2) << "one holder is left";
    SkinningRecord::Release(record);
    EXPECT_EQ(mesh->GetReferenceCount(), 1);
    ReleaseMeshSharedData(mesh);
}

// Eight job workers, as many as the releases below race with.
class SkinningRecordJobs : public testing::Test
{
protected:
    void SetUp() override
    {
        // The override must be in place before the job system starts, since the worker count
        // follows from it: 9 processors give 8 workers. Setting 0 afterwards removes the override
        // for later tests.
        SetOnlineProcessorCountOverride(9);
        InitializeJobSystem();
        SetOnlineProcessorCountOverride(0);
        ASSERT_EQ(GetJobWorkerCount(), 8);
    }
    void TearDown() override
    {
        StopJobWorkers();
        ShutdownJobSystem();
    }
};

// Destroying waits for the job the record depends on, so the pose job never writes into a
// freed block.
TEST_F(SkinningRecordJobs, DestroyWaitsForDependency)
{
    // The job is a plain function without captures, so it reaches the flag through static storage.
    // A static keeps its value between runs, hence the reset below.
    static std::atomic<bool> finished;
    finished = false;
    SkinningRecord* record = SkinningRecord::Create(1, 0);
    record->dependsOn.Submit(
        [](void*) {
            // The pause gives the release time to arrive while the job still runs; a release that
            // did not wait would then find the flag false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        },
        nullptr, kJobFlagStartAtOnce);
    SkinningRecord::Release(record);
    EXPECT_TRUE(finished.load());
}

// Eight job workers each drop one of eight references: exactly one destroys (the mesh
// reference goes once) and the thread sanitizer sees no race.
TEST_F(SkinningRecordJobs, ConcurrentReleasesDestroyOnce)
{
    for (int round = 0; round < 50; ++round)
    {
        MeshSharedData* mesh = CreateMeshSharedData(kMemGeometry);
        SkinningRecord* record = SkinningRecord::Create(3, 2);
        RetainMeshSharedData(mesh);
        record->sharedMeshData = mesh;
        // Create gives one reference and this loop adds seven, which matches the eight iterations
        // that release one each.
        for (int i = 1; i < 8; ++i)
            record->Retain();
        JobGroupHandle jobs;
        jobs.SubmitIterations([](void* data, uint32_t) { SkinningRecord::Release(static_cast<SkinningRecord*>(data)); }, record, 8, nullptr,
                              kJobFlagStartAtOnce);
        SyncJobGroup(jobs);
        // The count tells the cases apart: 2 would mean that no release destroyed the record, and
        // 1 that the mesh reference went exactly once.
        ASSERT_EQ(mesh->GetReferenceCount(), 1);
        ReleaseMeshSharedData(mesh);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
