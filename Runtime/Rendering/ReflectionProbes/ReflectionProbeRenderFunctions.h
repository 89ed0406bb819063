#pragma once
// What a realtime probe refresh needs from the layers above the probes: rendering the faces of
// a cube target (or a card probe's one picture) from the hidden probe camera, filtering the mips
// of a rendered cube and blend-copying one cube into another (a card is copied as a 2D texture). The camera manager hands its record to the registry's
// per-frame update, which uses it while the refresh queues run; without one (or with a null
// member) that part of a refresh draws nothing.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class ReflectionProbe;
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

// How the probe camera looks at a card probe's picture: orthographic, of this rotation, half
// height and aspect; the capture settings' position is where it stands.
struct ReflectionProbeCardView
{
    Quaternionf rotation = Quaternionf::identity();
    float orthographicSize = 1.0f;
    float aspect = 1.0f;
};

// The probe camera's settings from the probe (position: the transform's, without the box offset).
ReflectionProbeCaptureSettings MakeReflectionProbeCaptureSettings(const ReflectionProbe& probe);

// The current quality level's shadow distance set to the probe's for one capture, put back when
// the scope ends; nothing without quality settings.
class ReflectionProbeShadowDistanceScope
{
public:
    explicit ReflectionProbeShadowDistanceScope(float shadowDistance);
    ~ReflectionProbeShadowDistanceScope();
    ReflectionProbeShadowDistanceScope(const ReflectionProbeShadowDistanceScope&) = delete;
    ReflectionProbeShadowDistanceScope& operator=(const ReflectionProbeShadowDistanceScope&) = delete;

private:
    float m_Previous = 0.0f;
    bool m_Set = false;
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
    // Renders the probe camera once into a card probe's 2D target (viewport the whole target).
    bool (*renderCard)(InstanceID& cameraID, const ReflectionProbeCaptureSettings& settings, const ReflectionProbeCardView& view,
                       RenderTexture& target) = nullptr;
    // Copies a finished card picture into the probe's texture.
    bool (*copyCard)(RenderTexture& source, RenderTexture& destination) = nullptr;
};
} // namespace morix
