#pragma once
// The broad phase: one tree proxy per fixture child, a buffer of the proxies that moved since
// the last UpdatePairs, and the new pairs of overlapping fat boxes found from them.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Modules/Physics2D/Solver/Collision/DynamicTree.h"

namespace morix
{
// proxyIdA < proxyIdB.
struct b2Pair
{
    int32_t proxyIdA;
    int32_t proxyIdB;
};

class b2BroadPhase
{
public:
    enum
    {
        e_nullProxy = -1
    };

    b2BroadPhase();
    ~b2BroadPhase();
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    void MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    // Queries the proxy again at the next UpdatePairs without moving it.
    void TouchProxy(int32_t proxyId);
    // Forgets the moves buffered since the last UpdatePairs.
    void DropMoves() { m_moveCount = 0; }

    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32_t proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32_t proxyIdA, int32_t proxyIdB) const
    {
        return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB));
    }
    int32_t GetProxyCount() const { return m_proxyCount; }
    int32_t GetTreeHeight() const { return m_tree.GetHeight(); }
    int32_t GetTreeBalance() const { return m_tree.GetMaxBalance(); }
    float GetTreeQuality() const { return m_tree.GetAreaRatio(); }
    void ShiftOrigin(const b2Vec2& newOrigin) { m_tree.ShiftOrigin(newOrigin); }
    const b2DynamicTree& GetTree() const { return m_tree; }

    // callback->AddPair(userDataA, userDataB) once for each new pair of overlapping fat boxes
    // that has a moved proxy, in the order of the proxy ids, the lower id first.
    template<typename T>
    void UpdatePairs(T* callback);

    template<typename T>
    void Query(T* callback, const b2AABB& aabb) const
    {
        m_tree.Query(callback, aabb);
    }
    template<typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const
    {
        m_tree.RayCast(callback, input);
    }

    // The tree's callback during UpdatePairs.
    bool QueryCallback(int32_t proxyId);

private:
    void BufferMove(int32_t proxyId);
    void UnBufferMove(int32_t proxyId);

    b2DynamicTree m_tree;
    int32_t m_proxyCount;
    int32_t* m_moveBuffer;
    int32_t m_moveCapacity;
    int32_t m_moveCount;
    b2Pair* m_pairBuffer;
    int32_t m_pairCapacity;
    int32_t m_pairCount;
    int32_t m_queryProxyId;
};

template<typename T>
inline void b2BroadPhase::UpdatePairs(T* callback)
{
    // The pairs of every moved proxy.
    m_pairCount = 0;
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        m_queryProxyId = m_moveBuffer[i];
        if (m_queryProxyId == e_nullProxy)
            continue;
        m_tree.Query(this, m_tree.GetFatAABB(m_queryProxyId));
    }
    m_moveCount = 0;

    // A pair of two moved proxies was found twice: sorted, the copies are neighbours.
    std::sort(m_pairBuffer, m_pairBuffer + m_pairCount, [](const b2Pair& a, const b2Pair& b) {
        return a.proxyIdA < b.proxyIdA || (a.proxyIdA == b.proxyIdA && a.proxyIdB < b.proxyIdB);
    });
    int32_t i = 0;
    while (i < m_pairCount)
    {
        const b2Pair primaryPair = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(primaryPair.proxyIdA), m_tree.GetUserData(primaryPair.proxyIdB));
        ++i;
        while (i < m_pairCount && m_pairBuffer[i].proxyIdA == primaryPair.proxyIdA && m_pairBuffer[i].proxyIdB == primaryPair.proxyIdB)
            ++i;
    }
}
} // namespace morix
