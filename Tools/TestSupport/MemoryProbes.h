#pragma once
// Probes for container and string tests: the number of live blocks across every allocator
// of the process-wide memory system, and outside text on a read-only page, so that any
// write into characters a string merely borrows faults at once.

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix::test
{
// A NUL-terminated copy of a text on its own page, made read-only.
class ReadOnlyText
{
public:
    explicit ReadOnlyText(const char* text) : m_Size(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        void* page = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(page, MAP_FAILED);
        m_Page = static_cast<char*>(page);
        m_Length = std::strlen(text);
        std::memcpy(m_Page, text, m_Length + 1);
        EXPECT_EQ(mprotect(m_Page, m_Size, PROT_READ), 0);
    }
    ~ReadOnlyText() { munmap(m_Page, m_Size); }
    ReadOnlyText(const ReadOnlyText&) = delete;
    ReadOnlyText& operator=(const ReadOnlyText&) = delete;

    const char* c_str() const { return m_Page; }
    size_t length() const { return m_Length; }

private:
    size_t m_Size;
    size_t m_Length = 0;
    char* m_Page = nullptr;
};
} // namespace morix::test
