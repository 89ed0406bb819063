/*
 * Reads the screen into an image, then saves it to a file on a background thread or copies it into
 * a new texture. RequestScreenshot just stores a request; FrameHook takes it once frame rendering
 * is enabled and hands the pixels to SaveScreenshotThread. Both routes capture through
 * CaptureScreenToImage, which for a size factor of 2 or more renders the display factor times
 * factor times with slightly shifted cameras and weaves the tiles together. The pending request
 * stays on the main thread; the screenshot thread works on a request of its own.
 */
#include "Modules/ScreenCapture/ScreenCapture.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageEncoders.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"

namespace morix::ScreenCapture
{
namespace
{
// Filled on the main thread, then owned by the screenshot thread, which frees the pixels and the
// request.
struct ScreenshotRequest
{
    String path{kMemString};
    ImageBuffer image;
};

// Holds an instance ID and not a pointer: a camera destroyed while the tiles render resolves to
// null and is skipped at the restore.
struct SavedCamera
{
    InstanceID camera = 0;
    Rectf viewport;
};

// The old bias is put back as stored rather than by subtracting the lowering, so no rounding error
// remains.
struct SavedTexture
{
    InstanceID texture = 0;
    float mipBias = 0.0f;
};

// Main-thread state: the pending request and the one screenshot thread.
constinit bool s_Pending = false;
// A function-local static, built on first use and not at program start.
String& PendingPath()
{
    static String path(kMemString);
    return path;
}
constinit int32_t s_PendingSuperSize = 0;
Thread& CaptureThread()
{
    static Thread thread;
    return thread;
}
// Read by the screenshot thread and set from outside it, hence atomic; the acquire load pairs with
// the release store in SetFileWriterForTesting.
constinit std::atomic<FileWriter> s_FileWriter{nullptr};

bool WriteScreenshotFile(const ImageBuffer& image, const String& path)
{
    const FileWriter writer = s_FileWriter.load(std::memory_order_acquire);
    return writer != nullptr ? writer(image, path) : WriteImageToPNGFile(image, path);
}

// The file's missing folders are made, as the log file's are ("shots/a.png" with no "shots"
// yet). False, with errno set, when one cannot be made; the folder is then in failedFolder.
bool CreateParentFolders(const String& path, String& failedFolder)
{
    String partial(kMemTempAlloc);
    partial.Reserve(path.length());
    for (size_t i = 0; i < path.length(); ++i)
    {
        // For "/a/b/c.png" the first slash finds partial empty and is skipped, then "/a" and
        // "/a/b" are made; the file name has no slash after it and is never made a folder. EEXIST
        // is no failure, as the folder may be there already.
        if (path[i] == '/' && !partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
        {
            failedFolder = partial;
            return false;
        }
        partial.push_back(path[i]);
    }
    return true;
}

void* SaveScreenshotThread(void* userData)
{
    ScreenshotRequest* request = static_cast<ScreenshotRequest*>(userData);
    // Screenshot files carry no alpha.
    request->image.ConvertInPlace(request->image.GetWidth(), request->image.GetHeight(), kTexFormatRGB24, kBlitModeCopy);
    String failedFolder(kMemTempAlloc);
    if (!CreateParentFolders(request->path, failedFolder))
    {
        // Copied first, because the calls made for the log line may change errno.
        const int error = errno;
        MORIX_LOG_ERROR("Failed to store screen shot (%s): the folder %s cannot be made: %s", request->path.c_str(), failedFolder.c_str(),
                        std::strerror(error));
    }
    else
    {
        // The system's reason of the failed open or write; none when the image did not encode.
        errno = 0;
        if (!WriteScreenshotFile(request->image, request->path))
        {
            const int error = errno;
            MORIX_LOG_ERROR("Failed to store screen shot (%s): %s", request->path.c_str(),
                            error != 0 ? std::strerror(error) : "the image could not be encoded as PNG");
        }
    }
    // Reached after success and failure alike, so the request is freed exactly once.
    request->image.Free();
    MORIX_DELETE(request, kMemScreenCapture);
    return nullptr;
}

// Null for ID 0, for an ID that finds no object, and for an object that is not a camera; the type
// test makes the cast valid.
Camera* ResolveCamera(InstanceID id)
{
    Object* object = id != 0 ? FindInInstanceIDMap(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

Texture* ResolveTexture(InstanceID id)
{
    Object* object = id != 0 ? FindInInstanceIDMap(id, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(Texture::GetStaticTypeRecord()) ? static_cast<Texture*>(object) : nullptr;
}

void SaveCameras(dynamic_array<SavedCamera>& saved)
{
    CameraManager* manager = GetCameraManagerPtr();
    if (manager == nullptr)
        return;
    for (const dynamic_array<InstanceID>* list : {&manager->GetOnscreenCameras(), &manager->GetOffscreenCameras()})
        for (InstanceID id : *list)
            if (Camera* camera = ResolveCamera(id))
                saved.push_back({id, camera->GetViewportRectForTarget(nullptr, false)});
}

// Sharper sampling while the frame is rendered at s times the size: every 2D texture with
// mipmaps picks log2(s) + 1 levels finer.
void LowerMipBiases(int32_t superSize, dynamic_array<SavedTexture>& saved)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    Object::FindAllOfType(Texture::GetStaticTypeRecord(), textures, false);
    // With superSize 4 this is -log2(4) - 1 = -3, so a bias of 0.5 becomes -2.5.
    const float lowering = -std::log2(static_cast<float>(superSize)) - 1.0f;
    for (Object* object : textures)
    {
        Texture* texture = static_cast<Texture*>(object);
        // Saved before the bias changes, and also for textures whose bias stays, because the
        // settings of every texture listed are applied again at the restore.
        saved.push_back({texture->GetInstanceID(), texture->GetSettings().mipBias});
        if (texture->HasMipMap() && texture->GetDimension() == kTexDim2D)
            texture->GetSettingsForWrite().mipBias += lowering;
        texture->ApplySettings();
    }
}

// The projections that move the rendered picture by (0.5 - column / s, 0.5 - row / s) pixels.
void ShiftCameras(const dynamic_array<SavedCamera>& saved, int32_t superSize, int32_t row, int32_t column)
{
    const float s = static_cast<float>(superSize);
    for (const SavedCamera& entry : saved)
    {
        Camera* camera = ResolveCamera(entry.camera);
        if (camera == nullptr)
            continue;
        // Starts from the camera's own projection for each tile; otherwise the shifts of
        // successive tiles would add up.
        camera->ResetProjectionMatrix();
        const Rectf pixels = camera->GetPixelRect();
        // Clip space is 2 units wide, so one pixel is 1 / (0.5 * width). With s = 2, column 0 and
        // width 100, dx is -0.5 / 50 = -0.01, which is half a pixel; column 1 gives 0.
        const float dx = (static_cast<float>(column) / s - 0.5f) / (0.5f * pixels.width);
        const float dy = (static_cast<float>(row) / s - 0.5f) / (0.5f * pixels.height);
        Matrix4x4f projection = camera->GetProjectionMatrix();
        // An orthographic shift is a plain translation. A perspective one is scaled by view depth
        // and then divided by its negative, so it takes the opposite sign to move the picture the
        // same way.
        if (camera->GetOrthographic())
        {
            projection.Get(0, 3) -= dx;
            projection.Get(1, 3) -= dy;
        }
        else
        {
            projection.Get(0, 2) += dx;
            projection.Get(1, 2) += dy;
        }
        camera->SetProjectionMatrix(projection);
    }
}

// Spreads one tile over the result, leaving gaps that the other tiles fill. With superSize 2, row
// 1 and column 0, tile pixel (row 3, column 5) lands at row 3 * 2 + 1 = 7, column 5 * 2 + 0 = 10.
// Both images must have 4 bytes per pixel.
void Interleave(const ImageBuffer& tile, const ImageBuffer& result, int32_t superSize, int32_t row, int32_t column)
{
    for (int32_t r = 0; r < tile.GetHeight(); ++r)
    {
        const uint32_t* source = reinterpret_cast<const uint32_t*>(tile.GetRow(r));
        uint8_t* destination = result.GetRow(r * superSize + row) + static_cast<size_t>(column) * 4;
        for (int32_t c = 0; c < tile.GetWidth(); ++c)
            std::memcpy(destination + static_cast<size_t>(c) * superSize * 4, source + c, 4);
    }
}

// Expects superSize of at least 2. On true the caller owns result; on false both images are
// already freed and no render state was touched, since the allocations are tested before anything
// is changed.
bool CaptureSuperSized(GfxDevice& device, const RectInt& rect, int32_t superSize, ImageBuffer& result)
{
    result.Allocate(rect.width * superSize, rect.height * superSize, kTexFormatRGBA32);
    ImageBuffer tile;
    tile.Allocate(rect.width, rect.height, kTexFormatRGBA32);
    if (!result.IsValid() || !tile.IsValid())
    {
        result.Free();
        tile.Free();
        return false;
    }
    const bool sRGBWrite = device.GetSRGBWrite();
    dynamic_array<SavedCamera> cameras(kMemDynamicArray);
    SaveCameras(cameras);
    int32_t minimumAniso = 0;
    int32_t maximumAniso = 0;
    // The limits are saved and raised before LowerMipBiases, so its ApplySettings calls run with
    // the new limits in force.
    Texture::GetGlobalAnisotropicFilteringLimits(minimumAniso, maximumAniso);
    Texture::SetGlobalAnisotropicFilteringLimits(16, 16);
    dynamic_array<SavedTexture> textures(kMemDynamicArray);
    LowerMipBiases(superSize, textures);

    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    for (int32_t row = 0; row < superSize; ++row)
    {
        for (int32_t column = 0; column < superSize; ++column)
        {
            ShiftCameras(cameras, superSize, row, column);
            if (frame != nullptr && frame->RenderDisplay != nullptr)
                frame->RenderDisplay(0);
            // The capture must follow the render of the same tile, since the single tile buffer is
            // overwritten on each pass.
            device.CaptureScreenshot(rect, tile.GetData());
            Interleave(tile, result, superSize, row, column);
        }
    }

    // The old limits return before the textures' settings are applied again, mirroring the order
    // of the setup.
    Texture::SetGlobalAnisotropicFilteringLimits(minimumAniso, maximumAniso);
    for (const SavedTexture& entry : textures)
    {
        if (Texture* texture = ResolveTexture(entry.texture))
        {
            texture->GetSettingsForWrite().mipBias = entry.mipBias;
            texture->ApplySettings();
        }
    }
    for (const SavedCamera& entry : cameras)
    {
        if (Camera* camera = ResolveCamera(entry.camera))
        {
            camera->SetNormalizedViewportRect(entry.viewport);
            camera->ResetProjectionMatrix();
        }
    }
    device.SetSRGBWrite(sRGBWrite);
    tile.Free();
    return true;
}
} // namespace

// Captures nothing yet. A second request before the capture replaces the path and size of the
// first, so one file results. Sizes 0 and 1 both mean a plain capture.
void RequestScreenshot(const String& path, int32_t superSize)
{
    PendingPath() = ResolveFileSystemPath(path);
    s_Pending = true;
    s_PendingSuperSize = std::clamp(superSize, 0, kMaxSuperSize);
}

bool IsScreenshotRequested() { return s_Pending; }

// The request is cleared whether or not the capture worked, so a failure is logged once and not
// retried on the next frame.
void TakePendingScreenshot()
{
    if (!s_Pending)
        return;
    ImageBuffer image;
    if (!CaptureScreenToImage(s_PendingSuperSize, image))
    {
        MORIX_LOG_ERROR("Failed to capture screen shot");
    }
    else
    {
        // The image is not freed here on success: its pixels go with the request to the thread.
        ScreenshotRequest* request = MORIX_NEW(ScreenshotRequest, kMemScreenCapture);
        request->path = PendingPath();
        request->image = image;
        // One file at a time: the previous one is written first.
        CaptureThread().Join();
        CaptureThread().Start(&SaveScreenshotThread, request);
    }
    PendingPath() = String(kMemString);
    s_Pending = false;
}

// While frame rendering is off, the request stays pending for a later call.
void FrameHook()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame != nullptr && frame->IsFrameRenderingEnabled != nullptr && frame->IsFrameRenderingEnabled())
        TakePendingScreenshot();
}

// On true the caller must free the image; on false there is nothing left to free. Any superSize
// below 2, negative ones included, takes the plain path.
bool CaptureScreenToImage(int32_t superSize, ImageBuffer& image)
{
    GfxDevice* device = CurrentGfxDevice();
    ScreenManager* screen = ScreenManagerInstance();
    if (device == nullptr || screen == nullptr)
        return false;
    const RectInt rect(0, 0, screen->GetWidth(), screen->GetHeight());
    if (superSize >= 2)
        return CaptureSuperSized(*device, rect, superSize, image);
    image.Allocate(rect.width, rect.height, kTexFormatRGBA32);
    if (!image.IsValid() || !device->CaptureScreenshot(rect, image.GetData()))
    {
        image.Free();
        return false;
    }
    return true;
}

// Runs at once, without the pending request or the thread. Null means that the capture, the
// creation of the texture or its filling failed.
Texture2D* CaptureScreenshotAsTexture(int32_t superSize)
{
    ImageBuffer image;
    // Just the upper bound needs a clamp here, as small values end in the plain path.
    if (!CaptureScreenToImage(std::min(superSize, kMaxSuperSize), image))
    {
        MORIX_LOG_ERROR("Failed to capture screen shot");
        return nullptr;
    }
    Object* made =
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    Texture2D* texture = static_cast<Texture2D*>(made);
    bool filled = false;
    if (texture != nullptr)
    {
        texture->Reset();
        texture->AwakeFromLoad(kAwakeModeClone);
        ImageBuffer level;
        if (texture->InitTexture(image.GetWidth(), image.GetHeight(), kTexFormatRGBA32, kTexture2DCreateUninitialized, 1, -1, 0) &&
            texture->GetWritableImage(level, 0, 0))
        {
            ImageBuffer::Blit(image, level, kBlitModeCopy);
            filled = true;
        }
    }
    image.Free();
    // A texture that could not be initialised or written is deleted, so callers never receive one
    // with undefined pixels.
    if (texture != nullptr && !filled)
    {
        Object::Delete(texture);
        texture = nullptr;
    }
    return texture;
}

// Waits for the file being written, if there is one; a request still pending is not captured by
// this.
void WaitForCaptureThread() { CaptureThread().Join(true); }

// Null brings back the PNG writer. A write that has already loaded the old pointer still finishes
// with it.
void SetFileWriterForTesting(FileWriter writer) { s_FileWriter.store(writer, std::memory_order_release); }
} // namespace morix::ScreenCapture
