#pragma once
// Scratch arrays of the binding builders: on the stack while they take fewer than 2,000 bytes,
// otherwise in temporary memory ("TempAlloc"), freed when the scratch goes out of scope. The
// elements are left uninitialised.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
constexpr size_t kBindingScratchStackBytes = 2000;

template<class T>
class BindingScratch
{
public:
    explicit BindingScratch(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count * sizeof(T) < kBindingScratchStackBytes)
            m_Data = reinterpret_cast<T*>(m_Stack);
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    BindingScratch(const BindingScratch&) = delete;
    BindingScratch& operator=(const BindingScratch&) = delete;

    T* Get() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }
    bool OnStack() const { return m_Data == reinterpret_cast<const T*>(m_Stack); }

private:
    alignas(alignof(T) > 16 ? alignof(T) : 16) unsigned char m_Stack[kBindingScratchStackBytes];
    dynamic_array<T> m_Heap;
    T* m_Data = nullptr;
};
} // namespace morix
