#pragma once
// The camera's side of one cull as the culling code receives it: which camera culls, whether
// it culls only for the main view, and the block handed on to after-cull callbacks.
//
// Threads: main thread.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct CameraCullData
{
    InstanceID cameraInstanceID = 0;
    bool mainOnly = false;
    // Passed as is to the after-cull callbacks of each renderer type.
    void* secondaryData = nullptr;
};
} // namespace morix
