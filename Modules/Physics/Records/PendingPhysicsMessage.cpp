/*
 * Keeps pending messages in an intrusive doubly linked list, so posting and unlinking take
 * constant time and allocate nothing.
 */
#include "Modules/Physics/Records/PendingPhysicsMessage.h"

namespace morix
{
// Only the text pointer is kept, so the text must outlive the record.
void PendingPhysicsMessage::Post(PendingPhysicsMessageList& target, const char* text, Object* about, bool isWarning)
{
    Unlink();
    message = text;
    object = about;
    warning = isWarning;
    list = &target;
    next = target.head;
    previous = nullptr;
    if (next != nullptr)
        next->previous = this;
    target.head = this;
}

void PendingPhysicsMessage::Unlink()
{
    if (list == nullptr)
        return;
    if (previous != nullptr)
        previous->next = next;
    else
        list->head = next;
    if (next != nullptr)
        next->previous = previous;
    next = nullptr;
    previous = nullptr;
    list = nullptr;
}

void PendingPhysicsMessageList::Clear()
{
    // Each Unlink moves head to the next record, which ends the loop.
    while (head != nullptr)
        head->Unlink();
}
} // namespace morix
