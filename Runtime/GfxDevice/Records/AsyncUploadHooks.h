#pragma once
// The streamed texel upload as the device layer sees it. The upload manager lives with the
// textures, above this layer: the device's ProcessAsyncUploads and WaitForAsyncUpload reach
// it through the record below, which the graphics assets install at start-up (see
// Foundation/Callbacks/UpCallSlot.h). Without the record both operations do nothing.
//
// AsyncUploadHandle names one queued upload command and the version it was queued under; the
// command is done once its version has moved on. The device layer only carries handles (the
// threaded client records them for the render thread) and never looks inside a command.
//
// Threads: the hooks are called on the thread that drives the device (the render thread
// behind a threaded client); a handle is a plain value any thread may copy.

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GfxDevice;
struct AsyncUploadCommand;

struct AsyncUploadHandle
{
    AsyncUploadCommand* command = nullptr;
    uint32_t version = 0;
    // Always 0: the handle travels through the command stream as 16 bytes, none left unset.
    uint32_t reserved = 0;

    bool IsEmpty() const { return command == nullptr; }
};

struct GfxAsyncUploadHooks
{
    // One time-sliced step of the upload on the device; the step stops after the command of
    // stopTextureId (0 stops at none).
    void (*asyncResourceUpload)(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId) = nullptr;
    // Blocks until the oldest read in flight has finished, when there is one.
    void (*waitForCurrentRead)() = nullptr;
    bool (*isCommandDone)(const AsyncUploadHandle& handle) = nullptr;
};

void SetGfxAsyncUploadHooks(const GfxAsyncUploadHooks* hooks);
const GfxAsyncUploadHooks* GetGfxAsyncUploadHooks();
} // namespace morix
