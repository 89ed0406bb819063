#pragma once
// Component: anything attached to a game object. A component points at its owning game
// object (null while detached); the game object keeps the ordered list of its components.
// The virtual operations appended here are the hooks the game object calls while it
// activates, recomputes the messages its components want, or is about to be destroyed.
//
// Threads: main thread only, like the game objects that own components.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/EditorExtension.h"

namespace morix
{
// Why a component's Deactivate runs.
enum DeactivateOperation : int32_t
{
    kDeactivateNormal = 0,             // its game object became inactive in the hierarchy
    kDeactivateComponentDestroyed = 1, // the component alone is destroyed
    kDeactivateWillDestroy = 2,        // its game object is about to be destroyed
};

class Component : public EditorExtension
{
public:
    explicit Component(MemoryLabel label);
    ~Component() override;

    MORIX_DECLARE_TYPE_RECORD();

    // The 32-bit mask of tracked messages this component wants (default none).
    virtual uint32_t GetSupportedMessages() { return 0; }
    // Receives the game object's new union of supported messages.
    virtual void SupportedMessagesDidChange(uint32_t mask) { (void)mask; }
    // The owning game object is about to be destroyed.
    virtual void WillDestroyComponent() {}
    // The component stops being active, for the reason given.
    virtual void Deactivate(DeactivateOperation reason) { (void)reason; }
    virtual bool HasEnabledState() const { return false; }
    virtual bool GetEnabled() const { return true; }
    // Components without an enabled state log a warning and change nothing.
    virtual void SetEnabled(bool value);

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    // The game object's name; the class name while detached.
    const char* GetName() const override;
    // Renames the game object; ignored while detached.
    void SetName(const char* name) override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    // The owning game object; only for components known to be attached.
    GameObject& GetGameObject() const { return *m_GameObject; }
    bool IsAttached() const { return m_GameObject != nullptr; }

    // Forwards to the game object; nothing while detached.
    void SendMessage(const MessageId& message, const MessageData& data);
    // Calls this one component's handler when its class handles the message.
    void InvokeMessage(const MessageId& message, const MessageData& data);
    // Removes the own pair from the game object's list without messages and clears the link.
    void DetachFromGameObject();

    // The link the game object's attach steps and the loaders set.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

protected:
    GameObject* m_GameObject;
};

// Class 2 ("Morix::Component"), concrete. Main thread, before type indices are assigned.
void RegisterClass_Component();
} // namespace morix
