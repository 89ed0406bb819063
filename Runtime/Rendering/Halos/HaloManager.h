#pragma once
// HaloManager: the one list of halos, from Halo components and from lights that draw a halo.
// Each owner adds a record (AddHalo hands out a handle), keeps it up to date (UpdateHalo) and
// removes it when it leaves (RemoveHalo). Once per camera the built-in loop asks RenderHalos
// to draw every halo in front of the camera, after the opaque geometry and the sky: the
// records are copied into batches of 64, each batch filled on a job worker into one chunk of
// the device's dynamic geometry buffer and the chunk drawn as a single triangle strip.
//
// Threads: main thread, except FillHaloGeometry, which runs on job workers and reads only the
// batch it is given.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"

namespace morix
{
class Material;
class Shader;
class Transform;
class ShaderPassContext;

struct HaloRecord
{
    // Places the halo; not owned (its owner removes the record before the transform goes).
    const Transform* transform = nullptr;
    Vector3f worldPosition{0.0f, 0.0f, 0.0f};
    Vector3f viewPosition{0.0f, 0.0f, 0.0f};
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

constexpr uint32_t kHaloVerticesPerHalo = 21;
constexpr uint32_t kHaloBatchCapacity = 64;

struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f texCoord;
};
static_assert(sizeof(HaloVertex) == 24, "a halo vertex is 24 bytes");

// What one fill job reads: its own copies of the records.
struct HaloBatch
{
    HaloRecord halos[kHaloBatchCapacity];
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    uint32_t count = 0;
    bool stereo = false;
    bool linearColorSpace = false;
};

// Writes 21 vertices per halo of the batch: view-space quads facing the camera, or world-space
// ones turned toward the camera position in stereo. out holds 21 × batch.count vertices.
void FillHaloGeometry(const HaloBatch& batch, HaloVertex* out);

// What RenderHalos takes of the camera that renders.
struct HaloCameraView
{
    uint32_t cullingMask = ~0u;
    bool stereo = false;
    Vector3f position{0.0f, 0.0f, 0.0f};
};

class HaloManager
{
public:
    HaloManager();
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    // The last record's handle + 1 (1 for an empty list).
    int32_t AddHalo();
    // Nothing for a handle that is not in the list.
    void UpdateHalo(int32_t handle, const Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size);
    void RemoveHalo(int32_t handle);
    // replacementShader: the one the cull results carry (null for none); a camera rendering
    // with one draws no halos.
    bool HasHalos(const Shader* replacementShader) const;
    // Draws every halo at least one size in front of the camera whose layer the camera's
    // culling mask shows, with pass 0 of the light-halo built-in shader.
    void RenderHalos(const Shader* replacementShader, const HaloCameraView& camera, ShaderPassContext& context,
                     const Matrix4x4f& worldToCamera);

    const dynamic_array<HaloRecord>& GetRecords() const { return m_Records; }
    const HaloRecord* FindRecord(int32_t handle) const;

private:
    HaloRecord* FindWritableRecord(int32_t handle);
    Material* GetHaloMaterial();

    dynamic_array<HaloRecord> m_Records;
    // Held by instance ID: the hidden material may be destroyed with the objects around it.
    int32_t m_Material = 0;
};

// The list lives with the camera manager, from the rendering layer's start-up to its clean-up.
void CreateHaloManager();
void DestroyHaloManager();
// Null outside that life.
HaloManager* GetHaloManager();
} // namespace morix
