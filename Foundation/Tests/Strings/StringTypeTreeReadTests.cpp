#include "Foundation/Strings/StringTypeTreeRead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

// A block-cache cursor over bytes in memory, with small blocks so that reads cross them.
class FakeCursor
{
public:
    FakeCursor(const std::vector<char>& bytes, int64_t blockSize) : m_Bytes(bytes), m_BlockSize(blockSize) {}

    const char* GetBlockBegin() const { return m_Block < 0 ? nullptr : m_Bytes.data() + m_Block * m_BlockSize; }
    const char* GetBlockEnd() const
    {
        if (m_Block < 0)
            return nullptr;
        const int64_t start = m_Block * m_BlockSize;
        const int64_t size = static_cast<int64_t>(m_Bytes.size());
        return m_Bytes.data() + (start + m_BlockSize < size ? start + m_BlockSize : size);
    }
    int64_t GetBlockPosition() const { return m_Block * m_BlockSize; }
    void SetPosition(int64_t position)
    {
        m_Position = position;
        if (position >= 0 && position < static_cast<int64_t>(m_Bytes.size()))
            m_Block = position / m_BlockSize;
    }
    void Read(void* destination, size_t count)
    {
        ++slowReads;
        char* out = static_cast<char*>(destination);
        for (size_t i = 0; i < count; ++i)
        {
            const int64_t position = m_Position + static_cast<int64_t>(i);
            const bool inside = position >= 0 && position < static_cast<int64_t>(m_Bytes.size());
            out[i] = inside ? m_Bytes[static_cast<size_t>(position)] : '\0';
            outOfBounds |= !inside;
        }
        m_Position += static_cast<int64_t>(count);
    }

    int slowReads = 0;
    bool outOfBounds = false;

private:
    const std::vector<char>& m_Bytes;
    int64_t m_BlockSize;
    int64_t m_Block = -1;
    int64_t m_Position = 0;
};

// What the stored data holds for one string field.
struct StoredString
{
    bool present = true;
    int32_t count = 0;
    int dataAnswer = 2; // BeginTransfer("data", "char"): 0, 1, 2 or -1
    int64_t firstElement = 0;
    int64_t stride = 1;
    int64_t blockSize = 4;
    std::vector<char> bytes;
};

// A tolerant transfer that stands on one stored string. Element positions follow the array
// frame's element index, which every non-zero "data" lookup advances, as the real one does.
// Frames are kept as a stack so that an unpaired end shows.
class FakeTransfer
{
public:
    using ConversionFunction = bool (*)(void* field, FakeTransfer& transfer);

    explicit FakeTransfer(StoredString stored, ConversionFunction conversion = nullptr)
        : m_Stored(std::move(stored))
        , m_Conversion(conversion)
        , m_Cursor(m_Stored.bytes, m_Stored.blockSize)
    {
    }

    bool BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
    {
        calls.push_back(std::string("BeginArray ") + name + " " + typeName);
        countPassedIn = count;
        if (!m_Stored.present)
            return false;
        count = m_Stored.count;
        m_Frames.push_back('A');
        m_ElementIndex = 0;
        return true;
    }
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, bool acceptAnyType)
    {
        calls.push_back(std::string("Begin ") + name + " " + typeName + (conversion ? " routine" : "") + (acceptAnyType ? " any" : ""));
        if (conversion != nullptr)
            *conversion = nullptr;
        if (m_Frames.empty() || m_Frames.back() != 'A' || std::strcmp(name, "data") != 0)
        {
            ++frameErrors;
            return 0;
        }
        if (m_Stored.dataAnswer == 0)
            return 0;
        m_DataPosition = m_Stored.firstElement + m_Stored.stride * m_ElementIndex;
        ++m_ElementIndex;
        m_Frames.push_back('E');
        if (m_Stored.dataAnswer < 0 && conversion != nullptr)
            *conversion = m_Conversion;
        return m_Stored.dataAnswer;
    }
    void EndTransfer()
    {
        calls.push_back("End");
        if (m_Frames.empty() || m_Frames.back() != 'E')
            ++frameErrors;
        else
            m_Frames.pop_back();
    }
    void EndArrayTransfer()
    {
        calls.push_back("EndArray");
        if (m_Frames.empty() || m_Frames.back() != 'A')
            ++frameErrors;
        else
            m_Frames.pop_back();
    }
    int64_t GetCurrentDataPosition() const { return m_DataPosition; }
    int64_t GetCurrentNodeByteSize() const { return m_Stored.stride; }
    void SetArrayElementIndex(int32_t index) { m_ElementIndex = index; }
    FakeCursor& GetCacheReader() { return m_Cursor; }

    bool FramesBalanced() const { return frameErrors == 0 && m_Frames.empty(); }
    size_t CountCalls(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& call : calls)
            n += call.rfind(prefix, 0) == 0;
        return n;
    }

    std::vector<std::string> calls;
    int32_t countPassedIn = -1;
    int frameErrors = 0;

private:
    StoredString m_Stored;
    ConversionFunction m_Conversion;
    FakeCursor m_Cursor;
    std::vector<char> m_Frames;
    int64_t m_ElementIndex = 0;
    int64_t m_DataPosition = 0;
};

// Lays text out as elements of the given stride after a header, with filler in between.
StoredString Layout(const std::string& text, int64_t first, int64_t stride, int64_t blockSize = 4)
{
    StoredString stored;
    stored.count = static_cast<int32_t>(text.size());
    stored.firstElement = first;
    stored.stride = stride;
    stored.blockSize = blockSize;
    stored.bytes.assign(static_cast<size_t>(first + stride * static_cast<int64_t>(text.size())), '#');
    for (size_t i = 0; i < text.size(); ++i)
        stored.bytes[static_cast<size_t>(first + stride * static_cast<int64_t>(i))] = text[i];
    return stored;
}

// Stored elements of type "UInt16": the routine narrows the stored value to a character.
bool ConvertUInt16ToChar(void* field, FakeTransfer& transfer)
{
    FakeCursor& cursor = transfer.GetCacheReader();
    cursor.SetPosition(transfer.GetCurrentDataPosition());
    uint16_t stored = 0;
    cursor.Read(&stored, sizeof(stored));
    *static_cast<char*>(field) = static_cast<char>(stored);
    return true;
}

TEST(StringTypeTreeRead, StringFieldMissingFromStoredDataIsLeftUnchanged)
{
    const test::ReadOnlyText outside("borrowed and not to be touched");
    const std::string longText = "an owned string with its own heap buffer";
    struct Case
    {
        const char* name;
        std::function<String()> make;
    };
    const Case cases[] = {
        {"inline", [] { return String("abc"); }},
        {"owned", [&] { return String(longText.c_str()); }},
        {"borrowed", [&] { return String::Borrow(outside.c_str(), outside.length()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.make();
        const std::string before = Text(s);
        const char* data = s.c_str();
        const bool wasBorrowed = s.IsBorrowed();
        StoredString stored;
        stored.present = false;
        FakeTransfer transfer(stored);
        TypeTreeReadString(transfer, s);
        EXPECT_EQ(Text(s), before);
        EXPECT_EQ(s.c_str(), data);
        EXPECT_EQ(s.IsBorrowed(), wasBorrowed);
        EXPECT_EQ(transfer.countPassedIn, static_cast<int32_t>(before.size()));
        EXPECT_EQ(transfer.calls, (std::vector<std::string>{"BeginArray Array Array"}));
    }
}

TEST(StringTypeTreeRead, FixedSizeCharactersAreReadByPositionThroughTheBlockCache)
{
    struct Case
    {
        const char* name;
        std::string text;
        int64_t first;
        int64_t stride;
        int64_t blockSize;
    };
    const Case cases[] = {
        {"packed across blocks", "a stored text longer than fifteen", 0, 1, 4},
        {"unaligned start", "crossing block edges", 3, 1, 4},
        {"padded elements", "every other byte", 5, 2, 4},
        {"one block", "short", 8, 1, 1024},
        {"long in one block", std::string(300, 'q'), 4, 1, 4096},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const StoredString stored = Layout(c.text, c.first, c.stride, c.blockSize);
        FakeTransfer transfer(stored);
        String s("old");
        TypeTreeReadString(transfer, s);
        EXPECT_EQ(Text(s), c.text);
        EXPECT_EQ(s.c_str()[s.length()], '\0');
        EXPECT_EQ(s.capacity(), c.text.size() > 15 ? c.text.size() : 15u);
        EXPECT_EQ(transfer.calls, (std::vector<std::string>{"BeginArray Array Array", "Begin data char", "End", "EndArray"}));
        EXPECT_TRUE(transfer.FramesBalanced());
        // Bytes inside the locked block come straight from it: one checked read per block.
        const int64_t blocks = (static_cast<int64_t>(stored.bytes.size()) + c.blockSize - 1) / c.blockSize;
        EXPECT_LE(transfer.GetCacheReader().slowReads, blocks);
    }
}

TEST(StringTypeTreeRead, CharactersPastTheEndOfTheDataReadAsZeros)
{
    StoredString stored = Layout("abcdef", 2, 1);
    stored.count = 10;
    FakeTransfer transfer(stored);
    String s;
    TypeTreeReadString(transfer, s);
    EXPECT_EQ(Text(s), std::string("abcdef\0\0\0\0", 10));
    EXPECT_TRUE(transfer.GetCacheReader().outOfBounds);
    EXPECT_TRUE(transfer.FramesBalanced());
}

TEST(StringTypeTreeRead, CharactersOfVariableLayoutAreLookedUpOneByOne)
{
    const std::string text = "looked up one element at a time";
    StoredString stored = Layout(text, 6, 1);
    stored.dataAnswer = 1;
    FakeTransfer transfer(stored);
    String s;
    TypeTreeReadString(transfer, s);
    EXPECT_EQ(Text(s), text);
    EXPECT_TRUE(transfer.FramesBalanced());
    // The probe and then one lookup per character, each asking for a routine.
    EXPECT_EQ(transfer.CountCalls("Begin data char routine"), text.size());
    EXPECT_EQ(transfer.CountCalls("Begin data char"), text.size() + 1);
    EXPECT_EQ(transfer.CountCalls("End"), text.size() + 2);
}

TEST(StringTypeTreeRead, CharactersStoredUnderAnotherTypeRunTheConversionRoutine)
{
    const std::string text = "wide characters";
    StoredString stored;
    stored.count = static_cast<int32_t>(text.size());
    stored.dataAnswer = -1;
    stored.firstElement = 4;
    stored.stride = 2;
    stored.bytes.assign(4 + 2 * text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
    {
        const uint16_t wide = static_cast<uint16_t>(0x4100 | static_cast<unsigned char>(text[i]));
        std::memcpy(&stored.bytes[4 + 2 * i], &wide, sizeof(wide));
    }

    FakeTransfer converted(stored, &ConvertUInt16ToChar);
    String s;
    TypeTreeReadString(converted, s);
    EXPECT_EQ(Text(s), text);
    EXPECT_TRUE(converted.FramesBalanced());

    // No routine for the pair of types: characters already there stay, new ones are NUL.
    stored.count = 5;
    FakeTransfer unconverted(stored);
    String kept("abc");
    TypeTreeReadString(unconverted, kept);
    EXPECT_EQ(Text(kept), std::string("abc\0\0", 5));
    EXPECT_TRUE(unconverted.FramesBalanced());
}

TEST(StringTypeTreeRead, MissingCharacterElementsKeepExistingCharactersAndZeroNewOnes)
{
    struct Case
    {
        int32_t count;
        std::string expected;
    };
    const Case cases[] = {{8, std::string("abcdef\0\0", 8)}, {3, "abc"}, {20, "abcdef" + std::string(14, '\0')}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        StoredString stored;
        stored.count = c.count;
        stored.dataAnswer = 0;
        FakeTransfer transfer(stored);
        String s("abcdef");
        TypeTreeReadString(transfer, s);
        EXPECT_EQ(Text(s), c.expected);
        // A lookup that found nothing pushed no frame and must not be ended.
        EXPECT_TRUE(transfer.FramesBalanced()) << transfer.frameErrors;
    }
}

TEST(StringTypeTreeRead, StoredSizeZeroGivesAnEmptyStringOfItsOwn)
{
    const test::ReadOnlyText outside("borrowed characters");
    struct Case
    {
        const char* name;
        std::function<String()> make;
    };
    const Case cases[] = {
        {"inline", [] { return String("abc"); }},
        {"owned", [] { return String("an owned string with a heap buffer"); }},
        {"borrowed", [&] { return String::Borrow(outside.c_str(), outside.length()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        String s = c.make();
        StoredString stored;
        stored.count = 0;
        FakeTransfer transfer(stored);
        TypeTreeReadString(transfer, s);
        EXPECT_TRUE(s.empty());
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(s.c_str()[0], '\0');
        EXPECT_EQ(transfer.calls, (std::vector<std::string>{"BeginArray Array Array", "EndArray"}));
        EXPECT_TRUE(transfer.FramesBalanced());
    }
    EXPECT_STREQ(outside.c_str(), "borrowed characters");
}

// The borrowed characters sit on a read-only page: reading into them would fault.
TEST(StringTypeTreeRead, BorrowedStringIsMadeOwnedBeforeCharactersAreWritten)
{
    const std::string original = "0123456789abcdefghij";
    const test::ReadOnlyText outside(original.c_str());
    for (const std::string& text : {std::string("stored text of twenty"), std::string("short")})
    {
        SCOPED_TRACE(text);
        String s = String::Borrow(outside.c_str(), outside.length());
        FakeTransfer transfer(Layout(text, 0, 1));
        TypeTreeReadString(transfer, s);
        EXPECT_EQ(Text(s), text);
        EXPECT_FALSE(s.IsBorrowed());
        EXPECT_EQ(std::string(outside.c_str()), original);
    }
}

TEST(StringTypeTreeRead, NegativeStoredSizeIsLoggedAndReadsAsEmpty)
{
    test::LogCapture capture;
    StoredString stored;
    stored.count = -5;
    FakeTransfer transfer(stored);
    String s("previous");
    TypeTreeReadString(transfer, s);
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(transfer.FramesBalanced());
    EXPECT_TRUE(capture.Contains("negative length"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
