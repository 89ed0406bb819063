#pragma once
// Skybox (class 45): a camera's own sky material, used in place of the scene's while the
// component is enabled and its material resolves. It joins no update list.
//
// Threads: main thread only.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Serialization/TransferDeclaration.h"

namespace morix
{
class Material;

class Skybox : public Behaviour
{
public:
    explicit Skybox(MemoryLabel label);
    ~Skybox() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The custom material, loaded when needed; null for none.
    Material* GetMaterial() const;
    void SetMaterial(Material* material);
    InstanceID GetMaterialID() const { return m_CustomSkybox; }

private:
    InstanceID m_CustomSkybox = 0;
};

// The sky a camera (given as the component it is) draws: the enabled Skybox component of its
// game object (the first one) when its material resolves, else the active scene's skybox
// material; null for neither.
Material* GetSkyboxMaterialForCamera(const Component& camera);

// Main thread, before type indices are assigned.
void RegisterClass_Skybox();
} // namespace morix
