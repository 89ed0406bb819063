/*
 * Copies input event records and manages the command name, the one member they own on the heap.
 * Each event holds its own copy, made by CopyName and released by the destructor. Copying and
 * assignment list the fields by hand, so a new field must be added to both.
 */
#include "Runtime/UserInput/InputEvent.h"

#include <cstring>

namespace morix
{
InputEvent::InputEvent(int32_t display) : displayIndex(display) {}

// The caller owns the result and must free it with delete[]; a null name stays null.
char* InputEvent::CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    // A plain array: the record is copied freely between the engine and the GUI code.
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}

InputEvent::InputEvent(const InputEvent& other)
    : type(other.type)
    , mousePosition(other.mousePosition)
    , delta(other.delta)
    , button(other.button)
    , modifiers(other.modifiers)
    , pressure(other.pressure)
    , clickCount(other.clickCount)
    , character(other.character)
    , keyCode(other.keyCode)
    , displayIndex(other.displayIndex)
    , keyRepeat(other.keyRepeat)
    , m_CommandName(CopyName(other.m_CommandName))
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    // Copied before the old name is freed, so assigning an event to itself still works.
    char* name = CopyName(other.m_CommandName);
    delete[] m_CommandName;
    m_CommandName = name;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    keyRepeat = other.keyRepeat;
    return *this;
}

InputEvent::~InputEvent() { delete[] m_CommandName; }

void InputEvent::SetCommandName(const char* name)
{
    // The new name may point into the current one, so it is copied first.
    char* copy = CopyName(name);
    delete[] m_CommandName;
    m_CommandName = copy;
}
} // namespace morix
