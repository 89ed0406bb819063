#pragma once
// The input module's registration: its entry in the player's module list. It registers the
// module's three callbacks: at engine initialisation it writes the native input buffer's
// frame callbacks into the frame table (positions 34, 38, 50, 55 and the before-render hook),
// after the core registrars it registers the NativeInputSystem internal calls, and at engine
// clean-up it clears those fields and stops the buffer's producers.
//
// One frame thus sends the managed input system the update kinds 2, then 1 and 0 per fixed
// step, then 3, 4 and 5, with deliveries before each 1, before the 3 and between the 4 and
// the 5.
//
// Main thread.

namespace morix
{
void RegisterInputModule();
} // namespace morix
