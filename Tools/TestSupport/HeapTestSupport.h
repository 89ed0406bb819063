#pragma once
// Support for the heap tests: a small-block allocator that behaves as the bucket allocator
// does at its edges (requests above 128 bytes or aligned above 16 are refused), a system
// heap that can be told to refuse requests and that tracks what is still taken from it,
// and a capture of the plain console lines.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/AllocatorBase.h"
#include "Foundation/Memory/DynamicHeapAllocator.h"

namespace morix::test
{
class SmallBlockTestAllocator final : public AllocatorBase
{
public:
    static constexpr size_t kBlockSize = 128;
    static constexpr size_t kBlockCount = 256;

    SmallBlockTestAllocator() : AllocatorBase("TEST_SMALL_BLOCKS")
    {
        m_Arena = static_cast<unsigned char*>(std::aligned_alloc(16, kBlockSize * kBlockCount));
        for (size_t i = 0; i < kBlockCount; ++i)
            m_Free.push_back(m_Arena + i * kBlockSize);
    }
    ~SmallBlockTestAllocator() override { std::free(m_Arena); }

    void* Allocate(size_t size, size_t alignment) override
    {
        if (size > kBlockSize || alignment > 16)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Free.empty())
            return nullptr;
        void* block = m_Free.back();
        m_Free.pop_back();
        RegisterAllocation(kBlockSize);
        return block;
    }
    void* Reallocate(void* block, size_t size, size_t alignment) override
    {
        if (block == nullptr)
            return Allocate(size, alignment);
        return size <= kBlockSize ? block : nullptr;
    }
    void Deallocate(void* block) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Free.push_back(static_cast<unsigned char*>(block));
        RegisterDeallocation(kBlockSize);
    }
    bool Contains(const void* pointer) const override
    {
        const unsigned char* address = static_cast<const unsigned char*>(pointer);
        return address >= m_Arena && address < m_Arena + kBlockSize * kBlockCount;
    }
    size_t GetBlockSize(const void* block) const override { return Contains(block) ? kBlockSize : 0; }

private:
    unsigned char* m_Arena;
    std::mutex m_Mutex;
    std::vector<unsigned char*> m_Free;
};

// Requests are numbered from 0 in the order they arrive; the refusal rule sees the size
// and the number.
class TestSystemHeap
{
public:
    std::function<bool(size_t size, int requestIndex)> refuse;
    // Filled into every block handed out when set, so that nothing relies on fresh memory.
    int fillByte = -1;

    SystemHeapFunctions Functions() { return SystemHeapFunctions{&TestSystemHeap::Allocate, &TestSystemHeap::Free, this}; }

    std::vector<size_t> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }
    size_t LiveBlocks()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Live.size();
    }
    // The most recent block handed out whose size was the given one.
    void* LastBlockOfSize(size_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = m_LastBySize.find(size);
        return found == m_LastBySize.end() ? nullptr : found->second;
    }

private:
    static void* Allocate(size_t size, size_t alignment, void* userData)
    {
        TestSystemHeap* self = static_cast<TestSystemHeap*>(userData);
        int index;
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            index = static_cast<int>(self->m_Requests.size());
            self->m_Requests.push_back(size);
        }
        if (self->refuse && self->refuse(size, index))
            return nullptr;
        void* block = nullptr;
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        if (self->fillByte >= 0)
            std::memset(block, self->fillByte, size);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Live[block] = size;
        self->m_LastBySize[size] = block;
        return block;
    }
    static void Free(void* block, void* userData)
    {
        TestSystemHeap* self = static_cast<TestSystemHeap*>(userData);
        {
            std::lock_guard<std::mutex> lock(self->m_Mutex);
            EXPECT_EQ(self->m_Live.erase(block), 1u) << "a block the system heap never handed out came back";
        }
        std::free(block);
    }

    std::mutex m_Mutex;
    std::vector<size_t> m_Requests;
    std::map<void*, size_t> m_Live;
    std::map<size_t, void*> m_LastBySize;
};

// Collects the plain console lines (LogPrintf) written while it lives, and keeps them off
// the real output.
class ConsoleLineCapture
{
public:
    ConsoleLineCapture()
    {
        s_Lines = &m_Lines;
        SetConsoleHook(&ConsoleLineCapture::OnWrite);
    }
    ~ConsoleLineCapture()
    {
        SetConsoleHook(nullptr);
        s_Lines = nullptr;
    }
    ConsoleLineCapture(const ConsoleLineCapture&) = delete;
    ConsoleLineCapture& operator=(const ConsoleLineCapture&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return m_Lines;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static bool OnWrite(ConsoleKind kind, const char* format, va_list arguments)
    {
        if (kind != kConsolePlain)
            return true;
        char text[1024];
        std::vsnprintf(text, sizeof(text), format, arguments);
        std::lock_guard<std::mutex> lock(Mutex());
        if (s_Lines != nullptr)
            s_Lines->push_back(text);
        return false;
    }

    static inline std::vector<std::string>* s_Lines = nullptr;
    std::vector<std::string> m_Lines;
};
} // namespace morix::test
