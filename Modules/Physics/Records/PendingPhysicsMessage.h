#pragma once
// A message a collider leaves for the next simulation step to log (once per text and object,
// with the object's hierarchy path): the record lives in the collider, the list only links it.
// Linking first unlinks the record from wherever it is, then puts it at the head of the list;
// a record is unlinked by its owner's clean-up and destruction, and by the list's destruction.
//
// Main thread.

namespace morix
{
class Object;
struct PendingPhysicsMessageList;

struct PendingPhysicsMessage
{
    PendingPhysicsMessage() = default;
    ~PendingPhysicsMessage() { Unlink(); }
    PendingPhysicsMessage(const PendingPhysicsMessage&) = delete;
    PendingPhysicsMessage& operator=(const PendingPhysicsMessage&) = delete;

    // Fills the record and links it at the head of the list.
    void Post(PendingPhysicsMessageList& list, const char* text, Object* object, bool warning);
    void Unlink();
    bool IsLinked() const { return list != nullptr; }

    PendingPhysicsMessage* next = nullptr;
    PendingPhysicsMessage* previous = nullptr;
    PendingPhysicsMessageList* list = nullptr;
    const char* message = nullptr;
    Object* object = nullptr;
    bool warning = false;
};

struct PendingPhysicsMessageList
{
    PendingPhysicsMessageList() = default;
    ~PendingPhysicsMessageList() { Clear(); }
    PendingPhysicsMessageList(const PendingPhysicsMessageList&) = delete;
    PendingPhysicsMessageList& operator=(const PendingPhysicsMessageList&) = delete;

    // Unlinks every record.
    void Clear();
    bool IsEmpty() const { return head == nullptr; }

    PendingPhysicsMessage* head = nullptr;
};
} // namespace morix
