/*
 * Each device override hands the call to SpyGfxDevice and then appends to a public list that tests
 * read. The fixture saves the process-wide capabilities and texture settings in SetUp, installs
 * its own device as both main and backend device, and undoes this in TearDown. Teardown order
 * matters: textures are deleted while the device is still installed, held upload data is let go
 * next, and only then are settings and device pointers put back. Textures made through the fixture
 * are owned by its list unless a test takes them out.
 */
#pragma once
// What the texture tests share: a spy device that also keeps every 2D upload it receives (its
// record and a copy of its texels) and may hold the uploaded image data as a threaded device
// would; a fixture that makes it the device of the test with capabilities of the test's choice
// and puts the process-wide texture state back afterwards; and textures that go with the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix::test
{
// The built-in textures' table never deletes its textures: a test that made them empties the
// table, then deletes each texture once (a texture may fill several slots).
inline void DestroyBuiltinTextures()
{
    // Filled before CleanupBuiltinTextures, because the pointers are read from the slots that call
    // empties; a null slot is skipped.
    std::set<Texture*> made;
    for (int32_t slot = 0; slot < kBuiltinTextureSlotCount; ++slot)
        if (Texture* texture = GetBuiltinTexture(slot))
            made.insert(texture);
    CleanupBuiltinTextures();
    for (Texture* texture : made)
        Object::Delete(texture);
}

// The record is copied with its data pointer as it stands, so that pointer still names the
// caller's memory and may be stale once the upload returns. Read the texels from bytes, which
// stays empty when the upload carried no data.
struct KeptUpload
{
    TextureID texture = 0;
    GfxTextureUpload upload;
    std::vector<uint8_t> bytes;
};

class UploadSpyDevice : public SpyGfxDevice
{
public:
    using SpyGfxDevice::SpyGfxDevice;
    // Covers a device used without the fixture; after a TearDown the held list is already empty
    // and this does nothing.
    ~UploadSpyDevice() override { ReleaseHeld(); }

    void UploadTexture2D(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTexture2D(texture, upload);
        // The reference is good only until the next append to the same list, so the entry is
        // filled at once.
        KeptUpload& kept = uploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
    }
    // Kept in a list of its own, as are the 3D and array kinds, so UploadsTo does not find it.
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTextureCube(texture, upload);
        KeptUpload& kept = cubeUploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
    }
    void UploadTexture3D(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTexture3D(texture, upload);
        KeptUpload& kept = volumeUploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
    }
    void UploadTexture2DArray(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTexture2DArray(texture, upload);
        KeptUpload& kept = arrayUploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
    }
    void UploadTextureCubeArray(TextureID texture, const GfxTextureUpload& upload) override
    {
        SpyGfxDevice::UploadTextureCubeArray(texture, upload);
        KeptUpload& kept = cubeArrayUploads.emplace_back();
        kept.texture = texture;
        kept.upload = upload;
        if (upload.data != nullptr)
            kept.bytes.assign(upload.data, upload.data + upload.dataSize);
    }
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, GraphicsFormat format, int mipCount) override
    {
        // The base's answer is dropped: the caller gets sparseTile, which a test can change
        // beforehand to try another tile size.
        SpyGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount);
        sparseFormat = format;
        return sparseTile;
    }
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int size, int stride) override
    {
        SpyGfxDevice::UploadSparseTextureTile(texture, tileX, tileY, mip, data, size, stride);
        SparseTile& tile = sparseTiles.emplace_back();
        // A null pointer and a size of zero both leave bytes empty; hasData tells the two apart.
        tile = {texture, tileX, tileY, mip, data != nullptr, size, stride, {}};
        if (data != nullptr && size > 0)
            tile.bytes.assign(data, data + size);
    }
    void ReleaseTextureUploadData(TextureUploadData* data) override
    {
        // While holding, the base is not called, so the data keeps its reference until
        // ReleaseHeld. Clearing the flag later does not release what is already held.
        if (holdUploadData)
            held.push_back(data);
        else
            SpyGfxDevice::ReleaseTextureUploadData(data);
    }
    void ReleaseHeld()
    {
        // One reference is dropped per entry, and the list is then cleared so that a second call
        // cannot drop them again.
        for (TextureUploadData* data : held)
            data->ReleaseUploadReference();
        held.clear();
    }
    std::vector<KeptUpload> UploadsTo(TextureID texture) const
    {
        // Returns copies in upload order, so the result stays valid when later uploads grow the
        // list.
        std::vector<KeptUpload> found;
        for (const KeptUpload& kept : uploads)
            if (kept.texture == texture)
                found.push_back(kept);
        return found;
    }

    std::vector<KeptUpload> uploads;
    std::vector<KeptUpload> cubeUploads;
    std::vector<KeptUpload> volumeUploads;
    std::vector<KeptUpload> arrayUploads;
    std::vector<KeptUpload> cubeArrayUploads;
    // The tile size CreateSparseTexture answers, the format it was asked for and the tiles.
    struct SparseTile
    {
        TextureID texture;
        int tileX;
        int tileY;
        int mip;
        bool hasData;
        int size;
        int stride;
        std::vector<uint8_t> bytes;
    };
    SparseTextureInfo sparseTile{128, 128};
    GraphicsFormat sparseFormat = static_cast<GraphicsFormat>(0);
    std::vector<SparseTile> sparseTiles;
    bool holdUploadData = false;
    std::vector<TextureUploadData*> held;
};

class TextureTest : public ::testing::Test
{
protected:
    // A derived fixture with its own SetUp must call this one, since TearDown writes back the
    // values saved here.
    void SetUp() override
    {
        // The whole struct is copied before any change, so capabilities a test alters in its body
        // are undone too.
        m_Caps = GraphicsCapabilitiesInstance();
        GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
        caps.maxTextureSize = 16384;
        caps.npotSupport = 2;
        caps.hasMipMaxLevel = true;
        for (bool& supported : caps.supportsTextureFormat)
            supported = true;
        m_MasterLimit = Texture::GetMasterTextureLimit();
        m_AnisoMode = Texture::GetAnisotropicFilteringMode();
        Texture::GetGlobalAnisotropicFilteringLimits(m_MinAniso, m_MaxAniso);
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        // Names the thread running the test as the backend device's owner.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    void TearDown() override
    {
        for (Texture* texture : m_Textures)
            Object::Delete(texture);
        // Comes after the deletions so that data handed back during them, with holdUploadData set,
        // is released as well.
        device.ReleaseHeld();
        Texture::SetMasterTextureLimit(m_MasterLimit, false);
        Texture::SetGlobalAnisotropicFilteringLimits(m_MinAniso, m_MaxAniso);
        Texture::SetAnisotropicFilteringMode(m_AnisoMode, true);
        // The device is a member and dies with the fixture, so neither global pointer may go on
        // naming it.
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
        GraphicsCapabilitiesInstance() = m_Caps;
    }

    // A texture of the kind, deleted at tear-down.
    template<class Kind>
    Kind* MakeTexture(MemoryLabel label = kMemBaseObject)
    {
        Kind* texture =
            static_cast<Kind*>(ProduceObject(Kind::GetStaticTypeRecord(), Kind::GetStaticTypeRecord(), 0, label, CreationMode::kRegister));
        // EXPECT lets the test run on after a failure, so a caller can receive null; a null is not
        // listed for deletion.
        EXPECT_NE(texture, nullptr);
        if (texture != nullptr)
            m_Textures.push_back(texture);
        return texture;
    }
    Texture2D* MakeTexture2D(MemoryLabel label = kMemBaseObject) { return MakeTexture<Texture2D>(label); }
    // A texture something else deletes.
    void Forget(Texture* texture) { std::erase(m_Textures, texture); }
    // Ends a texture before the test does (the fixture forgets it).
    void Destroy(Texture* texture)
    {
        // Taken off the list first, or TearDown would delete it a second time.
        std::erase(m_Textures, texture);
        Object::Delete(texture);
    }

    UploadSpyDevice device;

private:
    GraphicsCapabilities m_Caps;
    int32_t m_MasterLimit = 0;
    int32_t m_AnisoMode = 1;
    int32_t m_MinAniso = 9;
    int32_t m_MaxAniso = 16;
    std::vector<Texture*> m_Textures;
};

// An RGBA32 texel as bytes r, g, b, a.
struct Texel
{
    uint8_t r, g, b, a;
    bool operator==(const Texel&) const = default;
};
inline Texel TexelAt(const uint8_t* rgba, int32_t width, int32_t x, int32_t y)
{
    // Rows are taken as tightly packed, 4 bytes a texel: with width 4, texel (1, 2) starts at byte
    // (2 * 4 + 1) * 4 = 36. Nothing is range-checked, so x and y must lie inside the image.
    const uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
} // namespace morix::test
