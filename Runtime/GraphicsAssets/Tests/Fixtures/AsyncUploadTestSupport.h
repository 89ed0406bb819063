#pragma once
// What the streamed-upload tests share: a resource file of random texel blocks written by the
// asset writer's streamed image, a manager of the test's own on the texture tests' spy device
// (the real asynchronous read service reads the file), commands filled by hand, and the waits
// for the reads in flight.

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/TextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix::test
{
// Random bytes, the same for the same seed.
inline std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// The blocks written one after another into "<name>.resS" (each at a multiple of 16).
struct ResourceFile
{
    std::string path;
    std::vector<uint32_t> offsets;
};
inline ResourceFile WriteResourceFile(const TempFolder& folder, const std::string& name, const std::vector<std::vector<uint8_t>>& blocks)
{
    AssetFileWriter writer;
    ResourceFile file;
    for (const std::vector<uint8_t>& block : blocks)
        file.offsets.push_back(writer.AddResourceData(kAssetFileResourceImageResS, block.data(), block.size()));
    const std::string assets = folder.Join(name);
    EXPECT_TRUE(writer.WriteFile(assets.c_str()));
    file.path = assets + ".resS";
    return file;
}

// An RGBA32 2D command of one mip.
inline void Fill2DCommand(AsyncUploadCommand& command, TextureID texture, const char* name, const std::string& path, uint32_t offset,
                          int32_t width, int32_t height)
{
    command.textureId = texture;
    command.name = name;
    command.path = path.c_str();
    command.fileOffset = offset;
    command.format = kTexFormatRGBA32;
    command.uploadWidth = command.dataWidth = width;
    command.uploadHeight = command.dataHeight = height;
    command.imageSize = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
    command.imageCount = 1;
    command.uploadFlags = kUploadTextureDataStaysValid;
    command.SetSamplerField(kAsyncUploadMipCount, 1);
    command.SetSamplerField(kAsyncUploadDimension, kTexDim2D);
    command.SetSamplerField(kAsyncUploadAniso, 1);
    command.SetSamplerField(kAsyncUploadFilterMode, 1);
}

class AsyncUploadManagerTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        manager = std::make_unique<AsyncUploadManager>();
    }
    void TearDown() override
    {
        manager.reset();
        TextureTest::TearDown();
    }

    static void Fill2D(AsyncUploadCommand& command, TextureID texture, const char* name, const std::string& path, uint32_t offset,
                       int32_t width, int32_t height)
    {
        Fill2DCommand(command, texture, name, path, offset, width, height);
    }
    AsyncUploadHandle Queue2D(TextureID texture, const char* name, const std::string& path, uint32_t offset, int32_t width, int32_t height)
    {
        AsyncUploadCommand* command = manager->AcquireCommand();
        EXPECT_NE(command, nullptr);
        Fill2D(*command, texture, name, path, offset, width, height);
        return manager->QueueCommand(command);
    }

    void Step(int timeSliceMilliseconds, int bufferSizeMegabytes = 4, TextureID stopTextureId = 0)
    {
        manager->AsyncResourceUpload(device, timeSliceMilliseconds, bufferSizeMegabytes, stopTextureId);
    }
    // Until no read slot is in progress.
    void WaitForReads()
    {
        EXPECT_TRUE(WaitUntil([&] {
            for (int32_t i = 0; i < AsyncUploadManager::kReadSlotCount; ++i)
                if (manager->GetReadSlot(i).status.load() == ReadCommandStatus::InProgress)
                    return false;
            return true;
        }));
    }
    // Steps with a long slice until the handle is done. Bounded by time, not by passes: a
    // decoding job on a worker of a loaded machine may need many passes.
    void RunUntilDone(const AsyncUploadHandle& handle)
    {
        EXPECT_TRUE(WaitUntil([&] {
            Step(1000);
            WaitForReads();
            return AsyncUploadManager::IsCommandDone(handle);
        }));
    }
    std::vector<TextureID> UploadedTextures() const
    {
        std::vector<TextureID> ids;
        for (const KeptUpload& kept : device.uploads)
            ids.push_back(kept.texture);
        return ids;
    }

    TempFolder folder;
    std::unique_ptr<AsyncUploadManager> manager;
};
} // namespace morix::test
