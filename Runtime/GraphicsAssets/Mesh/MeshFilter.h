#pragma once
// MeshFilter (class 33): the component naming the mesh its game object draws. It keeps the
// game object's mesh renderer supplied with that mesh and announces every change with
// "OnMeshFilterChanged" to the game object, also when there is no renderer.
//
// The renderer lives in a layer above: the filter reaches it through MeshFilterRendererHooks,
// which the renderer module installs at start-up and removes at clean-up. Without them a
// filter has no renderer (it still stores its mesh and sends the message).
//
// Threads: main thread only, like every component.

#include <cstdint>

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class Mesh;

// The sub-mesh range of a statically batched renderer.
struct MeshFilterStaticBatchRange
{
    uint32_t firstSubMesh = 0;
    uint32_t subMeshCount = 0;
};

struct MeshFilterRendererHooks
{
    // The game object's first MeshRenderer (or subclass), or null.
    Component* (*findMeshRenderer)(GameObject& gameObject) = nullptr;
    InstanceID (*getMeshID)(Component& renderer) = nullptr;
    // Clears the static-batch range when the mesh object changes.
    void (*setSharedMesh)(Component& renderer, InstanceID mesh) = nullptr;
    MeshFilterStaticBatchRange (*getStaticBatchInfo)(Component& renderer) = nullptr;
    void (*setStaticBatchInfo)(Component& renderer, const MeshFilterStaticBatchRange& range) = nullptr;
};

// The record must stay valid until replaced; null removes it.
void SetMeshFilterRendererHooks(const MeshFilterRendererHooks* hooks);
const MeshFilterRendererHooks* GetMeshFilterRendererHooks();

class MeshFilter : public Component
{
public:
    explicit MeshFilter(MemoryLabel label);
    ~MeshFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void WillDestroyComponent() override;

    InstanceID GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // Every call hands the mesh to the renderer and notifies, changed or not.
    void SetSharedMesh(InstanceID mesh);
    void SetInstantiatedMesh(Mesh* mesh);
    // The mesh owned by this filter alone, made from the shared one on first use.
    Mesh* GetInstantiatedMesh();
    // The "OnDidAddComponent" handler: the renderer takes the filter's mesh when it differs.
    void UpdateRendererMesh();

    static void InitializeClass();

private:
    Component* FindRenderer() const;
    void NotifyMeshChanged();

    PPtr<Mesh> m_Mesh;
};

void RegisterClass_MeshFilter();
} // namespace morix
