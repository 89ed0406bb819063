#pragma once
// The image conversion module's registration: its bindings (ImageConversionBindings.h) and
// empty start and shutdown hooks. Main thread, from the player's module list.

namespace morix
{
void RegisterImageConversionModule();
} // namespace morix
