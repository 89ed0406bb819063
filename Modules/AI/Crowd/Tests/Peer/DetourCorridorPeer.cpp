#include "Modules/AI/Crowd/Tests/Peer/DetourCorridorPeer.h"

#include <DetourPathCorridor.h>

namespace morix::test
{
namespace
{
using Merge = int (*)(dtPolyRef*, int, int, const dtPolyRef*, int);

std::vector<uint32_t> Run(Merge merge, const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    std::vector<dtPolyRef> buffer(size_t(maxPath) > path.size() ? size_t(maxPath) : path.size());
    for (size_t i = 0; i < path.size(); ++i)
        buffer[i] = dtPolyRef(path[i]);
    std::vector<dtPolyRef> list(visited.begin(), visited.end());
    const int n = merge(buffer.data(), int(path.size()), maxPath, list.data(), int(list.size()));
    return std::vector<uint32_t>(buffer.begin(), buffer.begin() + n);
}
} // namespace

std::vector<uint32_t> DetourMergeStartMoved(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    return Run(&dtMergeCorridorStartMoved, path, visited, maxPath);
}

std::vector<uint32_t> DetourMergeStartShortcut(const std::vector<uint32_t>& path, const std::vector<uint32_t>& visited, int maxPath)
{
    return Run(&dtMergeCorridorStartShortcut, path, visited, maxPath);
}
} // namespace morix::test
