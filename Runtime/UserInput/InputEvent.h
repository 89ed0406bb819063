#pragma once
// InputEvent: the value record of one GUI event (mouse button, pointer movement, key, scroll,
// command or window event) as the window layer's event pump makes it and the input event
// queue, the immediate-mode GUI and the scripts' Event class pass it around. It is copied by
// value; the only thing it owns is an optional command name, which every copy duplicates.
//
// Threads: a record belongs to the thread that holds it (in practice the main thread).

#include <cstdint>

#include "Foundation/Math/Vector2.h"

namespace morix
{
class InputEvent
{
public:
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kKeyUp = 5,
        kScrollWheel = 6,
        kRepaint = 7,
        kLayout = 8,
        kDragUpdated = 9,
        kDragPerform = 10,
        kIgnore = 11,
        kUsed = 12,
        kValidateCommand = 13,
        kExecuteCommand = 14,
        kContextClick = 15,
        kMouseEnterWindow = 16,
        kMouseLeaveWindow = 17,
    };

    enum Modifiers : uint32_t
    {
        kNoModifiers = 0,
        kShift = 1,
        kControl = 2,
        kAlt = 4,
        kCommand = 8,
        kNumeric = 16,
        kCapsLock = 32,
        // The key is a function, cursor or editing key.
        kFunctionKey = 64,
    };

    // Type kIgnore, every field zero, no command name.
    explicit InputEvent(int32_t displayIndex = 0);
    InputEvent(const InputEvent& other);
    // Copies the other's name before freeing its own, so assigning a record to itself keeps
    // its name.
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    // Null for none.
    const char* GetCommandName() const { return m_CommandName; }
    // Copies the text (null clears it).
    void SetCommandName(const char* name);

    Type type = kIgnore;
    Vector2f mousePosition;
    Vector2f delta;
    int32_t button = 0;
    uint32_t modifiers = kNoModifiers;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;
    bool keyRepeat = false;

private:
    static char* CopyName(const char* name);

    char* m_CommandName = nullptr;
};
} // namespace morix
