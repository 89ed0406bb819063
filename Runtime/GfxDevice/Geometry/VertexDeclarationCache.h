#pragma once
// VertexDeclarationCache: maps a 32-byte vertex-layout key to the device's vertex declaration
// and makes a declaration on first request. The main map is read without a lock; declarations
// made since the last merge wait in a pending map under the mutex until MergePending moves
// them over, which the owner calls only when no other thread reads (once per frame by the
// threaded client, and before the cache goes). Back ends derive their caches from it.
//
// Threads: Get from any thread; MergePending and Clear while no Get runs.

#include <cstdint>
#include <cstring>
#include <map>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Threads/Mutex.h"

namespace morix
{
class VertexDeclaration;

// Four 64-bit words; ordered by w3 first, then w2, w1, w0.
struct VertexDeclarationKey
{
    uint64_t words[4] = {};

    bool operator<(const VertexDeclarationKey& other) const
    {
        for (int i = 3; i >= 0; --i)
        {
            if (words[i] != other.words[i])
                return words[i] < other.words[i];
        }
        return false;
    }
    bool operator==(const VertexDeclarationKey& other) const { return std::memcmp(words, other.words, sizeof(words)) == 0; }
};
static_assert(sizeof(VertexDeclarationKey) == 32, "a vertex-layout key is 32 bytes");

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    // Frees the map nodes, not the declarations: a subclass calls Clear first.
    virtual ~VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;

    virtual VertexDeclaration* Get(const VertexDeclarationKey& key);
    void MergePending();
    // MergePending, then every declaration destroyed and the main map emptied.
    void Clear();

    size_t GetMainCount() const { return m_Main.size(); }
    size_t GetPendingCount();

protected:
    virtual VertexDeclaration* CreateDeclaration(const VertexDeclarationKey& key) = 0;
    virtual void DestroyDeclaration(VertexDeclaration* declaration) = 0;

private:
    using Map = std::map<VertexDeclarationKey, VertexDeclaration*, std::less<VertexDeclarationKey>,
                         LabelledAllocator<std::pair<const VertexDeclarationKey, VertexDeclaration*>, kMemVertexData>>;
    Map m_Main;
    Map m_Pending;
    Mutex m_Mutex;
};
} // namespace morix
