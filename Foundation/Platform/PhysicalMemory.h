#pragma once
// The machine's physical memory in MiB. Tests may inject a size in its place to exercise the
// rules that depend on it (the graphics capabilities' deferred shading).
// Any thread.

namespace morix
{
// sysconf's pages times the page size, in MiB; at least 64.
int GetPhysicalMemoryMB();

// While a positive size is injected, GetPhysicalMemoryMB answers it; 0 or a negative size
// removes the injection.
void SetPhysicalMemoryOverrideMB(int megabytes);
} // namespace morix
