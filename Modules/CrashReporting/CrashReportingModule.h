#pragma once
// The crash-reporting module's registration: its three module callbacks, of which the first
// (bindings) registers the CrashReportHandler calls and the other two are empty. Its class,
// CrashReportManager, registers with the classes. Main thread, from the player's module list.

namespace morix
{
void RegisterCrashReportingModule();
} // namespace morix
