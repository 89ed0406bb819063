#pragma once
// The joysticks added by name rather than discovered by the window layer (the VR input layer
// adds its controllers this way). A name's joystick index is its entry's position plus the
// number of joysticks the window layer knows, so named joysticks follow the discovered ones;
// the caller uses index + 1 as the joystick number for axis rows and button key codes.
//
// The window layer's names come through WindowJoystickNamesHooks (installed by the window
// layer; none installed means no discovered joysticks), refreshed at most once a second.
//
// Threads: main thread only. The registry is made by a start-up entry under "Input" and
// freed by its clean-up.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct WindowJoystickNamesHooks
{
    // Fills names with the window layer's joysticks, in its own order.
    void (*GetWindowLayerJoystickNames)(dynamic_array<String>& names) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetWindowJoystickNamesHooks(const WindowJoystickNamesHooks* hooks);
const WindowJoystickNamesHooks* GetWindowJoystickNamesHooks();

class NamedJoystickRegistry
{
public:
    NamedJoystickRegistry();

    // The name's index, adding a connected entry for a new name; -1 for a null name.
    int GetOrAdd(const char* name);
    // The name's index, or -1 for a null or unknown name.
    int Find(const char* name);
    // One string per entry in entry order: the name when connected, else empty.
    void GetNames(dynamic_array<String>& names) const;
    // Sets the flag of every entry of that name.
    void SetConnected(const char* name, bool connected);

private:
    struct Entry
    {
        static constexpr bool kTriviallyRelocatable = true;
        String name;
        bool connected;
    };
    int IndexOf(const char* name) const;
    // The entry position plus the window layer's joystick count, refreshing that list when
    // more than a second has passed.
    int ToJoystickIndex(int entry);

    double m_LastRefreshTime;
    dynamic_array<String> m_WindowLayerNames;
    dynamic_array<Entry> m_Entries;
};

// Null before the start-up entry has run and after its clean-up.
NamedJoystickRegistry* GetNamedJoystickRegistry();
} // namespace morix
