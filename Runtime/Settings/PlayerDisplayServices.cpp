/*
 * Forwards the settings' two display requests through the installed record, fetching it from the
 * slot at each call. A missing record or null member gives false or no action.
 */
#include "Runtime/Settings/PlayerDisplayServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const PlayerDisplayServices*> s_DisplayServices;
} // namespace

void SetPlayerDisplayServices(const PlayerDisplayServices* services) { s_DisplayServices.Set(services); }

const PlayerDisplayServices* GetPlayerDisplayServices() { return s_DisplayServices.Get(); }

bool PlayerDisplayHasMainGfxDevice()
{
    // Record before member before call: a record with only the cursor function filled in answers
    // false here.
    const PlayerDisplayServices* services = s_DisplayServices.Get();
    return services != nullptr && services->hasMainGfxDevice != nullptr && services->hasMainGfxDevice();
}

void PlayerDisplaySetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    const PlayerDisplayServices* services = s_DisplayServices.Get();
    if (services != nullptr && services->setDefaultCursor != nullptr)
        services->setDefaultCursor(texture, hotspot);
}
} // namespace morix
