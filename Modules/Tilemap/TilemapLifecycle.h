#pragma once
// The Tilemap class's set-up and clean-up, run from its type record at start-up and shut-down.

namespace morix
{
void InitializeTilemapClass();
void CleanupTilemapClass();
} // namespace morix
