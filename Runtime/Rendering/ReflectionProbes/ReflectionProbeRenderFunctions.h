#pragma once
// What a realtime probe refresh needs from the layers above the probes: rendering the faces of
// a cube target from the hidden probe camera, filtering the mips of a rendered cube and
// blend-copying one cube into another. The camera manager hands its record to the registry's
// per-frame update, which uses it while the refresh queues run; without one (or with a null
// member) that part of a refresh draws nothing.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
class RenderTexture;

// The probe camera's settings for one capture.
struct ReflectionProbeCaptureSettings
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    uint32_t clearFlags = 1;
    // Already quantised to 8 bits per channel, alpha 1.
    ColorRGBA background;
    uint32_t cullingMask = ~0u;
    bool occlusionCulling = true;
};

struct ReflectionProbeRenderFunctions
{
    // Renders the faces in the mask into the cube target from the probe camera; cameraID holds
    // the camera's instance ID, made ("Reflection Probes Camera") when it no longer resolves.
    bool (*renderCubeFaces)(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, RenderTexture& target,
                            uint32_t faceMask) = nullptr;
    // The cube convolution of source over the mip range (last -1: through the last level), the
    // partner serving as the second texture.
    int32_t (*filterCubemapMips)(RenderTexture& source, RenderTexture& partner, uint32_t faceMask, int32_t firstMip, int32_t lastMip,
                                 bool final) = nullptr;
    bool (*blendCubemaps)(RenderTexture& a, RenderTexture& b, RenderTexture& destination, float t) = nullptr;
};
} // namespace morix
