/*
 * Stores a camera's own sky material as an instance ID and picks the sky a camera draws. The ID is
 * resolved again at each request, so a material that no longer resolves makes the choice fall
 * through to the active scene's render settings instead of leaving a dangling pointer.
 */
#include "Runtime/Rendering/Settings/Skybox.h"

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
constexpr int32_t kSkyboxVersion = 1;
} // namespace

Skybox::Skybox(MemoryLabel label) : Behaviour(label) {}

Skybox::~Skybox() = default;

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSkyboxVersion);
    // The ID passes through a temporary PPtr, so the same lines serve reading and writing; after a
    // read the result is only in the temporary, hence the copy back.
    PPtr<Material> material = PPtr<Material>::FromInstanceID(m_CustomSkybox);
    transfer.Transfer(material, "m_CustomSkybox");
    m_CustomSkybox = material.GetInstanceID();
}

Material* Skybox::GetMaterial() const { return m_CustomSkybox != 0 ? PPtr<Material>::FromInstanceID(m_CustomSkybox).Get() : nullptr; }

void Skybox::SetMaterial(Material* material) { m_CustomSkybox = material != nullptr ? material->GetInstanceID() : 0; }

Material* GetSkyboxMaterialForCamera(const Component& camera)
{
    // GetGameObject answers a reference, so the pointer is tested first; a component without a
    // game object goes straight to the scene's sky.
    if (camera.GetGameObjectPtr() != nullptr)
    {
        if (Skybox* skybox = camera.GetGameObject().QueryComponent<Skybox>())
        {
            if (skybox->GetEnabled())
            {
                if (Material* material = skybox->GetMaterial())
                    return material;
            }
        }
    }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

MORIX_IMPLEMENT_TYPE_RECORD(Skybox);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Skybox);

void RegisterClass_Skybox() { RegisterClass<Skybox>({.className = "Skybox", .classID = 45, .base = &Behaviour::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(Skybox);
} // namespace morix
