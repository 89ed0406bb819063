/*
 * Hands out copies of events in arrival order: a push appends at the back, and a pop copies the
 * front record to the caller before dropping it.
 */
#include "Runtime/UserInput/InputEventQueue.h"

#include "Foundation/Startup/StaticObjectHolder.h"

namespace morix
{
namespace
{
StaticObject<InputEventQueue> s_Queue(kMemInput, "GUIEventManager");
} // namespace

InputEventQueue& GetInputEventQueue() { return s_Queue.GetOrCreate(); }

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

// The pointer goes into the deque itself: Erase or Clear can make it invalid, while a Push leaves
// it usable.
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
