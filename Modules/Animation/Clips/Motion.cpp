/*
 * Keeps a motion's links to the objects that use it in one ObjectUserList, and registers the class
 * as abstract under NamedObject.
 */
#include "Modules/Animation/Clips/Motion.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Motion);

Motion::Motion(MemoryLabel label) : NamedObject(label), m_ObjectUsers(this, kMemDynamicArray) {}

Motion::~Motion() = default;

// An override has to call this one, or the user links outlive the cleanup.
void Motion::MainThreadCleanup() { m_ObjectUsers.Clear(); }

void Motion::AddObjectUser(ObjectUserList& user) { user.AddUser(m_ObjectUsers); }

void Motion::NotifyObjectUsers(const MessageId& message) { m_ObjectUsers.SendMessage(message); }

void RegisterClass_Motion()
{
    RegisterClass<Motion>(
        {.className = "Motion", .module = "Animation", .classID = 207, .base = &NamedObject::s_TypeRecord, .flags = kClassAbstract});
}
} // namespace morix
