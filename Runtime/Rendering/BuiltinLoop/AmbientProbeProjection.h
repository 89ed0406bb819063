#pragma once
// The ambient probe of a skybox: the sky is drawn into the six faces of a small cube around the
// origin, each face is read back, and its texels are integrated into a second-order
// spherical-harmonics probe, already convolved with the cosine lobe and scaled for direct
// evaluation in shaders. UpdateAmbientProbeFromSkybox gives the render settings that probe in
// skybox mode.
//
// The skybox itself is drawn by the sky's drawing (SkyboxDrawing.h): the pass of a six-pass
// material for the face, or the material's regular drawing along the face's view.
//
// Threads: main thread; it drives the device and reads back synchronously.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
class Material;
class RenderSettings;
struct SphericalHarmonicsL2;

struct AmbientProjectionFace
{
    Vector3f right;
    Vector3f up;
    Vector3f forward;
    // The pass a six-pass skybox material draws the face with.
    int32_t skyboxPass;
};

// +X, -X, +Y, -Y, +Z, -Z, in drawing order. The view direction through face coordinates (s, t)
// is s right + t up - forward.
extern const AmbientProjectionFace kAmbientProjectionFaces[6];

constexpr int32_t kAmbientProjectionSize = 64;
// Readback formats: four bytes A, R, G, B, or four floats in that order.
constexpr int32_t kAmbientReadbackBytes = 5;
constexpr int32_t kAmbientReadbackFloats = 6;

// Adds one face's n x n texels (rows bottom to top) to the probe: each texel weighted by its
// solid angle, the face scaled to a sixth of the sphere. Bytes are scaled by 1/255; with
// gammaToLinear each channel is linearised first. Another format adds nothing.
void AccumulateSkyFace(const AmbientProjectionFace& face, const void* texels, int32_t size, int32_t readbackFormat, bool gammaToLinear,
                       SphericalHarmonicsL2& inOut);

// The one capture of a sky into six cube faces, shared by the ambient probe and realtime GI's
// environment: on the calling thread's device (a frame begun when none runs), into a temporary
// size x size target with depth (ARGBHalf read back as floats where the device renders it, else
// ARGB32 as bytes), a 90 degree view along each face of kAmbientProjectionFaces, cleared to
// black, the six-pass material's face pass or the whole sky drawn, the face read back and handed
// to the caller. The sky's shader sees the sun from sunDirection (w 0) and no light colour.
// With flipTopFirstRows, culling is inverted and a device whose texture coordinates start at
// the top has each face's rows turned; else the projection is inverted. Everything it changes
// of the device is put back.
struct SkyboxCaptureSetup
{
    int32_t size = kAmbientProjectionSize;
    Vector3f sunDirection = Vector3f(0.0f, 0.0f, -1.0f);
    bool flipTopFirstRows = false;
};
// One face read back: its index in kAmbientProjectionFaces, size x size texels in the readback
// format (kAmbientReadbackBytes or kAmbientReadbackFloats), and whether they are gamma-space
// values to be linearised (an sRGB target, or a gamma project).
using SkyboxCaptureFaceFunction = void (*)(int32_t face, const void* texels, int32_t readbackFormat, bool linearInput, void* user);
// False (no face handed over) without a device that can render, or without a target.
bool CaptureSkyboxFaces(Material& skybox, const SkyboxCaptureSetup& setup, SkyboxCaptureFaceFunction faceFunction, void* user);
// The direction the ambient probe's capture shows the sun from: its transform's forward axis.
Vector3f GetAmbientProjectionSunDirection();

// Adds the skybox's probe to inOut. False (inOut untouched) without a temporary texture or
// when the device cannot render.
bool ProjectSkyboxToAmbientProbe(Material& skybox, SphericalHarmonicsL2& inOut);
// Zeroes out, then projects a non-null material; false for null.
bool ProjectSkyboxAmbientProbe(Material* skybox, SphericalHarmonicsL2& out);
// In skybox ambient mode with a sky material, the sky's projected probe becomes the settings'
// ambient probe (nothing when it agrees with the stored one); then the probe for rendering is
// rebuilt.
void UpdateAmbientProbeFromSkybox(RenderSettings& settings);
} // namespace morix
