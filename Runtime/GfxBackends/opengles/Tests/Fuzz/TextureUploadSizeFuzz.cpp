// Texture uploads with sizes, formats, mip and face counts from the input, and texel data of
// exactly the size the input names, through a fake driver whose image calls read every byte
// they are handed: an upload must be refused or stay inside the data, converted or not.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Images/TextureUploads.h"
#include "Runtime/GfxBackends/opengles/Tests/Fixtures/FakeTextureGL.h"

namespace
{
template <typename T> T Take(const uint8_t*& data, size_t& size)
{
    T value{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGfxDeviceLayer);
    morix::CreateTextureIdMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    static GraphicsCapabilities caps;
    static GraphicsCapabilitiesGL glCaps;
    static GLApi api(&caps, &glCaps);
    static const bool installed = (test::FakeTextureGL::Install(api, glCaps), true);
    (void)installed;
    test::FakeTextureGL::Reset();

    const GraphicsFormat format = GraphicsFormat(Take<uint8_t>(data, size) % kGraphicsFormatCount);
    const int dimension = 2 + Take<uint8_t>(data, size) % 5;
    const int width = Take<uint16_t>(data, size) % 300;
    const int height = Take<uint16_t>(data, size) % 300;
    const int depth = Take<uint8_t>(data, size) % 12;
    const int mipCount = int(Take<uint8_t>(data, size) % 12) - 1;
    const uint64_t faceDistance = Take<uint32_t>(data, size) % (1u << 20);
    const uint64_t dataSize = Take<uint32_t>(data, size) % (1u << 20);
    const bool sampled = (Take<uint8_t>(data, size) & 1) != 0;
    for (uint32_t& usage : caps.formatUsage)
        usage = kFormatUsageSample;
    // Without the sampling bit the upload converts along the fallback chain.
    if (!sampled)
        caps.formatUsage[format] = 0;
    const GraphicsFormat uploadFormat = caps.FindSupportedSampleFormat(format);
    test::FakeTextureGL::uncompressedFormat = uploadFormat != kFormatNone ? uploadFormat : format;

    std::vector<uint8_t> texels(dataSize);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = i < size ? data[i] : uint8_t(i);
    constexpr GLenum kTargets[5] = {0x0DE1, 0x806F, 0x8513, 0x8C1A, 0x9009};
    const TextureID id = 77;
    TextureGLES* record = GetOrCreateTexture(api, kTargets[dimension - 2], id);
    if (record != nullptr)
        UploadTextureImageWithFallback(api, id, *record, format, texels.empty() ? nullptr : texels.data(), texels.size(), faceDistance,
                                       width, height, depth, mipCount);
    EraseTextureGLES(id);
    return 0;
}
