#pragma once
// The instancing side of the shader warm-up: the record the warm-up asks whether instanced
// variants are warmed (resize mode with counts in steps of 32) and has a batch prepared for the
// programs a pass chose, its instance 0 filled with identity matrices and zeros.
//
// Threads: main thread (the warm-up's); one prepared batch at a time.

namespace morix
{
// Installed by InitializeInstancing, removed by CleanupInstancing.
void InstallInstancingWarmupHooks();
void RemoveInstancingWarmupHooks();
} // namespace morix
