#include "Runtime/UserInput/InputEventQueue.h"

#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"

namespace morix
{
namespace
{
// The "GUIEventManager" holder.
InputEventQueue* s_Queue = nullptr;

void CreateInputEventQueue(void*)
{
    if (s_Queue == nullptr)
        s_Queue = MORIX_NEW(InputEventQueue, kMemInput);
}

void DestroyInputEventQueue(void*)
{
    MORIX_DELETE(s_Queue, kMemInput);
    s_Queue = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GUIEventManagerEntry(CreateInputEventQueue, DestroyInputEventQueue, kRuntimeInitializeOrderDefault);
} // namespace

InputEventQueue& GetInputEventQueue()
{
    CreateInputEventQueue(nullptr);
    return *s_Queue;
}

void InputEventQueue::Push(const InputEvent& event)
{
    if (event.type == InputEvent::kIgnore || event.type == InputEvent::kMouseEnterWindow)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::PopFront(InputEvent& target)
{
    if (m_Events.empty())
        return false;
    target = m_Events.front();
    m_Events.pop_front();
    return true;
}

InputEvent* InputEventQueue::FindLastForDisplay(int displayIndex)
{
    for (auto event = m_Events.rbegin(); event != m_Events.rend(); ++event)
    {
        if (event->displayIndex == displayIndex)
            return &*event;
    }
    return nullptr;
}

// std::deque moves the shorter side of the removed position.
void InputEventQueue::Erase(int position) { m_Events.erase(m_Events.begin() + position); }

void InputEventQueue::Clear() { m_Events.clear(); }
} // namespace morix
