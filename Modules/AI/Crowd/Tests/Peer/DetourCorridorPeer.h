#pragma once
// Detour 1.5.1's corridor path repairs (DetourCrowd) as the tests' independent peer; its types
// never leave DetourCorridorPeer.cpp. Polygons are plain 32-bit numbers here.

#include <cstdint>
#include <vector>

namespace morix::test
{
// dtMergeCorridorStartMoved and dtMergeCorridorStartShortcut on a copy of path with room for
// maxPath entries: the merged path.
std::vector<uint32_t> DetourMergeStartMoved(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath);
std::vector<uint32_t> DetourMergeStartShortcut(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath);
} // namespace morix::test
