#pragma once
// A stack that starts in place and moves to a doubling b2Alloc array when it outgrows it; the
// tree walks keep their pending nodes here.

#include <cstdint>
#include <cstring>

#include "Modules/Physics2D/Solver/Common/Settings.h"

namespace morix
{
template<typename T, int32_t N>
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(N) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            b2Free(m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    // False when the stack is full and could not grow: the element is not kept.
    bool Push(const T& element)
    {
        if (m_count == m_capacity)
        {
            T* grown = static_cast<T*>(b2Alloc(2 * m_capacity * int32_t(sizeof(T))));
            if (grown == nullptr)
                return false;
            std::memcpy(grown, m_stack, size_t(m_count) * sizeof(T));
            if (m_stack != m_array)
                b2Free(m_stack);
            m_stack = grown;
            m_capacity *= 2;
        }
        m_stack[m_count] = element;
        ++m_count;
        return true;
    }

    T Pop()
    {
        --m_count;
        return m_stack[m_count];
    }

    int32_t GetCount() const { return m_count; }

private:
    T* m_stack;
    T m_array[N];
    int32_t m_count;
    int32_t m_capacity;
};
} // namespace morix
