#pragma once
// What the loading layer asks of the texture module's asynchronous upload manager: its
// per-frame upload step, and whether a loaded texture still has an upload in flight (its
// upload command and fence; the upload has finished once the command's fence moved on).
// The texture module installs the record (see Foundation/Callbacks/UpCallSlot.h);
// without it there is no upload step and no object ever has an upload in flight.
//
// Threads: runFrameUploadStep, isUploadFinished and closeFile on the main thread;
// getPendingUpload on the loading thread, for an object it has just produced.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct AsyncUploadServices
{
    // Runs the graphics device's upload with the current quality level's time slice and
    // buffer size.
    void (*runFrameUploadStep)() = nullptr;
    // For a texture with an upload in flight: true with its command and fence; false for
    // every other object.
    bool (*getPendingUpload)(const Object* object, void*& uploadCommand, int32_t& uploadFence) = nullptr;
    bool (*isUploadFinished)(void* uploadCommand, int32_t uploadFence) = nullptr;
    // Closes the manager's handle on a file that is being unloaded (a bundle's); the manager
    // keeps it, and says so, while an upload still reads from it. Main thread.
    void (*closeFile)(const char* path) = nullptr;
};

void SetAsyncUploadServices(const AsyncUploadServices* services);
const AsyncUploadServices* GetAsyncUploadServices();
} // namespace morix
