/*
 * Stores a mesh reference on a game object and pushes its instance ID to the renderer through a
 * table of function pointers. Loading, adding a component and the setters all hand over the ID and
 * then send the change message, while destruction hands over 0. The reference and the renderer are
 * both updated before the message goes out, so its handlers find the new mesh in either place.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"

namespace morix
{
namespace
{
UpCallSlot<const MeshFilterRendererHooks*> s_MeshFilterRendererHooks;

void HandleMeshFilterDidAddComponent(Object* receiver, int, const MessageData&)
{
    static_cast<MeshFilter*>(receiver)->UpdateRendererMesh();
}
} // namespace

void SetMeshFilterRendererHooks(const MeshFilterRendererHooks* hooks) { s_MeshFilterRendererHooks.Set(hooks); }
const MeshFilterRendererHooks* GetMeshFilterRendererHooks() { return s_MeshFilterRendererHooks.Get(); }

MeshFilter::MeshFilter(MemoryLabel label) : Component(label) {}
MeshFilter::~MeshFilter() = default;

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

Component* MeshFilter::FindRenderer() const
{
    const MeshFilterRendererHooks* hooks = GetMeshFilterRendererHooks();
    // Callers rely on this test: a non-null renderer implies a non-null hooks table, so they check
    // just the single function pointers they call.
    if (hooks == nullptr || hooks->findMeshRenderer == nullptr || m_GameObject == nullptr)
        return nullptr;
    return hooks->findMeshRenderer(*m_GameObject);
}

void MeshFilter::NotifyMeshChanged()
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(kOnMeshFilterChangedMessage);
}

void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh.SetInstanceID(mesh);
    const MeshFilterRendererHooks* hooks = GetMeshFilterRendererHooks();
    if (Component* renderer = FindRenderer(); renderer != nullptr && hooks->setSharedMesh != nullptr)
        hooks->setSharedMesh(*renderer, mesh);
    NotifyMeshChanged();
}

// Null is stored as ID 0, which also takes the mesh away from the renderer.
void MeshFilter::SetInstantiatedMesh(Mesh* mesh) { SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0); }

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instance = Mesh::InstantiateForOwner(m_Mesh.Get(), this);
    const InstanceID instanceID = instance != nullptr ? instance->GetInstanceID() : 0;
    // An equal ID means that the filter already held its own instance, or that both sides are 0;
    // the renderer is then left alone and no message is sent.
    if (instanceID == m_Mesh.GetInstanceID())
        return instance;
    const MeshFilterRendererHooks* hooks = GetMeshFilterRendererHooks();
    Component* renderer = FindRenderer();
    m_Mesh.SetInstanceID(instanceID);
    if (renderer != nullptr)
    {
        // A new mesh object clears the renderer's static-batch range; the instance keeps it.
        MeshFilterStaticBatchRange range;
        // Must be read before setSharedMesh, which clears it. Without this hook the range stays at
        // its default of 0 sub-meshes from 0, and that is what gets written back below.
        if (hooks->getStaticBatchInfo != nullptr)
            range = hooks->getStaticBatchInfo(*renderer);
        if (hooks->setSharedMesh != nullptr)
            hooks->setSharedMesh(*renderer, instanceID);
        NotifyMeshChanged();
        // Written last, after the message, so it overrides what the mesh change left in the
        // renderer.
        if (hooks->setStaticBatchInfo != nullptr)
            hooks->setStaticBatchInfo(*renderer, range);
    }
    else
        NotifyMeshChanged();
    return instance;
}

void MeshFilter::UpdateRendererMesh()
{
    if (m_GameObject == nullptr)
        return;
    const MeshFilterRendererHooks* hooks = GetMeshFilterRendererHooks();
    if (Component* renderer = FindRenderer(); renderer != nullptr && hooks->getMeshID != nullptr && hooks->setSharedMesh != nullptr)
    {
        // Handing over an ID the renderer already has is skipped, but the message below is sent
        // either way.
        if (hooks->getMeshID(*renderer) != m_Mesh.GetInstanceID())
            hooks->setSharedMesh(*renderer, m_Mesh.GetInstanceID());
    }
    NotifyMeshChanged();
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    // Transfer writes m_Mesh directly without telling the renderer, so the loaded mesh is handed
    // over here, once the base class has finished its own part.
    UpdateRendererMesh();
}

void MeshFilter::WillDestroyComponent()
{
    // Without a game object there is neither a renderer to clear nor a receiver for the message.
    if (m_GameObject == nullptr)
        return;
    const MeshFilterRendererHooks* hooks = GetMeshFilterRendererHooks();
    if (Component* renderer = FindRenderer(); renderer != nullptr && hooks->getMeshID != nullptr && hooks->setSharedMesh != nullptr)
    {
        // Just the renderer is emptied; m_Mesh keeps its ID, so GetSharedMeshID still answers with
        // it when the message is sent.
        if (hooks->getMeshID(*renderer) != 0)
            hooks->setSharedMesh(*renderer, 0);
    }
    NotifyMeshChanged();
}

void MeshFilter::InitializeClass()
{
    RegisterBuiltinFieldRenames("MeshFilter");
    // The handler is tied to the MeshFilter type record, which is what makes its static_cast of
    // the receiver valid.
    GetMessageHandlerTable().RegisterHandler(&MeshFilter::s_TypeRecord, kOnDidAddComponentMessage, &HandleMeshFilterDidAddComponent,
                                             &Component::s_TypeRecord);
}

MORIX_IMPLEMENT_TYPE_RECORD(MeshFilter);
MORIX_IMPLEMENT_OBJECT_TRANSFER(MeshFilter);

void RegisterClass_MeshFilter()
{
    RegisterClass<MeshFilter>(
        {.className = "MeshFilter", .classID = 33, .base = &Component::s_TypeRecord, .initializeClass = &MeshFilter::InitializeClass});
}
MORIX_REGISTER_CORE_CLASS(MeshFilter);
} // namespace morix
