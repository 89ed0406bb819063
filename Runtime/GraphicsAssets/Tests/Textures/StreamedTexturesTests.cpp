// Textures whose texels lie in a resource file, end to end: written by the asset writer with
// their texels moved to the ".resS" image, loaded through the loading queue (the loading thread
// queues their uploads, the queue's passes run the device steps and wait for every handle) or
// loaded at once (UploadStreamedData waits for its own upload); the bytes each device upload
// receives are the file's. The padded fallback images of a streamed texture equal those its
// synchronous upload makes. Producers on several threads queue while a device thread uploads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/Bundles/AssetBundle.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/AsyncUploadTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormatSizes.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
template<class T>
T* Produce()
{
    Object* made = ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    EXPECT_NE(made, nullptr);
    return static_cast<T*>(made);
}

// Random texels over a texture's whole CPU copy; answers them.
std::vector<uint8_t> FillTexels(uint8_t* data, uint64_t size, uint32_t seed)
{
    std::vector<uint8_t> texels = test::RandomBytes(static_cast<size_t>(size), seed);
    std::memcpy(data, texels.data(), texels.size());
    return texels;
}
std::vector<uint8_t> FillTexels(Texture2D& texture, uint32_t seed)
{
    TextureImageData* image = const_cast<TextureImageData*>(texture.GetImageData());
    return FillTexels(image->GetData(), image->GetImageSize() * static_cast<uint64_t>(image->GetImageCount()), seed);
}
std::vector<uint8_t> FillTexels(TexelBlockTexture& texture, uint32_t seed)
{
    return FillTexels(texture.GetWritableImageData(), texture.GetImageDataSize(), seed);
}

class StreamedTexturesTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        CreateObjectStore();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.has3DTexture = true;
        caps.maxTextureArraySlices = 2048;
        caps.shaderCaps |= kShaderRequire2DArray | kShaderRequireCubeArray;
    }
    void TearDown() override
    {
        m_Queue.StopThread();
        if (m_Operation != nullptr)
            m_Operation->Release();
        for (InstanceID id : m_Loaded)
            DeleteObjectByInstanceID(id, false);
        DestroyObjectStore();
        TextureTest::TearDown();
    }

    struct Written
    {
        int64_t pathID;
        std::vector<uint8_t> texels;
    };
    // Adds the texture with its texels moved to the file's streamed image, then lets it go.
    Written Add(AssetFileWriter& writer, Texture& texture, std::vector<uint8_t> texels)
    {
        AssetFileObjectOptions options;
        options.streamedDataPath = m_ResourcePath.c_str();
        const int64_t pathID = writer.AddObject(texture, options);
        EXPECT_NE(pathID, 0);
        Object::Delete(&texture);
        return {pathID, std::move(texels)};
    }
    // With the whole chain of its own size (a texture made on a device without non-power-of-two
    // support would otherwise take the padded size's).
    Texture2D* Made2D(int32_t width, int32_t height, const char* name)
    {
        Texture2D* texture = Produce<Texture2D>();
        const int32_t mips = std::bit_width(static_cast<uint32_t>(std::max(width, height)));
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, mips, 0));
        texture->SetName(name);
        texture->SetIsReadable(false);
        return texture;
    }
    InstanceID IdOf(int64_t pathID)
    {
        const InstanceID id = GetObjectStore().InstanceIDForFileObject(String(m_AssetsPath.c_str()), pathID);
        m_Loaded.push_back(id);
        return id;
    }
    Texture* Loaded(int64_t pathID)
    {
        return static_cast<Texture*>(FindInInstanceIDMap(GetObjectStore().InstanceIDForFileObject(String(m_AssetsPath.c_str()), pathID), false));
    }

    void StartLoadingThread()
    {
        LoadObjectsOperation* first = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        m_Queue.AddOperation(first);
        for (int frame = 0; frame < 5000 && !first->IsDone(); ++frame)
        {
            m_Queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(first->IsDone());
        first->Release();
    }
    void QueueLoad(const std::vector<InstanceID>& ids)
    {
        // Textures made on the loading thread take their ids from the device there (any thread
        // may); everything else still reaches the device on this thread.
        device.SetExpectOwnerThread(false);
        StartLoadingThread();
        m_Operation = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        for (InstanceID id : ids)
            m_Operation->GetInstanceIDs().push_back(id);
        m_Queue.AddOperation(m_Operation);
        for (int i = 0; i < 5000 && m_Operation->GetState() != PreloadOperation::kStatePerformed; ++i)
            Thread::SleepSeconds(0.001);
        ASSERT_EQ(m_Operation->GetState(), PreloadOperation::kStatePerformed);
    }
    void UpdateUntilDone()
    {
        for (int frame = 0; frame < 5000 && !m_Operation->IsDone(); ++frame)
        {
            m_Queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(m_Operation->IsDone());
    }

    test::TempFolder m_Folder;
    std::string m_AssetsPath = m_Folder.Join("level.assets");
    std::string m_ResourcePath = m_AssetsPath + ".resS";
    PreloadQueue m_Queue;
    LoadObjectsOperation* m_Operation = nullptr;
    std::vector<InstanceID> m_Loaded;
};

// A bundle's archive opened in place, completed on the calling thread.
class InPlaceBundleLoad : public AssetBundleLoadOperation
{
public:
    explicit InPlaceBundleLoad(const std::string& path) : AssetBundleLoadOperation(kMemDefault), m_Path(path.c_str()) {}
    static InstanceID Load(const std::string& path)
    {
        InPlaceBundleLoad* operation = MORIX_NEW(InPlaceBundleLoad, kMemDefault, path);
        operation->OpenArchiveAtPath(operation->m_Path, 0);
        operation->FinishAndRelease();
        const InstanceID bundle = operation->GetAssetBundleInstanceID();
        operation->Release();
        return bundle;
    }

private:
    String m_Path;
};

const test::KeptUpload* UploadTo(const std::vector<test::KeptUpload>& uploads, TextureID texture)
{
    for (const test::KeptUpload& kept : uploads)
        if (kept.texture == texture)
            return &kept;
    return nullptr;
}

// Every kind with its texels in the resource file, through the loading queue: the queue holds
// the textures back while their uploads are in flight, then integrates them; each device upload
// got exactly the file's bytes and every handle is done.
TEST_F(StreamedTexturesTest, EveryKindLoadsThroughTheLoadingQueueWithTheFilesBytes)
{
    GraphicsCapabilitiesInstance().npotSupport = 0;
    AssetFileWriter writer;
    Texture2D* plain = Made2D(64, 64, "Plain");
    const Written plainFile = Add(writer, *plain, FillTexels(*plain, 1));
    Texture2D* padded = Made2D(100, 100, "Padded");
    const Written paddedFile = Add(writer, *padded, FillTexels(*padded, 2));
    Cubemap* cube = Produce<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, kTexture2DCreateMipmaps, 1, -1, 0));
    cube->SetName("Cube");
    const Written cubeFile = Add(writer, *cube, FillTexels(*cube, 3));
    Texture3D* volume = Produce<Texture3D>();
    ASSERT_TRUE(volume->InitTexture(8, 8, 4, kTexFormatRGBA32, true));
    volume->SetName("Volume");
    const Written volumeFile = Add(writer, *volume, FillTexels(*volume, 4));
    Texture2DArray* layers = Produce<Texture2DArray>();
    ASSERT_TRUE(layers->InitTexture(8, 8, 3, kTexFormatRGBA32, true));
    layers->SetName("Layers");
    const Written layersFile = Add(writer, *layers, FillTexels(*layers, 5));
    CubemapArray* cubes = Produce<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(8, 8, 2, kTexFormatRGBA32, true));
    cubes->SetName("Cubes");
    const Written cubesFile = Add(writer, *cubes, FillTexels(*cubes, 6));
    ASSERT_TRUE(writer.WriteFile(m_AssetsPath.c_str()));
    device.uploads.clear();
    device.cubeUploads.clear();
    device.volumeUploads.clear();
    device.arrayUploads.clear();
    device.cubeArrayUploads.clear();

    const std::vector<int64_t> pathIDs = {plainFile.pathID, paddedFile.pathID, cubeFile.pathID,
                                          volumeFile.pathID, layersFile.pathID, cubesFile.pathID};
    std::vector<InstanceID> ids;
    for (int64_t pathID : pathIDs)
        ids.push_back(IdOf(pathID));
    test::LogCapture log;
    QueueLoad(ids);
    // The first pass only starts the reads: no texture can be integrated yet.
    m_Queue.Update();
    EXPECT_FALSE(m_Operation->IsDone());
    for (InstanceID id : ids)
        EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr) << "integrated before its upload finished";
    UpdateUntilDone();
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    for (int64_t pathID : pathIDs)
    {
        Texture* texture = Loaded(pathID);
        ASSERT_NE(texture, nullptr) << pathID;
        EXPECT_TRUE(AsyncUploadManager::IsCommandDone(texture->GetUploadHandle())) << texture->GetName();
    }
    const test::KeptUpload* plainUpload = UploadTo(device.uploads, Loaded(plainFile.pathID)->GetMainTextureID());
    ASSERT_NE(plainUpload, nullptr);
    EXPECT_EQ(plainUpload->bytes, plainFile.texels);
    EXPECT_EQ(plainUpload->upload.mipCount, 7);
    const test::KeptUpload* cubeUpload = UploadTo(device.cubeUploads, Loaded(cubeFile.pathID)->GetMainTextureID());
    ASSERT_NE(cubeUpload, nullptr);
    EXPECT_EQ(cubeUpload->bytes, cubeFile.texels);
    EXPECT_EQ(cubeUpload->upload.imageSize, cubeFile.texels.size() / 6);
    const test::KeptUpload* volumeUpload = UploadTo(device.volumeUploads, Loaded(volumeFile.pathID)->GetMainTextureID());
    ASSERT_NE(volumeUpload, nullptr);
    EXPECT_EQ(volumeUpload->bytes, volumeFile.texels);
    EXPECT_EQ(volumeUpload->upload.depth, 4);
    const test::KeptUpload* layersUpload = UploadTo(device.arrayUploads, Loaded(layersFile.pathID)->GetMainTextureID());
    ASSERT_NE(layersUpload, nullptr);
    EXPECT_EQ(layersUpload->bytes, layersFile.texels);
    EXPECT_EQ(layersUpload->upload.depth, 3);
    EXPECT_EQ(layersUpload->upload.imageSize, layersFile.texels.size() / 3);
    const test::KeptUpload* cubesUpload = UploadTo(device.cubeArrayUploads, Loaded(cubesFile.pathID)->GetMainTextureID());
    ASSERT_NE(cubesUpload, nullptr);
    EXPECT_EQ(cubesUpload->bytes, cubesFile.texels);
    EXPECT_EQ(cubesUpload->upload.depth, 2);
    EXPECT_EQ(cubesUpload->upload.imageSize, cubesFile.texels.size() / 12);

    // The padded texture: the scaled image under its main id, the stored-format one under the
    // second id it is bound by, both of the padded size.
    Texture2D* paddedLoaded = static_cast<Texture2D*>(Loaded(paddedFile.pathID));
    const test::KeptUpload* primary = UploadTo(device.uploads, paddedLoaded->GetMainTextureID());
    const test::KeptUpload* stored = UploadTo(device.uploads, paddedLoaded->GetSecondaryTextureID());
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(primary->upload.width, 128);
    EXPECT_EQ(stored->upload.width, 128);
    EXPECT_EQ(paddedLoaded->GetTextureID(), paddedLoaded->GetSecondaryTextureID());
    EXPECT_EQ(paddedLoaded->GetImageData(), nullptr) << "no CPU copy";
}

// Loaded at once, a streamed texture's AwakeFromLoad waits for its own upload: when the load
// returns, the device has the texels and the handle is done.
TEST_F(StreamedTexturesTest, ALoadAtOnceWaitsForItsOwnUpload)
{
    AssetFileWriter writer;
    Texture2D* texture = Made2D(32, 16, "AtOnce");
    const Written written = Add(writer, *texture, FillTexels(*texture, 7));
    ASSERT_TRUE(writer.WriteFile(m_AssetsPath.c_str()));
    device.uploads.clear();

    Texture* loaded = static_cast<Texture*>(LoadObjectByInstanceID(IdOf(written.pathID)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(loaded->GetUploadHandle()));
    const test::KeptUpload* upload = UploadTo(device.uploads, loaded->GetMainTextureID());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->bytes, written.texels);
    EXPECT_EQ(Texture::FindByTextureId(loaded->GetMainTextureID()), loaded);
}

// Without non-power-of-two support a 100 x 100 texture is padded to 128 x 128: streamed, its
// job-built fallback images are byte for byte those the synchronous upload makes, mip by mip,
// with the job run inline and on workers.
TEST_F(StreamedTexturesTest, PaddedFallbackImagesEqualThoseOfTheSynchronousUpload)
{
    GraphicsCapabilitiesInstance().npotSupport = 0;
    for (const int32_t workers : {0, 2})
    {
        SCOPED_TRACE(workers);
        test::ScopedJobWorkers jobs(workers);
        Texture2D* source = Made2D(100, 100, "Padded");
        source->SetIsReadable(true);
        const std::vector<uint8_t> texels = FillTexels(*source, 8 + workers);
        device.uploads.clear();
        source->UploadTexture(false);
        ASSERT_EQ(device.uploads.size(), 2u);
        const test::KeptUpload syncPrimary = *UploadTo(device.uploads, source->GetMainTextureID());
        const test::KeptUpload syncStored = *UploadTo(device.uploads, source->GetSecondaryTextureID());

        AssetFileWriter writer;
        const std::string assets = m_Folder.Join("padded" + std::to_string(workers) + ".assets");
        m_AssetsPath = assets;
        m_ResourcePath = assets + ".resS";
        const Written written = Add(writer, *source, texels);
        ASSERT_TRUE(writer.WriteFile(assets.c_str()));
        device.uploads.clear();
        Texture2D* loaded = static_cast<Texture2D*>(LoadObjectByInstanceID(IdOf(written.pathID)));
        ASSERT_NE(loaded, nullptr);
        const test::KeptUpload* streamedPrimary = UploadTo(device.uploads, loaded->GetMainTextureID());
        const test::KeptUpload* streamedStored = UploadTo(device.uploads, loaded->GetSecondaryTextureID());
        ASSERT_NE(streamedPrimary, nullptr);
        ASSERT_NE(streamedStored, nullptr);

        const size_t chain = static_cast<size_t>(CalculateImageSizeWithMips(128, 128, kTexFormatRGBA32, 7));
        for (const auto& [synchronous, streamed] : {std::pair{&syncPrimary, streamedPrimary}, std::pair{&syncStored, streamedStored}})
        {
            EXPECT_EQ(streamed->upload.width, synchronous->upload.width);
            EXPECT_EQ(streamed->upload.height, synchronous->upload.height);
            EXPECT_EQ(streamed->upload.mipCount, synchronous->upload.mipCount);
            ASSERT_GE(synchronous->bytes.size(), chain);
            ASSERT_GE(streamed->bytes.size(), chain);
            for (int32_t mip = 0; mip < 7; ++mip)
            {
                const size_t start = static_cast<size_t>(CalculateImageSizeWithMips(128, 128, kTexFormatRGBA32, mip));
                const size_t size = static_cast<size_t>(CalculateMipLevelSize(128, 128, kTexFormatRGBA32, mip));
                EXPECT_EQ(std::memcmp(streamed->bytes.data() + start, synchronous->bytes.data() + start, size), 0)
                    << (synchronous == &syncPrimary ? "primary" : "stored-format") << " image, mip " << mip;
            }
        }
    }
}

// A bundle unloaded while its streamed texels are being read keeps that file open and says so;
// the upload goes on and completes, and a bundle with nothing in flight closes its files quietly.
TEST_F(StreamedTexturesTest, ABundleDoesNotCloseTheFileOfAReadInFlight)
{
    AssetBundleWriter writer("CAB-streamed");
    writer.GetBundle().SetAssetBundleName("streamed");
    const std::string streamedPath = writer.GetMainStreamedDataPath();
    Texture2D* texture = Made2D(64, 32, "InBundle");
    const std::vector<uint8_t> texels = FillTexels(*texture, 9);
    AssetFileObjectOptions options;
    options.streamedDataPath = streamedPath.c_str();
    writer.AddAsset("assets/streamed.png", *texture, {texture}, options);
    const int64_t pathID = writer.GetMainFile().ResolveReference(texture->GetInstanceID()).m_PathID;
    Object::Delete(texture);
    const std::string bundlePath = m_Folder.Join("streamed.bundle");
    ASSERT_TRUE(writer.Write(bundlePath.c_str()));
    device.uploads.clear();

    AssetBundle* bundle = static_cast<AssetBundle*>(FindInInstanceIDMap(InPlaceBundleLoad::Load(bundlePath), false));
    ASSERT_NE(bundle, nullptr);
    const InstanceID textureID = GetObjectStore().InstanceIDForFileObject(String(writer.GetMainFilePath().c_str()), pathID);
    m_Loaded.push_back(textureID);
    QueueLoad({textureID});
    // The first pass starts the read of the texels. The unload below comes once the read has
    // filled its block and before the block is uploaded: a read the service had not yet opened
    // would find the archive gone, which is what the message warns of.
    m_Queue.Update();
    ASSERT_NE(AsyncUploadManagerInstance(), nullptr);
    AsyncUploadManagerInstance()->WaitForCurrentRead();
    {
        test::LogCapture log;
        AssetBundle::Unload(bundle, false, true);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"AsyncUploadManager: Failed to close file " + streamedPath +
                                                           ". Ensure all async operations are complete before unloading bundles."});
    }
    UpdateUntilDone();
    Texture* loaded = static_cast<Texture*>(FindInInstanceIDMap(textureID, false));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(AsyncUploadManager::IsCommandDone(loaded->GetUploadHandle()));
    const test::KeptUpload* upload = UploadTo(device.uploads, loaded->GetMainTextureID());
    ASSERT_NE(upload, nullptr);
    EXPECT_EQ(upload->bytes, texels);

    // Loaded again and unloaded with nothing in flight: no complaint.
    AssetBundle* again = static_cast<AssetBundle*>(FindInInstanceIDMap(InPlaceBundleLoad::Load(bundlePath), false));
    ASSERT_NE(again, nullptr);
    test::LogCapture log;
    AssetBundle::Unload(again, true, true);
    EXPECT_TRUE(log.Messages().empty());
}

// Five threads acquire and queue commands (the loading thread's part) while a device thread runs
// the upload steps; every command finishes with its own texels. Run under ThreadSanitizer too.
TEST_F(StreamedTexturesTest, ProducersQueueWhileTheDeviceThreadUploads)
{
    constexpr int kProducers = 5;
    constexpr int kPerProducer = 40;
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < kProducers * kPerProducer; ++i)
        blocks.push_back(test::RandomBytes(16 * 16 * 4, 100 + i));
    const test::ResourceFile file = test::WriteResourceFile(m_Folder, "many.assets", blocks);
    AsyncUploadManager manager;
    std::atomic<bool> stop{false};
    std::thread deviceThread([&] {
        // This thread drives the device now, as a render thread would.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        while (!stop.load())
        {
            manager.AsyncResourceUpload(device, 2, 1, 0);
            manager.WaitForCurrentRead();
        }
    });
    std::vector<std::vector<AsyncUploadHandle>> handles(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i)
            {
                const int index = p * kPerProducer + i;
                AsyncUploadCommand* command = manager.AcquireCommand();
                test::Fill2DCommand(*command, static_cast<TextureID>(20000 + index), "Many", file.path,
                                                     file.offsets[static_cast<size_t>(index)], 16, 16);
                handles[static_cast<size_t>(p)].push_back(manager.QueueCommand(command));
            }
        });
    for (std::thread& producer : producers)
        producer.join();
    const bool finished = test::WaitUntil([&] {
        for (const std::vector<AsyncUploadHandle>& list : handles)
            for (const AsyncUploadHandle& handle : list)
                if (!AsyncUploadManager::IsCommandDone(handle))
                    return false;
        return true;
    });
    stop.store(true);
    deviceThread.join();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    ASSERT_TRUE(finished);
    ASSERT_EQ(device.uploads.size(), static_cast<size_t>(kProducers * kPerProducer));
    for (const test::KeptUpload& upload : device.uploads)
    {
        const size_t index = upload.texture - 20000;
        ASSERT_LT(index, blocks.size());
        EXPECT_EQ(upload.bytes, blocks[index]) << index;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
