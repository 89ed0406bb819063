#pragma once
// A locking general heap of its own for tests that build private memory systems or wrap a
// heap to watch what is asked of it. Any thread.

#include "Foundation/Memory/DynamicHeapAllocator.h"

namespace morix::test
{
class TestHeap : public DynamicHeapAllocator
{
public:
    explicit TestHeap(const char* name) : DynamicHeapAllocator(1 << 20, 0, true, nullptr, name) {}
};
} // namespace morix::test
