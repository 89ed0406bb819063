#pragma once
// The records of an asynchronous texel upload: what a texture fills for its streamed texels
// (AsyncUploadCommand) and the handle it keeps to the queued command (AsyncUploadHandle).
// The manager that queues, reads and uploads the commands is reached through
// GetAsyncUploadManager; until it exists that answers null and nothing is queued.
//
// Threads: commands are filled on the loading thread; the handle is read on the main thread.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsAssets/Formats/TextureFormat.h"

namespace morix
{
class Texture;

// One image as the upload builds it (the scaled and the padded fallback images).
struct AsyncUploadImage
{
    TextureFormat format = kTexFormatNone;
    int32_t width = 0;
    int32_t height = 0;
    uint64_t imageSize = 0;
    int32_t imageCount = 0;
    int32_t mipCount = 0;
};

struct AsyncUploadCommand
{
    // The texture's part.
    TextureID textureId = 0;
    String name;
    TextureFormat fallbackFormat = kTexFormatRGBA32;
    bool downscaleFallback = false;
    int32_t colorSpace = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int32_t mipCount = 1;
    int32_t aniso = 1;
    int32_t dimension = 0;
    int32_t usageMode = 0;
    int32_t filterMode = 0;
    int32_t wrapU = 0;
    int32_t wrapV = 0;
    int32_t wrapW = 0;
    Texture* texture = nullptr;
    int32_t imageCount = 1;
    int32_t count = 0;

    // The kind's part: where the texels lie and how they are laid out.
    TextureFormat format = kTexFormatNone;
    String path;
    uint64_t fileOffset = 0;
    int32_t uploadWidth = 0;
    int32_t uploadHeight = 0;
    int32_t dataWidth = 0;
    int32_t dataHeight = 0;
    uint64_t imageSize = 0;
    // Bytes of one cube face with its mips (cube commands).
    uint64_t faceSize = 0;
    bool hasMipMaps = false;
    bool hasFallbackImages = false;
    AsyncUploadImage scaledImage;
    AsyncUploadImage paddedImage;
    int32_t samplerMipCount = 1;
    bool hasSecondTexture = false;
    TextureID secondTextureId = 0;
};

// A queued command: the command and the generation it was queued under; empty when null.
struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return command == nullptr; }
};

class AsyncUploadManager
{
public:
    virtual ~AsyncUploadManager() = default;
    virtual AsyncUploadCommand* AcquireCommand() = 0;
    virtual AsyncUploadHandle QueueUploadCommand(AsyncUploadCommand* command) = 0;
    virtual bool IsCommandDone(const AsyncUploadHandle& handle) = 0;
};

// Null until the upload manager is built; the texture code then queues nothing.
AsyncUploadManager* GetAsyncUploadManager();
void SetAsyncUploadManager(AsyncUploadManager* manager);
} // namespace morix
