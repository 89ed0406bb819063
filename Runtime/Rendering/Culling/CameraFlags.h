#pragma once
// The flags a camera's cull and its render take, shared with the culling parameters and the
// render loops below the cameras, which hand them back to the camera's set-up.
//
// Plain values: any thread.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum CameraRenderFlags : int32_t
{
    kRenderFlagNone = 0,
    kRenderFlagRenderDisabled = 1,
    kRenderFlagSetRenderTarget = 4,
    kRenderFlagNoStateRestore = 0x10,
    // The set-up again after a deferred path's depth-texture patch (no set-up step reads it).
    kRenderFlagAfterDepthPatch = 0x20,
    kRenderFlagNoScriptMessages = 0x40,
    // A deferred path's forward leftovers: the set-up keeps the XR viewport as it is.
    kRenderFlagDeferredLeftovers = 0x80,
};
MORIX_ENUM_FLAGS(CameraRenderFlags);

enum CameraCullFlags : int32_t
{
    kCullFlagNone = 0,
    kCullFlagEvenWhenDisabled = 1,
    kCullFlagOcclusion = 2,
    kCullFlagPrepareShadowCulling = 4,
    kCullFlagStereo = 8,
};
MORIX_ENUM_FLAGS(CameraCullFlags);
} // namespace morix
