#include "Foundation/Memory/MemorySystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/Memory/SystemHeapAllocator.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
void* RefuseAllocation(size_t) { return nullptr; }

void* RefuseReallocation(void*, size_t) { return nullptr; }

void FreeNothing(void*) {}

constexpr int kFailingLine = 7;
constexpr size_t kFailingSize = 100;

// The report's first lines for a 100-byte request of "Default" made at line 7 of the file.
std::string FullText(const std::string& file)
{
    return "Could not allocate memory: System out of memory!\nTrying to allocate: 100B with 16 alignment. MemoryLabel: Default\n"
           "Allocation happend at: Line:7 in " +
           file + "\n";
}

const char kShortText[] = "Could not allocate memory: System out of memory!\n";
const char kOverview[] = "Memory overview\n\n[ TEST_REFUSING ] used: 0B | peak: 0B | reserved: 0B \n";

// A private memory system whose every label goes to an allocator over a system heap that
// refuses everything. The report asks for its buffer as "TempAlloc"; without a stack front
// that becomes "TempOverflow", served by a working heap or by the refusing one.
class OutOfMemoryReport : public ::testing::Test
{
protected:
    void SetUpSystem(bool bufferAvailable)
    {
        system = std::make_unique<MemorySystem>(&fallback);
        system->AddListedAllocator(&refusing);
        for (MemoryLabel label = 0; label < kMemLabelCount; ++label)
            system->SetRoute(label, &refusing);
        if (bufferAvailable)
            system->SetRoute(kMemTempOverflow, &bufferHeap);
        system->FinishSetUp();
    }

    test::TestHeap fallback{"TEST_FALLBACK"};
    test::TestHeap bufferHeap{"TEST_REPORT_BUFFER"};
    SystemHeapAllocator refusing{"TEST_REFUSING", SystemHeapAllocator::SystemHeap{&RefuseAllocation, &RefuseReallocation, &FreeNothing}};
    std::unique_ptr<MemorySystem> system;
};

TEST_F(OutOfMemoryReport, WritesTheFullOrTheShortTextFromWhicheverBufferItGets)
{
    // The text without the file name, so that names can be cut to land on either side of
    // the 512-byte stack buffer (511 characters and the terminator fit) and of the 32 KB
    // temporary one.
    const size_t fixedLength = FullText("").size();
    struct Case
    {
        bool bufferAvailable;
        size_t textLength;
        bool expectFull;
    };
    const Case cases[] = {
        {false, fixedLength + 9, true},
        {false, 511, true},
        {false, 512, false},
        {false, 600, false},
        {true, fixedLength + 9, true},
        {true, 32767 - (sizeof(kOverview) - 1), true},
        {true, 32768, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "buffer " << c.bufferAvailable << ", text of " << c.textLength << " characters");
        SetUpSystem(c.bufferAvailable);
        const std::string file(c.textLength - fixedLength, 'f');
        const uint32_t buffersBefore = bufferHeap.GetAllocationCount();

        test::ConsoleLineCapture console;
        test::LogCapture capture;
        EXPECT_EQ(system->AllocateWithLabel(kFailingSize, kMemDefault, 16, file.c_str(), kFailingLine), nullptr);

        std::string expected = c.expectFull ? FullText(file) : kShortText;
        // Only a heap buffer has room for the overview of the allocators.
        if (c.expectFull && c.bufferAvailable)
            expected += kOverview;
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, expected);
        EXPECT_EQ(records[0].mode, 0x8011);
        const std::vector<std::string> lines = console.Lines();
        ASSERT_EQ(lines.size(), 1u);
        // The console capture keeps the first 1,023 characters of a line.
        EXPECT_EQ(lines[0], expected.substr(0, 1023));
        EXPECT_EQ(bufferHeap.GetAllocationCount(), buffersBefore) << "the report's buffer was not given back";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
