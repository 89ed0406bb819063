#pragma once
// The start-up pauses that let a developer attach a debugger: when the boot option
// "wait-for-native-debugger" (or "wait-for-managed-debugger") is true, or the environment
// variable "MORIX_GIVE_CHANCE_TO_ATTACH_DEBUGGER" is set to anything, start-up shows a
// message ("You can attach a native debugger now if you want", or the managed form) and
// goes on once it is dismissed. Each wait happens at most once per process.
//
// The message is shown by the desktop's dialog program ("zenity"), started on a thread of
// its own while the calling thread waits; when the program cannot be started the failure
// is logged and the wait ends at once. Main thread, during start-up.

namespace morix
{
void WaitForNativeDebuggerIfRequested();
void WaitForManagedDebuggerIfRequested();
} // namespace morix
