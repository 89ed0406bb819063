#pragma once
// The one first-in, first-out list of GUI event records of the process. The window layer's
// event pump pushes the frame's events before the frame runs; the immediate-mode GUI and the
// scripts take them during the frame; the frame table clears the queue near the frame's end,
// so nothing queued in one frame is seen in the next. Records of type kIgnore and
// kMouseEnterWindow never enter it.
//
// The queue is made by a start-up entry (the "GUIEventManager" holder, label "Input") and
// destroyed with its records by its clean-up; GetInputEventQueue also makes it on first use.
//
// Threads: main thread only; no lock.

#include <deque>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/UserInput/InputEvent.h"

namespace morix
{
class InputEventQueue
{
public:
    // Appends a copy, unless the type is kIgnore or kMouseEnterWindow.
    void Push(const InputEvent& event);
    // False on an empty queue, which leaves the target as it was.
    bool PopFront(InputEvent& target);
    int GetCount() const { return static_cast<int>(m_Events.size()); }
    // Positions 0 to GetCount() - 1.
    InputEvent& GetEvent(int position) { return m_Events[static_cast<size_t>(position)]; }
    // The most recently queued event of the display, or null.
    InputEvent* FindLastForDisplay(int displayIndex);
    // Removes the record at the position; the others keep their order.
    void Erase(int position);
    void Clear();

private:
    std::deque<InputEvent, LabelledAllocator<InputEvent, kMemInput>> m_Events;
};

InputEventQueue& GetInputEventQueue();
} // namespace morix
