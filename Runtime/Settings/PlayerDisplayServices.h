#pragma once
// What the player settings ask of the display layers above them (the graphics device and
// the window layer's cursor), through one record those layers install at start-up (see
// Foundation/Callbacks/UpCallSlot.h). Without a record, or with a member null, the
// settings see no graphics device and set no cursor.
//
// Threads: installed and removed on the main thread at start-up and shutdown; called on the
// main thread.

#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct PlayerDisplayServices
{
    // True once the main graphics device has been created.
    bool (*hasMainGfxDevice)();
    // Makes a cursor from the texture with the hot spot (for a null texture, the platform's
    // own default cursor) and installs it as the default cursor.
    void (*setDefaultCursor)(Object* texture, const Vector2f& hotspot);
};

void SetPlayerDisplayServices(const PlayerDisplayServices* services);
const PlayerDisplayServices* GetPlayerDisplayServices();

// The record's answers, neutral without it.
bool PlayerDisplayHasMainGfxDevice();
void PlayerDisplaySetDefaultCursor(Object* texture, const Vector2f& hotspot);
} // namespace morix
