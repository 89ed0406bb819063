/*
 * Keeps the two sides of an attachment in step: the pointer held here and the pair in the owner's
 * component list. Names and sent messages go through the owner while there is one, while
 * InvokeMessage reaches this component's own handler directly. Reading a stream sets only the
 * pointer; CheckConsistency then adds the pair if the owner's list lacks it. Detaching undoes both
 * sides, list first.
 */
#include "Runtime/SceneContent/GameObjects/Component.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Component);

Component::Component(MemoryLabel label) : EditorExtension(label), m_GameObject(nullptr) {}

Component::~Component() = default;

void Component::SetEnabled(bool value)
{
    (void)value;
    MORIX_LOG_WARNING("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                      GetTypeRecord()->className);
}

void Component::AwakeFromLoad(AwakeFromLoadMode awakeMode) { EditorExtension::AwakeFromLoad(awakeMode); }

void Component::CheckConsistency()
{
    EditorExtension::CheckConsistency();
    GameObject* gameObject = m_GameObject;
    // A negative index means the owner's list has no pair for this component. The pointer is taken
    // as right and the list is mended to match it.
    if (gameObject == nullptr || gameObject->GetComponentIndex(this) >= 0)
        return;
    MORIX_LOG_ERROR_OBJECT(gameObject->GetInstanceID(), "CheckConsistency: GameObject does not reference component %s. Fixing.",
                           GetTypeRecord()->className);
    gameObject->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(this));
    gameObject->RunAttachSteps(*this);
}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return GetTypeRecord()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::SendMessage(const MessageId& message, const MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessage(message, data);
}

void Component::InvokeMessage(const MessageId& message, const MessageData& data)
{
    // The message is dropped when no table is set or the message has a negative index, since that
    // index is used for the look-up below.
    const MessageHandlerTable* table = GetMessageHandlerTablePtr();
    if (table == nullptr || message.messageIndex < 0)
        return;
    const uint32_t typeIndex = GetCachedTypeIndex();
    if (table->HasHandler(typeIndex, message.messageIndex))
        table->InvokeHandler(typeIndex, this, message.messageIndex, data);
}

void Component::DetachFromGameObject()
{
    // The pair goes first because the link is the only way to the owner; clearing it earlier would
    // leave the pair behind in the list.
    if (m_GameObject != nullptr)
        m_GameObject->RemoveComponentPairWithoutMessages(this);
    m_GameObject = nullptr;
}

namespace
{
// The object a reference read from a stream names, when it is a game object. Loads off the
// main thread take the store's lookup for objects being loaded, which also produces objects
// not read yet, so a game object later in the file resolves.
GameObject* ResolveGameObjectReference(InstanceID instanceID, bool lockedLookup)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = lockedLookup ? InstanceIDToObject(instanceID, true) : DereferenceInstanceID(instanceID);
    // An ID may name an object of another class; the type test turns that into null and makes the
    // cast below valid.
    if (object == nullptr || !object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<GameObject*>(object);
}
} // namespace

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    // With this flag the link is neither written nor read, so m_GameObject keeps the value it had.
    if (transfer.HasFlag(kTransferOptionNoComponentLinks))
        return;
    PPtr<GameObject> link(m_GameObject);
    transfer.Transfer(link, "m_GameObject", kMetaFlagCollectedReference | kMetaFlagHiddenPart);
    // Writing leaves the pointer alone. A remap pass also visits the link, but the pointer follows
    // it only when the pass applies its results.
    bool resolve = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        resolve = transfer.IsApplyingResults();
    // The locked look-up needs both flags; with one of them alone the ordinary dereference is
    // used.
    if (resolve)
        m_GameObject = ResolveGameObjectReference(link.GetInstanceID(), transfer.HasFlag(kTransferOptionFileLocalReferences) &&
                                                                            transfer.HasFlag(kTransferOptionLockedReferenceLookup));
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Component);

void RegisterClass_Component()
{
    RegisterClass<Component>({.className = "Component", .classNamespace = "Morix", .classID = 2, .base = &EditorExtension::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(Component);
} // namespace morix
