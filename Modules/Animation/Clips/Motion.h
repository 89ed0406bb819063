#pragma once
// Motion (class 207, abstract): everything an animator state can play (clips derive from it).
// It keeps a two-way list of the objects that use it, so that it can tell them when it changes
// (NotifyObjectUsers with "OnDidModifyMotion") or goes away ("OnDidDeleteMotion", then the links
// are dropped by MainThreadCleanup before destruction).
//
// Threads: main thread.

#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/GameObjects/ObjectUserList.h"

namespace morix
{
class MessageId;

class Motion : public NamedObject
{
public:
    explicit Motion(MemoryLabel label);
    ~Motion() override;

    MORIX_DECLARE_TYPE_RECORD();

    // The object model's pre-destroy hook.
    void CleanupBeforeDestroy() override { MainThreadCleanup(); }
    // Unlinks every user on both sides.
    virtual void MainThreadCleanup();

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;

    // Links the user's list and this motion's both ways.
    virtual void AddObjectUser(ObjectUserList& user);
    // The message to every user, last linked first; users may unlink themselves meanwhile.
    void NotifyObjectUsers(const MessageId& message);
    const ObjectUserList& GetObjectUsers() const { return m_ObjectUsers; }

private:
    ObjectUserList m_ObjectUsers;
};

void RegisterClass_Motion();
} // namespace morix
