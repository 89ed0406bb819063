#include "Modules/Physics2D/Solver/Collision/BroadPhase.h"

namespace morix
{
namespace
{
constexpr int32_t kInitialBufferCapacity = 16;

// A buffer of twice the capacity with the first count elements copied; null when b2Alloc has
// no room (the old buffer is then kept).
template<typename T>
T* GrowBuffer(T* buffer, int32_t count, int32_t capacity)
{
    T* grown = static_cast<T*>(b2Alloc(2 * capacity * int32_t(sizeof(T))));
    if (grown == nullptr)
        return nullptr;
    std::memcpy(static_cast<void*>(grown), buffer, size_t(count) * sizeof(T));
    b2Free(buffer);
    return grown;
}
} // namespace

b2BroadPhase::b2BroadPhase()
{
    m_proxyCount = 0;
    m_pairCapacity = kInitialBufferCapacity;
    m_pairCount = 0;
    m_pairBuffer = static_cast<b2Pair*>(b2Alloc(m_pairCapacity * int32_t(sizeof(b2Pair))));
    m_moveCapacity = kInitialBufferCapacity;
    m_moveCount = 0;
    m_moveBuffer = static_cast<int32_t*>(b2Alloc(m_moveCapacity * int32_t(sizeof(int32_t))));
    m_queryProxyId = e_nullProxy;
}

b2BroadPhase::~b2BroadPhase()
{
    b2Free(m_moveBuffer);
    b2Free(m_pairBuffer);
}

int32_t b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    const int32_t proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32_t proxyId)
{
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32_t proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32_t proxyId) { BufferMove(proxyId); }

void b2BroadPhase::BufferMove(int32_t proxyId)
{
    if (m_moveCount == m_moveCapacity)
    {
        int32_t* grown = GrowBuffer(m_moveBuffer, m_moveCount, m_moveCapacity);
        // No room: the move is lost rather than written through null.
        if (grown == nullptr)
            return;
        m_moveBuffer = grown;
        m_moveCapacity *= 2;
    }
    m_moveBuffer[m_moveCount] = proxyId;
    ++m_moveCount;
}

void b2BroadPhase::UnBufferMove(int32_t proxyId)
{
    for (int32_t i = 0; i < m_moveCount; ++i)
    {
        if (m_moveBuffer[i] == proxyId)
            m_moveBuffer[i] = e_nullProxy;
    }
}

bool b2BroadPhase::QueryCallback(int32_t proxyId)
{
    // The queried proxy meets itself.
    if (proxyId == m_queryProxyId)
        return true;

    if (m_pairCount == m_pairCapacity)
    {
        b2Pair* grown = GrowBuffer(m_pairBuffer, m_pairCount, m_pairCapacity);
        // No room: this walk stops with the pairs it gathered.
        if (grown == nullptr)
            return false;
        m_pairBuffer = grown;
        m_pairCapacity *= 2;
    }
    m_pairBuffer[m_pairCount].proxyIdA = b2Min(proxyId, m_queryProxyId);
    m_pairBuffer[m_pairCount].proxyIdB = b2Max(proxyId, m_queryProxyId);
    ++m_pairCount;
    return true;
}
} // namespace morix
