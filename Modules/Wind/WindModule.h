#pragma once
// The "Wind" module's registration: its class list (WindZone) and its three module callbacks,
// which have nothing to do until the wind queries and their scripting calls come.

namespace morix
{
void RegisterWindModule();
} // namespace morix
