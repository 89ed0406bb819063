// The internal calls of MorixEngine.Cursor: the cursor texture goes to the window layer's
// cursors, visibility and lock to the screen manager; without a screen manager the getters
// answer false and 0 and the setters do nothing. Main thread.

#include "Foundation/Math/Vector2.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Platform/Linux/CursorManager.h"
#include "Runtime/Platform/Linux/ScreenManager.h"

namespace morix
{
namespace
{
// A null texture, or one without a native object, restores the default cursor.
void SetCursorCall(MonoObject* texture, const Vector2f* hotspot, CursorMode mode)
{
    Object* native = texture != nullptr ? static_cast<Object*>(GetManagedObjectNativePointer(texture)) : nullptr;
    SetCursor(native, hotspot != nullptr ? *hotspot : Vector2f(), mode);
}

bool GetVisible()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr && screen->GetShowCursor();
}

void SetVisible(bool visible)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetShowCursor(visible);
}

int32_t GetLockState()
{
    const ScreenManager* screen = ScreenManagerInstance();
    return screen != nullptr ? screen->GetLockCursor() : kCursorLockNone;
}

void SetLockState(CursorLockMode mode)
{
    if (ScreenManager* screen = ScreenManagerInstance())
        screen->SetLockCursor(mode);
}

// clang-format off
const char* const kCursorNames[] = {
    "MorixEngine.Cursor::INTERNAL_CALL_SetCursor",
    "MorixEngine.Cursor::get_visible",
    "MorixEngine.Cursor::set_visible",
    "MorixEngine.Cursor::get_lockState",
    "MorixEngine.Cursor::set_lockState",
    nullptr,
};
const void* const kCursorFunctions[] = {
    reinterpret_cast<const void*>(&SetCursorCall),
    reinterpret_cast<const void*>(&GetVisible),
    reinterpret_cast<const void*>(&SetVisible),
    reinterpret_cast<const void*>(&GetLockState),
    reinterpret_cast<const void*>(&SetLockState),
};
// clang-format on
static_assert(sizeof(kCursorNames) / sizeof(kCursorNames[0]) == sizeof(kCursorFunctions) / sizeof(kCursorFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterCursorBindings() { RegisterInternalCallTable(kCursorNames, kCursorFunctions); }
} // namespace morix
