#include "Modules/UI/Canvas/CanvasGroup.h"

#include <algorithm>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Modules/UI/Canvas/CanvasMessages.h"

namespace morix
{
namespace
{
void HandleTransformChange(Object* component, int, const MessageData&) { static_cast<CanvasGroup*>(component)->OnTransformParentChanged(); }

float ClampUnit(float value) { return value > 1.0f ? 1.0f : (value >= 0.0f ? value : 0.0f); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(CanvasGroup);

CanvasGroup::CanvasGroup(MemoryLabel label)
    : Behaviour(label), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

CanvasGroup::~CanvasGroup() = default;

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(CanvasGroup);

void CanvasGroup::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&CanvasGroup::s_TypeRecord, kOnTransformParentChanged, &HandleTransformChange, nullptr);
    GetMessageHandlerTable().RegisterHandler(&CanvasGroup::s_TypeRecord, kOnTransformChildrenChanged, &HandleTransformChange, nullptr);
}

void CanvasGroup::Notify()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
        return;
    if (Transform* transform = gameObject->QueryTransform())
        transform->BroadcastMessage(kOnCanvasGroupChanged, MessageData{});
}

void CanvasGroup::NotifyIfEnabled()
{
    if (GetEnabled())
        Notify();
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    if ((static_cast<uint32_t>(awakeMode) & 0x5u) != 0x5u)
        Notify();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = ClampUnit(m_Alpha);
}

void CanvasGroup::AddToManager() { Notify(); }

void CanvasGroup::RemoveFromManager() { Notify(); }

void CanvasGroup::OnTransformParentChanged() { NotifyIfEnabled(); }

void CanvasGroup::SetAlpha(float value)
{
    if (value == m_Alpha)
        return;
    m_Alpha = ClampUnit(value);
    NotifyIfEnabled();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    NotifyIfEnabled();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    NotifyIfEnabled();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    NotifyIfEnabled();
}

float ComputeCanvasGroupAlpha(Transform* start, const Transform* stop, float factor)
{
    float result = 1.0f;
    if (start == nullptr || start == stop)
        return factor * result;
    for (Transform* transform = start; transform != nullptr && transform != stop; transform = transform->GetParent())
    {
        GameObject* gameObject = transform->GetGameObjectPtr();
        CanvasGroup* group = gameObject != nullptr ? gameObject->QueryComponent<CanvasGroup>() : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        result *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return result;
    }
    return factor * result;
}

void RegisterClass_CanvasGroup()
{
    RegisterClass<CanvasGroup>({.className = "CanvasGroup",
                                .module = "UI",
                                .classID = CanvasGroup::kClassID,
                                .base = &Behaviour::s_TypeRecord,
                                .initializeClass = &CanvasGroup::InitializeClass});
}
} // namespace morix
