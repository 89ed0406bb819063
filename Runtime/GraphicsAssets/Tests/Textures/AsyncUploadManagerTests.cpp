// The upload manager on the spy device with the real asynchronous read service over resource
// files the asset writer made: the ring's size and wrap as commands come and go, the idle
// release, failed reads, time slices (of 0, and measured by a clock of the test's own), the
// stop id, the file guards, handles across reuse, commands refused outright and the shutdown
// while a read still fills the ring.
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/AsyncUploadTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadRingBuffer.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::AsyncUploadManagerTest;

constexpr uint32_t kMiB = 1u << 20;

// RGBA32 2D: the block is the texels and one pixel of slack.
constexpr uint32_t BlockOf(int32_t width, int32_t height) { return (static_cast<uint32_t>(width * height) * 4u + 4u + 3u) & ~3u; }

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

TEST(AsyncUploadCommand, SamplerFieldsAndFlagsTakeTheirBits)
{
    AsyncUploadCommand command;
    command.SetSamplerField(kAsyncUploadMipCount, 7);
    command.SetSamplerField(kAsyncUploadAniso, 9);
    command.SetSamplerField(kAsyncUploadDimension, kTexDimCube);
    command.SetSamplerField(kAsyncUploadUsageMode, 6);
    command.SetSamplerField(kAsyncUploadFilterMode, 2);
    command.SetSamplerField(kAsyncUploadWrapU, 1);
    command.SetSamplerField(kAsyncUploadWrapV, 2);
    command.SetSamplerField(kAsyncUploadWrapW, 3);
    // Bits 0-7, 8-13, 14-17, 18-21, 22-24, 25-26, 27-28, 29-30.
    EXPECT_EQ(command.samplerWord, 7u | (9u << 8) | (4u << 14) | (6u << 18) | (2u << 22) | (1u << 25) | (2u << 27) | (3u << 29));
    EXPECT_EQ(command.GetMipCount(), 7);
    EXPECT_EQ(command.GetDimension(), kTexDimCube);
    EXPECT_EQ(command.GetUsageMode(), 6);
    // A value wider than its field does not spill into the next one.
    command.SetSamplerField(kAsyncUploadAniso, 0xFF);
    EXPECT_EQ(command.GetSamplerField(kAsyncUploadAniso), 0x3Fu);
    EXPECT_EQ(command.GetSamplerField(kAsyncUploadDimension), 4u);

    command.SetColorSpace(1);
    command.SetFlag(kAsyncUploadPadded, true);
    command.SetFlag(kAsyncUploadHasSecondTexture, true);
    command.SetFlag(kAsyncUploadHasMips, true);
    command.SetFlag(kAsyncUploadDownscaleFallback, true);
    EXPECT_EQ(command.flags, 0x01 | 0x04 | 0x08 | 0x10 | 0x20);
    command.SetFlag(kAsyncUploadHasSecondTexture, false);
    EXPECT_EQ(command.flags, 0x01 | 0x04 | 0x10 | 0x20);
    EXPECT_EQ(command.GetColorSpace(), 1);
}

// 4 MB ring, one 6 MB command: the first pass makes the 4 MB ring and holds the command with
// its size as the need; the next pass makes the 8 MB ring and reads it; once it is uploaded and
// nothing waits the ring goes and the counters start again.
TEST_F(AsyncUploadManagerTest, ACommandLargerThanTheRingWaitsForTheRingOfTheNextPass)
{
    const std::vector<uint8_t> texels = test::RandomBytes(1024 * 1536 * 4, 1);
    const test::ResourceFile file = test::WriteResourceFile(folder, "big.assets", {texels});
    const AsyncUploadHandle handle = Queue2D(9001, "Big", file.path, file.offsets[0], 1024, 1536);
    EXPECT_EQ(manager->GetQueuedCount(), 1);

    Step(100);
    ASSERT_NE(manager->GetRingBuffer(), nullptr);
    EXPECT_EQ(manager->GetRingBuffer()->GetCapacity(), 4 * kMiB);
    EXPECT_EQ(manager->GetBufferSize(), static_cast<int32_t>(4 * kMiB));
    EXPECT_TRUE(manager->HasHeldCommand());
    EXPECT_EQ(manager->GetNeededSize(), static_cast<int32_t>(BlockOf(1024, 1536)));
    EXPECT_EQ(manager->GetIssuedCount(), 0);

    Step(100);
    ASSERT_NE(manager->GetRingBuffer(), nullptr);
    EXPECT_EQ(manager->GetRingBuffer()->GetCapacity(), 8 * kMiB);
    EXPECT_EQ(manager->GetBufferSize(), static_cast<int32_t>(BlockOf(1024, 1536)));
    EXPECT_EQ(manager->GetPeakBufferSize(), static_cast<int32_t>(BlockOf(1024, 1536)));
    EXPECT_FALSE(manager->HasHeldCommand());
    EXPECT_EQ(manager->GetIssuedCount(), 1);
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(handle));

    // The pass that uploads the last command waiting also finds the manager idle.
    WaitForReads();
    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(handle));
    ASSERT_EQ(device.uploads.size(), 1u);
    EXPECT_EQ(device.uploads[0].texture, 9001u);
    EXPECT_EQ(device.uploads[0].bytes, texels);
    EXPECT_EQ(manager->GetRingBuffer(), nullptr);
    EXPECT_EQ(manager->GetBufferSize(), 0);
    EXPECT_EQ(manager->GetNeededSize(), 0);
    EXPECT_EQ(manager->GetIssuedCount(), 0);
    EXPECT_EQ(manager->GetFinishedCount(), 0);
    EXPECT_EQ(manager->GetQueuedCount(), 0);
    EXPECT_EQ(manager->GetPeakBufferSize(), static_cast<int32_t>(BlockOf(1024, 1536)));
}

// Two 3 MB commands in a 4 MB ring: the second waits until the first is uploaded and given back,
// then goes at offset 0 because the tail is too short.
TEST_F(AsyncUploadManagerTest, TheSecondOfTwoThreeMegabyteCommandsWrapsToTheStart)
{
    const std::vector<uint8_t> first = test::RandomBytes(1024 * 768 * 4, 2);
    const std::vector<uint8_t> second = test::RandomBytes(1024 * 768 * 4, 3);
    const test::ResourceFile file = test::WriteResourceFile(folder, "pair.assets", {first, second});
    const AsyncUploadHandle a = Queue2D(9011, "A", file.path, file.offsets[0], 1024, 768);
    const AsyncUploadHandle b = Queue2D(9012, "B", file.path, file.offsets[1], 1024, 768);

    Step(100);
    ASSERT_NE(manager->GetRingBuffer(), nullptr);
    const uint8_t* ringData = manager->GetRingBuffer()->GetData();
    EXPECT_EQ(a.command->readBuffer, ringData);
    EXPECT_TRUE(manager->HasHeldCommand());
    EXPECT_EQ(manager->GetIssuedCount(), 1);

    WaitForReads();
    Step(100);
    // A is uploaded and its block given back; B is read into offset 0, the ring wrapped at A's end.
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(a));
    EXPECT_FALSE(manager->HasHeldCommand());
    EXPECT_EQ(manager->GetRingBuffer()->GetData(), ringData) << "the ring was kept";
    EXPECT_EQ(b.command->readBuffer, ringData);
    EXPECT_EQ(manager->GetRingBuffer()->GetWrapped(), 1);
    EXPECT_EQ(manager->GetRingBuffer()->GetWrapPoint(), BlockOf(1024, 768));
    EXPECT_EQ(manager->GetRingBuffer()->GetWritePosition(), BlockOf(1024, 768));

    WaitForReads();
    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(b));
    ASSERT_EQ(device.uploads.size(), 2u);
    EXPECT_EQ(device.uploads[0].bytes, first);
    EXPECT_EQ(device.uploads[1].bytes, second);
    EXPECT_EQ(manager->GetRingBuffer(), nullptr);
}

// A read that fails (its file is gone) prints its line and gives its block back at once; the
// command finishes without device texels, and the command after it is uploaded as usual.
TEST_F(AsyncUploadManagerTest, AFailedReadPrintsItsLineGivesBackItsBlockAndLeavesLaterCommandsAlone)
{
    const std::vector<uint8_t> gone = test::RandomBytes(64 * 64 * 4, 4);
    const std::vector<uint8_t> kept = test::RandomBytes(32 * 32 * 4, 5);
    const test::ResourceFile missing = test::WriteResourceFile(folder, "gone.assets", {gone});
    const test::ResourceFile present = test::WriteResourceFile(folder, "kept.assets", {kept});
    std::filesystem::remove(missing.path);
    const AsyncUploadHandle failing = Queue2D(9021, "Gone", missing.path, missing.offsets[0], 64, 64);
    const AsyncUploadHandle later = Queue2D(9022, "Kept", present.path, present.offsets[0], 32, 32);

    Step(100);
    EXPECT_EQ(manager->GetIssuedCount(), 2);
    WaitForReads();
    {
        test::ConsoleCapture console(true);
        // A slice of 0: the reads are processed, nothing is uploaded.
        Step(0);
        EXPECT_NE(console.Text().find("async texture load: failed to load Gone from " + missing.path + "\n"), std::string::npos)
            << console.Text();
    }
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(failing));
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(later));
    EXPECT_EQ(manager->GetRingBuffer()->GetReadPosition(), BlockOf(64, 64));
    EXPECT_EQ(manager->GetFinishedCount(), 1);
    EXPECT_EQ(manager->GetReadIndex(), 2);
    EXPECT_TRUE(device.uploads.empty());

    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(later));
    EXPECT_EQ(UploadedTextures(), std::vector<TextureID>{9022});
    EXPECT_EQ(device.uploads[0].bytes, kept);
}

// A failed read behind commands still waiting to upload gives its block back after theirs, in
// the order the blocks were taken.
TEST_F(AsyncUploadManagerTest, AFailedReadBehindWaitingUploadsGivesItsBlockBackAfterTheirs)
{
    const std::vector<uint8_t> firstTexels = test::RandomBytes(64 * 64 * 4, 6);
    const std::vector<uint8_t> goneTexels = test::RandomBytes(16 * 16 * 4, 7);
    const test::ResourceFile present = test::WriteResourceFile(folder, "first.assets", {firstTexels});
    const test::ResourceFile missing = test::WriteResourceFile(folder, "gone.assets", {goneTexels});
    std::filesystem::remove(missing.path);
    const AsyncUploadHandle first = Queue2D(9031, "First", present.path, present.offsets[0], 64, 64);
    Step(100);
    WaitForReads();
    // First is ready and waits for a slice; Gone is read (and fails) meanwhile.
    Step(0);
    const AsyncUploadHandle failing = Queue2D(9032, "Gone", missing.path, missing.offsets[0], 16, 16);
    Step(0);
    WaitForReads();
    Step(0);
    // Nothing given back yet: First holds the oldest block.
    EXPECT_EQ(manager->GetRingBuffer()->GetReadPosition(), 0u);
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(failing));
    // First goes up and gives its block back; the pass stops after it, Gone's block still held.
    Step(100, 4, 9031);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(first));
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(failing));
    EXPECT_EQ(manager->GetRingBuffer()->GetReadPosition(), BlockOf(64, 64));
    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(failing));
    EXPECT_EQ(UploadedTextures(), std::vector<TextureID>{9031});
    EXPECT_EQ(device.uploads[0].bytes, firstTexels);
}

// With a slice of 0 completed reads still move on and new reads still start.
TEST_F(AsyncUploadManagerTest, ATimeSliceOfZeroReadsAndIssuesButUploadsNothing)
{
    const std::vector<uint8_t> first = test::RandomBytes(16 * 16 * 4, 8);
    const std::vector<uint8_t> second = test::RandomBytes(8 * 8 * 4, 9);
    const test::ResourceFile file = test::WriteResourceFile(folder, "slices.assets", {first, second});
    const AsyncUploadHandle a = Queue2D(9041, "A", file.path, file.offsets[0], 16, 16);
    Step(0);
    EXPECT_EQ(manager->GetIssuedCount(), 1);
    WaitForReads();
    const AsyncUploadHandle b = Queue2D(9042, "B", file.path, file.offsets[1], 8, 8);
    Step(0);
    EXPECT_EQ(manager->GetIssuedCount(), 2);
    EXPECT_EQ(manager->GetReadIndex(), 1) << "A's read was taken";
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(a));
    WaitForReads();
    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(a));
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(b));
    EXPECT_EQ(UploadedTextures(), (std::vector<TextureID>{9041, 9042}));
}

// A clock of the test's own: every upload the spy device has received took the given time.
struct UploadClock
{
    const std::vector<test::KeptUpload>* uploads = nullptr;
    uint64_t microsecondsPerUpload = 0;
};
UploadClock s_UploadClock;
uint64_t ReadUploadClock() { return 5000000u + s_UploadClock.uploads->size() * s_UploadClock.microsecondsPerUpload; }

// The time is checked before every command: an upload starts only while less than the slice
// has passed since the step began, and the next step goes on with the commands left.
TEST_F(AsyncUploadManagerTest, UploadsStartOnlyWhileTheSliceLasts)
{
    const struct
    {
        int sliceMilliseconds;
        uint64_t microsecondsPerUpload;
        size_t uploaded;
    } cases[] = {
        {2, 1000, 2}, // the third would start when exactly the slice has passed
        {2, 999, 3},
        {1, 1000, 1},
        {1, 400, 3},
        {3, 0, 4},
    };
    s_UploadClock.uploads = &device.uploads;
    manager->SetSliceClock(&ReadUploadClock);
    TextureID next = 9061;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "slice " << c.sliceMilliseconds << " ms, " << c.microsecondsPerUpload << " us an upload");
        std::vector<std::vector<uint8_t>> blocks;
        for (uint32_t i = 0; i < 4; ++i)
            blocks.push_back(test::RandomBytes(8 * 8 * 4, 20 + i));
        const test::ResourceFile file = test::WriteResourceFile(folder, "slice" + std::to_string(next) + ".assets", blocks);
        std::vector<TextureID> textures;
        std::vector<AsyncUploadHandle> handles;
        for (uint32_t i = 0; i < 4; ++i)
        {
            textures.push_back(next++);
            handles.push_back(Queue2D(textures.back(), "Slice", file.path, file.offsets[i], 8, 8));
        }
        Step(0);
        WaitForReads();
        const size_t before = device.uploads.size();
        s_UploadClock.microsecondsPerUpload = c.microsecondsPerUpload;
        Step(c.sliceMilliseconds);
        EXPECT_EQ(device.uploads.size() - before, c.uploaded);
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(AsyncUploadManager::IsCommandDone(handles[i]), i < c.uploaded) << textures[i];

        s_UploadClock.microsecondsPerUpload = 0;
        Step(1);
        const std::vector<TextureID> uploaded = UploadedTextures();
        EXPECT_EQ(std::vector<TextureID>(uploaded.end() - 4, uploaded.end()), textures) << "the rest follows in order";
    }
    manager->SetSliceClock(nullptr);
    s_UploadClock = {};
}

// A stop id ends the uploads right after that texture's command, with time left; 0 stops at none.
TEST_F(AsyncUploadManagerTest, AStopIdEndsTheUploadsRightAfterItsTexture)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t i = 0; i < 3; ++i)
        blocks.push_back(test::RandomBytes(8 * 8 * 4, 10 + i));
    const test::ResourceFile file = test::WriteResourceFile(folder, "stop.assets", blocks);
    std::vector<AsyncUploadHandle> handles;
    for (uint32_t i = 0; i < 3; ++i)
        handles.push_back(Queue2D(9051 + i, "Stop", file.path, file.offsets[i], 8, 8));
    Step(0);
    WaitForReads();
    Step(1000, 4, 9052);
    EXPECT_EQ(UploadedTextures(), (std::vector<TextureID>{9051, 9052}));
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(handles[2]));
    Step(1000, 4, 0);
    EXPECT_EQ(UploadedTextures(), (std::vector<TextureID>{9051, 9052, 9053}));
}

// A file a read slot still uses (its read started, or done and not yet taken) stays open; an
// unrelated file closes. Closing all files waits until nothing is queued.
TEST_F(AsyncUploadManagerTest, FilesStillInUseByAReadSlotAreNotClosed)
{
    const std::vector<uint8_t> texels = test::RandomBytes(16 * 16 * 4, 20);
    const test::ResourceFile used = test::WriteResourceFile(folder, "used.assets", {texels});
    const test::ResourceFile other = test::WriteResourceFile(folder, "other.assets", {texels});
    const AsyncUploadHandle handle = Queue2D(9061, "Used", used.path, used.offsets[0], 16, 16);
    Step(0);
    {
        test::LogCapture log;
        manager->CloseFile(String(used.path.c_str()));
        manager->CloseFile(String(other.path.c_str()));
        // A path that only begins or ends like it names a different file.
        manager->CloseFile(String((used.path + "x").c_str()));
        manager->CloseFile(String(used.path.substr(0, used.path.size() - 1).c_str()));
        manager->CloseAllFiles();
        EXPECT_EQ(Joined(log.Messages()),
                  "AsyncUploadManager: Failed to close file " + used.path +
                      ". Ensure all async operations are complete before unloading bundles.\n"
                      "AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.\n");
    }
    WaitForReads();
    Step(100);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(handle));
    // A command queued and not yet read: every slot is idle, so the file closes; all files do not.
    const AsyncUploadHandle waiting = Queue2D(9062, "Waiting", used.path, used.offsets[0], 16, 16);
    {
        test::LogCapture log;
        manager->CloseFile(String(used.path.c_str()));
        manager->CloseAllFiles();
        EXPECT_EQ(Joined(log.Messages()),
                  "AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.\n");
    }
    RunUntilDone(waiting);
    Step(100);
    EXPECT_EQ(manager->GetQueuedCount(), 0);
    test::LogCapture log;
    manager->CloseAllFiles();
    EXPECT_TRUE(log.Messages().empty());
}

// A handle taken before its command finished reports done afterwards, also once the command is
// reused for another texture; a pooled command whose version wrapped to 0 is handed out with 1.
TEST_F(AsyncUploadManagerTest, HandlesStayDoneWhenTheirCommandIsReused)
{
    const std::vector<uint8_t> texels = test::RandomBytes(8 * 8 * 4, 30);
    const test::ResourceFile file = test::WriteResourceFile(folder, "reuse.assets", {texels});
    const AsyncUploadHandle first = Queue2D(9071, "First", file.path, file.offsets[0], 8, 8);
    EXPECT_EQ(first.version, 1u);
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(first));
    RunUntilDone(first);

    // The pool hands the same record out again.
    const AsyncUploadHandle second = Queue2D(9072, "Second", file.path, file.offsets[0], 8, 8);
    ASSERT_EQ(second.command, first.command);
    EXPECT_EQ(second.version, 2u);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(first));
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(second));
    RunUntilDone(second);

    // A version about to wrap: once the command finishes it is 0, and the next use starts at 1.
    AsyncUploadCommand* wrapping = manager->AcquireCommand();
    ASSERT_EQ(wrapping, first.command);
    wrapping->version.store(UINT32_MAX);
    Fill2D(*wrapping, 9073, "Last", file.path, file.offsets[0], 8, 8);
    const AsyncUploadHandle last = manager->QueueCommand(wrapping);
    EXPECT_EQ(last.version, UINT32_MAX);
    RunUntilDone(last);
    EXPECT_EQ(wrapping->GetVersion(), 0u);
    AsyncUploadCommand* next = manager->AcquireCommand();
    ASSERT_EQ(next, wrapping);
    EXPECT_EQ(next->GetVersion(), 1u);
    Fill2D(*next, 9074, "Next", file.path, file.offsets[0], 8, 8);
    EXPECT_EQ(manager->QueueCommand(next).version, 1u);
    EXPECT_FALSE(AsyncUploadManager::IsCommandDone(AsyncUploadHandle{}));
}

// Crunched 2D and cube commands are decoded by their job (inline without workers, on a worker
// otherwise) before they go up: the device receives the decoded DXT1 blocks, a cube with the
// face size of the decoded data.
TEST_F(AsyncUploadManagerTest, CrunchedCommandsGoUpDecoded)
{
    for (const int32_t workers : {0, 2})
    {
        test::ScopedJobWorkers jobs(workers);
        for (const TextureDimension dimension : {kTexDim2D, kTexDimCube})
        {
            SCOPED_TRACE(std::to_string(workers) + " workers, dimension " + std::to_string(dimension));
            const uint32_t faces = dimension == kTexDimCube ? 6 : 1;
            // The project's crunch container: one 8 x 8 level of DXT1 blocks per face, face f's
            // blocks all {f, 0xF8, ...}.
            std::vector<uint8_t> container = {'M', 'X', 'C', 'K'};
            const uint32_t record[10] = {40, 8, 8, 1, faces, 8, 1, 0, 0, 0};
            container.insert(container.end(), reinterpret_cast<const uint8_t*>(record), reinterpret_cast<const uint8_t*>(record + 10));
            for (uint32_t face = 0; face < faces; ++face)
                for (int block = 0; block < 4; ++block)
                    container.insert(container.end(), {static_cast<uint8_t>(face), 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
            const test::ResourceFile file = test::WriteResourceFile(folder, "crunched.assets", {container});
            AsyncUploadCommand* command = manager->AcquireCommand();
            test::Fill2DCommand(*command, 9101, "Crunched", file.path, file.offsets[0], 8, 8);
            command->format = kTexFormatDXT1Crunched;
            command->imageSize = container.size();
            command->faceSize = container.size();
            command->SetSamplerField(kAsyncUploadDimension, dimension);
            const AsyncUploadHandle handle = manager->QueueCommand(command);
            device.uploads.clear();
            device.cubeUploads.clear();
            RunUntilDone(handle);
            const std::vector<test::KeptUpload>& uploads = dimension == kTexDimCube ? device.cubeUploads : device.uploads;
            ASSERT_EQ(uploads.size(), 1u);
            EXPECT_EQ(uploads[0].upload.format, GetGraphicsFormat(kTexFormatDXT1, kTexColorSpaceLinear));
            // The decoder lays out each face's whole chain; a cube's faces are a sixth each.
            const uint64_t stride = uploads[0].upload.imageSize;
            if (dimension == kTexDimCube)
            {
                EXPECT_EQ(stride * 6, uploads[0].upload.dataSize);
            }
            ASSERT_GE(uploads[0].bytes.size(), stride * (faces - 1) + 32);
            for (uint32_t face = 0; face < faces; ++face)
            {
                EXPECT_EQ(uploads[0].bytes[face * stride], face) << "face " << face << " starts with its own blocks";
                EXPECT_EQ(uploads[0].bytes[face * stride + 25], 0xF8) << face;
            }
            Step(100);
        }
    }
}

TEST_F(AsyncUploadManagerTest, OnlyTexturesHaveAnUploadHandle)
{
    EXPECT_TRUE(AsyncUploadManager::GetTextureUploadHandle(nullptr).IsEmpty());
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                  CreationMode::kRegister));
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(AsyncUploadManager::GetTextureUploadHandle(mesh).IsEmpty());
    Object::Delete(mesh);

    Texture2D* texture = MakeTexture2D();
    ASSERT_TRUE(texture->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0));
    texture->GetStreamDataForWrite().path = folder.Join("absent.resS").c_str();
    texture->AwakeOnLoadingThread();
    const AsyncUploadHandle handle = AsyncUploadManager::GetTextureUploadHandle(texture);
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(handle.command, texture->GetUploadHandle().command);
    EXPECT_EQ(handle.version, texture->GetUploadHandle().version);
    // The process's manager took it; its read fails and finishes it.
    device.SyncAsyncResourceUpload(texture->GetMainTextureID(), handle, 4);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(handle));
}

// Commands that cannot be read at all: block sizes past what the ring's 32-bit sizes hold, and
// crunched texels of 3D textures and arrays, which have no decoding of their own. Each gets its
// error and finishes as a failed read does, without texels and without taking ring space.
TEST_F(AsyncUploadManagerTest, CommandsThatCannotBeReadFinishWithTheirError)
{
    const std::vector<uint8_t> texels = test::RandomBytes(256, 40);
    const test::ResourceFile file = test::WriteResourceFile(folder, "refused.assets", {texels});
    struct Case
    {
        const char* name;
        TextureFormat format;
        TextureDimension dimension;
        uint64_t imageSize;
        const char* error;
    };
    const Case cases[] = {
        {"Huge", kTexFormatDXT1Crunched, kTexDim2D, 0xFFFFFFF0ull,
         "AsyncUploadManager: the texels of 'Huge' in %s need more than 2147483647 bytes of upload buffer; the texture is not uploaded"},
        {"Wide", kTexFormatRGBA32, kTexDim2D, 1ull << 31,
         "AsyncUploadManager: the texels of 'Wide' in %s need more than 2147483647 bytes of upload buffer; the texture is not uploaded"},
        {"Volume", kTexFormatDXT5Crunched, kTexDim3D, 256,
         "AsyncUploadManager: the crunched texels of the 3D texture 'Volume' in %s cannot be uploaded; the texture is not uploaded"},
        {"Layers", kTexFormatETC2_RGBA8Crunched, kTexDim2DArray, 256,
         "AsyncUploadManager: the crunched texels of the 2D array texture 'Layers' in %s cannot be uploaded; the texture is not uploaded"},
        {"Cubes", kTexFormatETC_RGB4Crunched, kTexDimCubeArray, 256,
         "AsyncUploadManager: the crunched texels of the cube array texture 'Cubes' in %s cannot be uploaded; the texture is not uploaded"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AsyncUploadCommand* command = manager->AcquireCommand();
        command->textureId = 9081;
        command->name = c.name;
        command->path = file.path.c_str();
        command->format = c.format;
        command->uploadWidth = command->uploadHeight = 64;
        command->depth = 4;
        command->imageSize = c.imageSize;
        command->SetSamplerField(kAsyncUploadMipCount, 1);
        command->SetSamplerField(kAsyncUploadDimension, c.dimension);
        const AsyncUploadHandle handle = manager->QueueCommand(command);
        test::LogCapture log;
        Step(100);
        char expected[512];
        std::snprintf(expected, sizeof(expected), c.error, file.path.c_str());
        EXPECT_EQ(Joined(log.Messages()), std::string(expected) + "\n");
        EXPECT_TRUE(AsyncUploadManager::IsCommandDone(handle));
        EXPECT_EQ(manager->GetIssuedCount(), manager->GetFinishedCount());
        EXPECT_EQ(manager->GetRingBuffer()->GetWritePosition(), manager->GetRingBuffer()->GetReadPosition());
        Step(100);
        EXPECT_EQ(manager->GetRingBuffer(), nullptr) << "idle again";
    }
    EXPECT_TRUE(device.uploads.empty());
    EXPECT_TRUE(device.volumeUploads.empty());
    EXPECT_TRUE(device.arrayUploads.empty());
    EXPECT_TRUE(device.cubeArrayUploads.empty());
}

// The read thread may still be filling a slot's block when the manager goes: the manager waits
// for that read before it frees the ring and the slots. The read is held back on a named pipe
// that a helper thread fills a moment later, so the manager can only be gone after the write.
TEST_F(AsyncUploadManagerTest, ShutdownWaitsForTheReadStillFillingTheRing)
{
    const std::string pipe = folder.Join("slow.resS");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<uint8_t> texels = test::RandomBytes(64 * 64 * 4, 50);
    Queue2D(9091, "Slow", pipe, 0, 64, 64);
    Step(0);
    ASSERT_EQ(manager->GetIssuedCount(), 1);
    std::atomic<bool> writerOpening{false};
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // The read cannot end before this open starts (the reader's open waits for a writer),
        // and may end as soon as it returns: the mark goes first.
        writerOpening.store(true);
        const int descriptor = open(pipe.c_str(), O_WRONLY);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(write(descriptor, texels.data(), texels.size()), static_cast<ssize_t>(texels.size()));
        close(descriptor);
    });
    EXPECT_EQ(manager->GetReadSlot(0).status.load(), ReadCommandStatus::InProgress);
    manager.reset();
    EXPECT_TRUE(writerOpening.load()) << "the manager went while its read was still waiting for the file";
    writer.join();
    // The pipe's handle is the read service's; it goes with the file.
    AsyncReadCloseFile(String(pipe.c_str()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
