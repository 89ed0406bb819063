#pragma once
// FlareManager: the process-wide flare registry. One entry per live flare source (a LensFlare
// or a Light whose flare is set), claimed with AddFlare and freed with RemoveFlare; slots are
// never removed, so handles stay valid, and a freed slot is skipped until it is claimed again.
// Per flare-drawing camera (a FlareLayer), one visibility value per slot (0 hidden, 1 shown):
// every camera's array has exactly as many values as there are slots.
//
// RenderFlares (between a camera's halo-and-flare events) updates the current camera's
// visibility on job threads (batches of ten sources, each ray-cast through the physics query
// interfaces when they exist) and then draws one quad per element of every visible flare,
// with one pass activation per run of equal textures.
//
// Threads: main thread only; the visibility jobs write only the values of their own entries
// while the main thread waits for them.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
class Flare;
class Material;
struct FlareElement;

struct FlareEntry
{
    ColorRGBA color;
    // Set by each visibility update: the world position, or the world direction of the
    // transform's +Z for a directional source.
    Vector3f position;
    InstanceID flareID = 0;
    Transform* transform = nullptr;
    uint32_t layerMask = ~0u;
    // Layers whose colliders do not hide the source.
    uint32_t ignoreLayers = ~0u;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = false;
};

// What the vertex writer needs of one drawn flare.
struct FlareDrawData
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    float brightness = 0.0f;
    ColorRGBA color;
    int32_t textureLayout = 0;
    float fogDensity = 0.0f;
    float directionalDistance = 0.0f;
    bool directional = false;
    bool useFog = false;
    // The colour bytes are re-linearised for a linear colour space.
    bool linearColorSpace = false;
    bool stereo = false;
    Vector3f position;
    float halfTexel[2] = {0.0f, 0.0f};
    int32_t elementCount = 0;
    const FlareElement* elements = nullptr;
};

// One flare vertex: position, colour bytes r, g, b, a, first texture coordinate.
struct FlareVertex
{
    float x, y, z;
    uint8_t rgba[4];
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

// The channels of a flare vertex: position, colour and the first texture coordinate.
constexpr uint32_t kFlareVertexChannels = 13;

// Writes the four vertices of each element of the flare (view-space quads, or world-space
// quads facing the camera when stereo). Any thread.
void FlareVertexJob(const FlareDrawData& data, FlareVertex* vertices);

class FlareManager
{
public:
    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    int32_t AddFlare();
    // Sets every field of the slot but its position; the slot becomes used.
    void UpdateFlare(int32_t handle, const Flare* flare, Transform* transform, bool directional, const ColorRGBA& color, float brightness,
                     float fadeSpeed, uint32_t layerMask, uint32_t ignoreLayers);
    void RemoveFlare(int32_t handle);
    // A fresh array of zeros (replacing any the camera had).
    void AddCamera(Camera* camera);
    void RemoveCamera(Camera* camera);

    void RenderFlares(const Matrix4x4f& worldToCamera);
    // The current camera's visibility; frameDelta is the frame's time step while the world
    // plays, else 1.
    void UpdateVisibility(float frameDelta);
    void UpdateMaterial();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null when the camera draws no flares.
    dynamic_array<float>* GetVisibility(const Camera* camera);
    Material* GetMaterial() const;

private:
    struct CameraVisibility
    {
        explicit CameraVisibility(Camera* owner);
        Camera* camera = nullptr;
        dynamic_array<float> values;
    };
    CameraVisibility* FindCamera(const Camera* camera);

    dynamic_array<CameraVisibility*> m_Cameras;
    dynamic_array<FlareEntry> m_Entries;
    InstanceID m_Material = 0;
};

FlareManager& GetFlareManager();
// Null before the first use and after shutdown.
FlareManager* GetFlareManagerPtr();
// Frees the registry (its material is an ordinary object and stays).
void DestroyFlareManager();

// At the rendering layer's start-up: the lights' entries in this registry
// (Lighting/LightFlares.h). The clean-up removes them.
void InstallLightFlareEntries();
void RemoveLightFlareEntries();

// The frame's time step as flares fade with it: the time manager's delta while one runs, else 1.
float GetFlareFrameDelta();
} // namespace morix
