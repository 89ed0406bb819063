#pragma once
// Projector (class 119): projects its material onto every renderer inside a frustum placed at
// its game object, looking along local +Z. While enabled and active it sits in the camera
// manager's projector map under the render queue of its material (taken when it is added, so
// a later material change moves it only when it is added again). A queue built with
// projectors ends with one node per projector that touches something; the render loop calls
// that node back at its queue and it draws each listed renderer again with every pass of the
// material, after placing "morix_Projector", "morix_ProjectorDistance" and
// "morix_ProjectorClip" in the device's built-in matrices.
//
// Threads: main thread, except DrawRenderNode (the render loop's thread and its device).

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class Material;
class RenderNodeQueue;
class SharedMaterialData;
struct PageAllocationCursor;
class ShaderPassContext;

// The queue every projector without a resolvable material sorts under, and the one 2000
// (geometry) is moved to so that projectors draw after the opaque renderers.
constexpr int32_t kProjectorDefaultRenderQueue = 2501;

// The custom data of one projector node, in the queue's pages until the queue is cleared.
struct ProjectorRenderData
{
    // One reference, dropped by the node's cleanup.
    SharedMaterialData* materialData = nullptr;
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f frustumMatrix;
    Material* material = nullptr;
    int32_t subShaderIndex = 0;
    int32_t passCount = 0;
    int32_t nodeCount = 0;
    // Ascending indices into the queue's renderer nodes.
    uint32_t* nodeIndices = nullptr;
};

class Projector : public Behaviour
{
public:
    explicit Projector(MemoryLabel label);
    ~Projector() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    // Keeps the clip planes apart and the field of view, aspect and size away from zero.
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void GetProjectionMatrix(Matrix4x4f& out) const;
    // Projection x Scale(1, 1, -1) x world-to-projector (rotation and position only).
    void GetFrustumMatrix(Matrix4x4f& out) const;
    void ComputeRenderData(Material* material, ProjectorRenderData& out) const;

    // Writes a projector node at nodeIndex when the projector touches a renderer node of the
    // current camera's queue; true when it wrote one.
    static bool AddRenderNode(int32_t renderQueue, int32_t nodeIndex, Projector& projector, RenderNodeQueue& queue,
                              PageAllocationCursor& cursor);
    static void DrawRenderNode(const RenderNodeQueue& queue, int32_t nodeIndex, ShaderPassContext& passContext);
    static void CleanupRenderNode(RenderNodeQueue& queue, int32_t nodeIndex);

    float GetNearClipPlane() const { return m_NearClipPlane; }
    void SetNearClipPlane(float value) { m_NearClipPlane = value; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetFarClipPlane(float value) { m_FarClipPlane = value; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float value) { m_FieldOfView = value; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float value) { m_AspectRatio = value; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value) { m_OrthographicSize = value; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    // Loaded when needed; null for none.
    Material* GetMaterial() const;
    InstanceID GetMaterialID() const { return m_Material; }
    void SetMaterial(Material* material);

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    BitField m_IgnoreLayers;
    InstanceID m_Material = 0;
};

// The registry's sort key of a material: kProjectorDefaultRenderQueue for null, else its
// queue with 2000 moved to kProjectorDefaultRenderQueue.
int32_t GetProjectorSortKey(const Material* material);

// Main thread, before type indices are assigned.
void RegisterClass_Projector();

// At the rendering layer's start-up: the camera manager's projector map as the projector nodes
// of the render node queues (Renderers/ProjectorNodes.h). The clean-up removes it.
void InstallProjectorNodes();
void RemoveProjectorNodes();
} // namespace morix
