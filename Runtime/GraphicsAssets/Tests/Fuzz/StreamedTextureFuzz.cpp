// The streamed upload of a 2D texture or a cube over hostile resource data. The input: a flag
// byte (bit 0 a Cubemap, bit 1 a device with non-power-of-two support, bit 2 mips, bit 3 usage
// mode 6), a format index into the table below, the width and height (1 to 128, the cube takes
// the width), then the bytes of the resource file the texture's texels are streamed from. The
// texture is made with those extents, its texels said to lie in the file, and loaded: the
// upload reads the file, decodes crunched data, builds padded fallback images and uploads.
// What must hold: every upload stays inside what was read or decoded (the device touches the
// first and last byte of each), and the texture's command is done when the load returns.

#include <cstddef>
#include <cstdint>

#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Tests/Fuzz/ObjectReadFuzzInput.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 17;
constexpr const char kStreamPath[] = "mem:/fuzz/streamed.resS";

constexpr TextureFormat kFormats[] = {kTexFormatRGBA32,       kTexFormatRGB24,        kTexFormatAlpha8, kTexFormatRGBAHalf,
                                      kTexFormatDXT1,         kTexFormatDXT5,         kTexFormatBC4,    kTexFormatBC5,
                                      kTexFormatBC6H,         kTexFormatBC7,          kTexFormatDXT1Crunched,
                                      kTexFormatDXT5Crunched, kTexFormatETC_RGB4Crunched};

class TouchingGfxDevice final : public NullGfxDevice
{
public:
    TouchingGfxDevice() : NullGfxDevice(GfxDeviceRenderer::Null) {}
    void UploadTexture2D(TextureID, const GfxTextureUpload& upload) override { fuzz::TouchUploadedBytes(upload); }
    void UploadTextureCube(TextureID texture, const GfxTextureUpload& upload) override { UploadTexture2D(texture, upload); }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    static TouchingGfxDevice s_Device;
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    GraphicsCapabilitiesInstance().maxTextureSize = 16384;
    GetVirtualFileSystem()->AcquireMemoryFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > kMaxInputSize)
        return 0;
    const bool cube = (data[0] & 1) != 0;
    GraphicsCapabilitiesInstance().npotSupport = (data[0] & 2) != 0 ? 2 : 0;
    const TextureFormat format = kFormats[data[1] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int32_t width = 1 + data[2] % 128;
    const int32_t height = cube ? width : 1 + data[3] % 128;
    const uint8_t* file = data + 4;
    const size_t fileSize = size - 4;

    // The read service keeps the previous input's handle: closed before the file is replaced.
    const String path(kStreamPath);
    AsyncReadCloseFile(path);
    CheckOrAbort(WriteBytesToFile(file, fileSize, path));

    const TypeRecord* type = cube ? Cubemap::GetStaticTypeRecord() : Texture2D::GetStaticTypeRecord();
    Texture2D* texture = static_cast<Texture2D*>(ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister));
    const Texture2DCreationFlags flags = (data[0] & 4) != 0 ? kTexture2DCreateMipmaps : kTexture2DCreateNone;
    if (texture->InitTexture(width, height, format, flags, 1, -1, 0))
    {
        texture->SetUsageMode((data[0] & 8) != 0 ? kTextureUsageModeKeepPaddedSize : 0);
        texture->GetStreamDataForWrite().path = path;
        texture->GetStreamDataForWrite().offset = 0;
        texture->GetStreamDataForWrite().size = static_cast<uint32_t>(fileSize);
        texture->AwakeOnLoadingThread();
        const AsyncUploadHandle handle = texture->GetUploadHandle();
        texture->AwakeFromLoad(kAwakeModeLoadedFromFile);
        CheckOrAbort(handle.IsEmpty() || AsyncUploadManager::IsCommandDone(handle));
    }
    Object::Delete(texture);
    return 0;
}
