#pragma once
// The geometry both deferred lighting paths draw a light with, using whatever shader pass the
// caller activated: a quad over the light's screen rectangle (directional and area lights, and
// lights the caller asks to draw as a quad, typically because the camera sits inside them), the
// built-in "pyramid.fbx" for spot lights and a sphere for point lights ("icosphere.fbx" when
// the light covers more than a quarter of the view height, else the coarse "icosahedron.fbx").
//
// The meshes are kept by instance ID, so an unloaded one is found missing and loaded again:
//
//     LoadLightVolumeMeshes();                      // once before the first light of a frame
//     const int32_t channels = material.SetPass(...);
//     DrawLightShape(*device, view, light, position, lightToWorld, crossesNearPlane, channels);
//
// A light whose mesh is missing is not drawn (one error per mesh); DrawLightShape says so.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
struct CameraView;
class GfxDevice;
class Mesh;
struct VisibleLight;
enum class LightType : int32_t;

// The ids the shapes and the cookie code share, filled at start-up and by LoadLightVolumeMeshes.
struct LightVolumeMeshes
{
    int32_t lightTexture0PropertyID = 0;
    InstanceID pyramid = 0;
    InstanceID icosphere = 0;
    InstanceID icosahedron = 0;
};

LightVolumeMeshes& GetLightVolumeMeshes();

// Keeps each mesh whose stored ID still names a live mesh, else asks the built-in resources for
// it (0 when they have none, tried again next call). Order: icosahedron, icosphere, pyramid.
void LoadLightVolumeMeshes();

enum class LightShape : int32_t
{
    Quad,
    Pyramid,
    Icosphere,
    Icosahedron,
};

// The shape a light is drawn as; screenHeight is its screen rectangle's height (0..1).
LightShape ChooseLightShape(LightType type, bool drawAsQuad, float screenHeight);
// The model matrix of a volume shape: spot lights the light-to-world matrix scaled by
// (r / c, r / c, r) with c the spot cotangent; point lights a translation to the position with
// uniform scale r.
Matrix4x4f LightShapeModelMatrix(LightShape shape, const Matrix4x4f& lightToWorld, const Vector3f& position, float range,
                                 float spotCotangent);

// The world point of the viewport point (x, y) (0..1 over the camera's view) at distance depth
// in front of the camera, along the ray through it.
Vector3f ViewportPointAtDistance(const CameraView& view, float x, float y, float depth);

// One quad over rect (viewport 0..1) at distance depth in front of the camera: corners
// (x, y), (x, y + h), (x + w, y + h), (x + w, y), each with (cx, cy, 0) as its position and its
// world point at that depth as its normal.
void DrawViewportQuad(GfxDevice& device, const CameraView& view, uint32_t passChannels, const Rectf& rect, StereoscopicEye eye,
                      float depth);
void DrawViewportQuadForPass(GfxDevice& device, const CameraView& view, uint32_t passChannels, const Rectf& rect, float depth);

// Draws the light's shape; false when its mesh is missing (nothing drawn).
bool DrawLightShape(GfxDevice& device, const CameraView& view, const VisibleLight& light, const Vector3f& lightPosition,
                    const Matrix4x4f& lightToWorld, bool drawAsQuad, uint32_t passChannels);
} // namespace morix
