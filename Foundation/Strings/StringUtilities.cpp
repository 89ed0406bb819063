#include "Foundation/Strings/StringUtilities.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
bool StringHasColon(const String& text) { return !text.empty() && std::memchr(text.c_str(), ':', text.length()) != nullptr; }

namespace
{
const char* OrEmpty(const char* text, const char* function)
{
    if (text == nullptr)
    {
        MORIX_LOG_ERROR("%s: null text taken as empty", function);
        return "";
    }
    return text;
}

int FoldedByte(char c) { return static_cast<unsigned char>(ToLowerAscii(c)); }
int Byte(char c) { return static_cast<unsigned char>(c); }

// The byte-wise comparisons differ only in how a byte is mapped before it is compared.
template<int (*Map)(char)>
int CompareMapped(const char* a, const char* b, const char* function)
{
    a = OrEmpty(a, function);
    b = OrEmpty(b, function);
    for (;; ++a, ++b)
    {
        const int difference = Map(*a) - Map(*b);
        if (difference != 0 || *a == '\0')
            return difference;
    }
}

template<int (*Map)(char)>
int CompareMappedN(const char* a, const char* b, size_t n, const char* function)
{
    a = OrEmpty(a, function);
    b = OrEmpty(b, function);
    for (size_t i = 0; i < n; ++i)
    {
        const int difference = Map(a[i]) - Map(b[i]);
        if (difference != 0 || a[i] == '\0')
            return difference;
    }
    return 0;
}

template<int (*Map)(char)>
bool HasMappedPrefix(const char* text, const char* prefix, const char* function)
{
    text = OrEmpty(text, function);
    prefix = OrEmpty(prefix, function);
    for (; *prefix != '\0'; ++prefix, ++text)
        if (Map(*prefix) != Map(*text))
            return false;
    return true;
}

// Where a suffix of that length would start in the text; false when it cannot fit, or when
// a null text or suffix comes with a length (logged).
bool FindSuffixPlace(const char* text, size_t textLength, const char* suffix, size_t suffixLength, const char* function,
                     const char*& outTail)
{
    if ((text == nullptr && textLength != 0) || (suffix == nullptr && suffixLength != 0))
    {
        MORIX_LOG_ERROR("%s: null text with a non-zero length", function);
        return false;
    }
    if (textLength < suffixLength)
        return false;
    outTail = text + textLength - suffixLength;
    return true;
}

bool IsInSet(char c, const String& set) { return std::memchr(set.c_str(), c, set.length()) != nullptr; }

// Scrambled bytes of short texts stay on the stack; longer ones go to temporary memory.
constexpr size_t kScrambleStackBytes = 2000;

class ScratchBytes
{
public:
    explicit ScratchBytes(size_t size)
    {
        if (size >= kScrambleStackBytes)
            m_Heap = static_cast<uint8_t*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, size, 1));
    }
    ~ScratchBytes()
    {
        if (m_Heap != nullptr)
            MORIX_FREE(kMemTempAlloc, m_Heap);
    }
    ScratchBytes(const ScratchBytes&) = delete;
    ScratchBytes& operator=(const ScratchBytes&) = delete;

    // Null when the temporary block could not be had.
    uint8_t* Data(size_t size) { return size >= kScrambleStackBytes ? m_Heap : m_Stack; }

private:
    uint8_t m_Stack[kScrambleStackBytes];
    uint8_t* m_Heap = nullptr;
};
} // namespace

bool HasPrefix(const char* text, const char* prefix) { return HasMappedPrefix<Byte>(text, prefix, "HasPrefix"); }

bool HasPrefixIgnoreCase(const char* text, const char* prefix) { return HasMappedPrefix<FoldedByte>(text, prefix, "HasPrefixIgnoreCase"); }

bool HasSuffix(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    const char* tail = nullptr;
    if (!FindSuffixPlace(text, textLength, suffix, suffixLength, "HasSuffix", tail))
        return false;
    return suffixLength == 0 || std::memcmp(tail, suffix, suffixLength) == 0;
}

bool HasSuffixIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    const char* tail = nullptr;
    if (!FindSuffixPlace(text, textLength, suffix, suffixLength, "HasSuffixIgnoreCase", tail))
        return false;
    for (size_t i = 0; i < suffixLength; ++i)
        if (ToLowerAscii(tail[i]) != ToLowerAscii(suffix[i]))
            return false;
    return true;
}

int CompareCString(const char* a, const char* b) { return CompareMapped<Byte>(a, b, "CompareCString"); }

int CompareCStringN(const char* a, const char* b, size_t n) { return CompareMappedN<Byte>(a, b, n, "CompareCStringN"); }

int CompareIgnoreCase(const char* a, const char* b) { return CompareMapped<FoldedByte>(a, b, "CompareIgnoreCase"); }

int CompareIgnoreCaseN(const char* a, const char* b, size_t n) { return CompareMappedN<FoldedByte>(a, b, n, "CompareIgnoreCaseN"); }

const char* FindSubstring(const char* text, const char* pattern)
{
    text = OrEmpty(text, "FindSubstring");
    pattern = OrEmpty(pattern, "FindSubstring");
    return std::strstr(text, pattern);
}

const char* FindSubstringIgnoreCase(const char* text, const char* pattern)
{
    if (pattern == nullptr || *pattern == '\0')
        return text;
    text = OrEmpty(text, "FindSubstringIgnoreCase");
    for (const char* start = text; *start != '\0'; ++start)
    {
        const char* t = start;
        const char* p = pattern;
        while (*p != '\0' && ToLowerAscii(*t) == ToLowerAscii(*p))
        {
            ++t;
            ++p;
        }
        if (*p == '\0')
            return start;
        // The text ran out before the pattern did: no later start can match either.
        if (*t == '\0')
            return nullptr;
    }
    return nullptr;
}

static bool IsNumberBytes(const char* text, size_t length)
{
    bool separatorSeen = false;
    size_t digits = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = text[i];
        if (c == '+' || c == '-')
        {
            if (i != 0)
                return false;
        }
        else if (c == '.' || c == ',')
        {
            if (separatorSeen)
                return false;
            separatorSeen = true;
        }
        else if (IsDecimalDigit(c))
            ++digits;
        else
            return false;
    }
    return digits != 0;
}

bool IsNumberText(const char* text)
{
    text = OrEmpty(text, "IsNumberText");
    return IsNumberBytes(text, std::strlen(text));
}

bool IsNumberText(const String& text) { return IsNumberBytes(text.c_str(), text.length()); }

bool HasURLScheme(const String& text)
{
    const char* c = text.c_str();
    size_t letters = 0;
    while (IsAsciiLetter(c[letters]))
        ++letters;
    return letters != 0 && std::strncmp(c + letters, "://", 3) == 0;
}

static String ConcatBytes(const char* a, size_t aLength, const char* b, size_t bLength)
{
    String result;
    if (aLength + bLength > String::kInlineCapacity)
        result.Reserve(aLength + bLength);
    result.Append(a, aLength);
    result.Append(b, bLength);
    return result;
}

String ConcatCStrings(const char* a, const char* b)
{
    a = OrEmpty(a, "ConcatCStrings");
    b = OrEmpty(b, "ConcatCStrings");
    return ConcatBytes(a, std::strlen(a), b, std::strlen(b));
}

String ConcatCStringString(const char* a, const String& b)
{
    a = OrEmpty(a, "ConcatCStringString");
    return ConcatBytes(a, std::strlen(a), b.c_str(), b.length());
}

String ConcatStringCString(const String& a, const char* b)
{
    b = OrEmpty(b, "ConcatStringCString");
    if (a.IsBorrowed() && *b == '\0')
        return a;
    return ConcatBytes(a.c_str(), a.length(), b, std::strlen(b));
}

String JoinWithSeparator(const String& a, const String& separator, const String& b)
{
    String result(a.GetLabel());
    const bool withSeparator = !a.empty() && !b.empty();
    const size_t total = a.length() + (withSeparator ? separator.length() : 0) + b.length();
    if (total > String::kInlineCapacity)
        result.Reserve(total);
    result.Append(a);
    if (withSeparator)
        result.Append(separator);
    result.Append(b);
    return result;
}

String TrimCharacters(const String& text, const String& set)
{
    const char* c = text.c_str();
    size_t first = 0;
    size_t end = text.length();
    while (first < end && IsInSet(c[first], set))
        ++first;
    while (end > first && IsInSet(c[end - 1], set))
        --end;
    return String(c + first, end - first, text.GetLabel());
}

String RemoveWhitespace(const String& text)
{
    const char* c = text.c_str();
    const size_t length = text.length();
    size_t i = 0;
    while (i < length && !IsWhitespaceByte(c[i]))
        ++i;
    if (i == length)
        return String(c, length, text.GetLabel());

    String result;
    result.Reserve(length);
    result.Append(c, i);
    while (i < length)
    {
        while (i < length && IsWhitespaceByte(c[i]))
            ++i;
        const size_t runStart = i;
        while (i < length && !IsWhitespaceByte(c[i]))
            ++i;
        result.Append(c + runStart, i - runStart);
    }
    return result;
}

template<class IsSeparator>
static void SplitAt(const String& text, dynamic_array<String>& pieces, int maxCount, IsSeparator isSeparator)
{
    const char* c = text.c_str();
    const size_t length = text.length();
    const MemoryLabel label = text.GetLabel();
    if (length == 0)
        return;
    if (maxCount == 1)
    {
        pieces.push_back(String(c, length, label));
        return;
    }

    size_t position = 0;
    while (position < length && maxCount != 1)
    {
        size_t separator = position;
        while (separator < length && !isSeparator(c[separator]))
            ++separator;
        if (separator == length)
            break;
        if (separator > position)
        {
            pieces.push_back(String(c + position, separator - position, label));
            --maxCount;
        }
        position = separator + 1;
    }
    if (position < length)
        pieces.push_back(String(c + position, length - position, label));
}

void SplitString(const String& text, char separator, dynamic_array<String>& pieces, int maxCount)
{
    SplitAt(text, pieces, maxCount, [separator](char c) { return c == separator; });
}

void SplitStringAtAnyOf(const String& text, const char* separators, dynamic_array<String>& pieces, int maxCount)
{
    separators = OrEmpty(separators, "SplitStringAtAnyOf");
    SplitAt(text, pieces, maxCount, [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; });
}

void SplitArguments(const char* text, dynamic_array<String>& words)
{
    text = OrEmpty(text, "SplitArguments");
    const String quote("\"");
    const String nothing;
    const char* c = text;
    for (;;)
    {
        while (IsWhitespaceByte(*c))
            ++c;
        if (*c == '\0')
            return;
        const char* start = c;
        bool insideQuotes = false;
        while (*c != '\0' && (insideQuotes || !IsWhitespaceByte(*c)))
        {
            if (*c == '"')
                insideQuotes = !insideQuotes;
            ++c;
        }
        String word(start, static_cast<size_t>(c - start));
        ReplaceAll(word, quote, nothing);
        words.push_back(word);
    }
}

String FormatWithPlaceholders(const char* format, const String* arguments, size_t argumentCount)
{
    String out(kMemString);
    if (format == nullptr)
        return out;
    for (const char* cursor = format; *cursor != '\0';)
    {
        if (*cursor == '{')
        {
            size_t index = 0;
            const char* digit = cursor + 1;
            while (*digit >= '0' && *digit <= '9' && digit - cursor < 8)
            {
                index = index * 10 + static_cast<size_t>(*digit - '0');
                ++digit;
            }
            if (digit != cursor + 1 && *digit == '}' && index < argumentCount)
            {
                out.Append(arguments[index].c_str(), arguments[index].length());
                cursor = digit + 1;
                continue;
            }
        }
        out.push_back(*cursor);
        ++cursor;
    }
    return out;
}

void ReplaceAll(String& text, const String& find, const String& replacement, size_t startPosition)
{
    if (text.IsBorrowed())
        text.MakeOwned();
    const size_t findLength = find.length();
    if (findLength == 0)
        return;

    const size_t length = text.length();
    if (findLength == 1 && replacement.length() == 1)
    {
        const char from = find[0];
        const char to = replacement[0];
        char* data = text.GetMutableData();
        for (size_t i = startPosition; i < length; ++i)
            if (data[i] == from)
                data[i] = to;
        return;
    }

    const char* source = text.c_str();
    String work(text.GetLabel());
    work.Reserve(length);
    const size_t head = startPosition < length ? startPosition : length;
    work.Append(source, head);
    size_t position = head;
    while (position + findLength <= length)
    {
        const void* hit = nullptr;
        for (size_t i = position; i + findLength <= length; ++i)
            if (source[i] == find[0] && std::memcmp(source + i, find.c_str(), findLength) == 0)
            {
                hit = source + i;
                break;
            }
        if (hit == nullptr)
            break;
        const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - source);
        work.Append(source + position, at - position);
        work.Append(replacement);
        position = at + findLength;
    }
    work.Append(source + position, length - position);
    text.AssignChars(work.c_str(), work.length());
}

void EscapeNewlinesAndBackslashes(String& text)
{
    if (text.IsBorrowed())
        text.MakeOwned();
    const char* source = text.c_str();
    const size_t length = text.length();
    bool needed = false;
    for (size_t i = 0; i < length && !needed; ++i)
        needed = source[i] == '\r' || source[i] == '\n' || source[i] == '\\';
    if (!needed)
        return;

    String work(text.GetLabel());
    work.Reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i)
    {
        switch (source[i])
        {
            // clang-format off
            case '\r': work.Append("\\r", 2); break;
            case '\n': work.Append("\\n", 2); break;
            case '\\': work.Append("\\\\", 2); break;
            default: work.push_back(source[i]); break;
                // clang-format on
        }
    }
    text.AssignChars(work.c_str(), work.length());
}

void UnescapeNewlinesAndBackslashes(String& text)
{
    if (text.IsBorrowed())
        text.MakeOwned();
    const char* source = text.c_str();
    const size_t length = text.length();
    if (std::memchr(source, '\\', length) == nullptr)
        return;

    String work;
    work.Reserve(length);
    for (size_t i = 0; i < length; ++i)
    {
        if (source[i] != '\\' || i + 1 == length)
        {
            work.push_back(source[i]);
            continue;
        }
        const char next = source[++i];
        work.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    text.AssignChars(work.c_str(), work.length());
}

void ConvertBackslashesToSlashes(String& text)
{
    char* data = text.GetMutableData();
    for (size_t i = 0; i < text.length(); ++i)
        if (data[i] == '\\')
            data[i] = '/';
}

String AssignLowercase(const String& source)
{
    String result(source);
    const char* text = result.c_str();
    size_t first = 0;
    while (first < result.length() && !(text[first] >= 'A' && text[first] <= 'Z'))
        ++first;
    if (first == result.length())
        return result;
    char* data = result.GetMutableData();
    for (size_t i = first; i < result.length(); ++i)
        data[i] = ToLowerAscii(data[i]);
    return result;
}

String ToUpperASCII(const String& source)
{
    String result(source.c_str(), source.length(), source.GetLabel());
    char* data = result.GetMutableData();
    for (size_t i = 0; i < result.length(); ++i)
        data[i] = ToUpperAscii(data[i]);
    return result;
}

void ScrambleBytes(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, uint8_t* output)
{
    if (length == 0)
        return;
    if (data == nullptr || output == nullptr)
    {
        MORIX_LOG_ERROR("ScrambleBytes: null data or output for %zu bytes", length);
        return;
    }
    if (key == nullptr || keyLength == 0)
    {
        MORIX_LOG_ERROR("ScrambleBytes: the key is empty; the bytes are left as they are");
        std::memmove(output, data, length);
        return;
    }
    for (size_t i = 0; i < length; ++i)
        output[i] = static_cast<uint8_t>(static_cast<uint8_t>(i + key[i % keyLength]) ^ data[i]);
}

void ScrambleToHex(const String& key, const String& text, String& output)
{
    const size_t length = text.length();
    ScratchBytes scratch(length);
    uint8_t* scrambled = scratch.Data(length);
    if (scrambled == nullptr)
    {
        output.clear();
        return;
    }
    ScrambleBytes(reinterpret_cast<const uint8_t*>(key.c_str()), key.length(), reinterpret_cast<const uint8_t*>(text.c_str()), length,
                  scrambled);
    output.resize(2 * length);
    BytesToHexString(scrambled, length, output.GetMutableData());
}

void UnscrambleFromHex(const String& key, const String& hex, String& output)
{
    const size_t length = hex.length() / 2;
    ScratchBytes scratch(length);
    uint8_t* bytes = scratch.Data(length);
    if (bytes == nullptr)
    {
        output.clear();
        return;
    }
    ParseHexBytes(hex.c_str(), length, bytes);
    ScrambleBytes(reinterpret_cast<const uint8_t*>(key.c_str()), key.length(), bytes, length, bytes);
    output.AssignChars(reinterpret_cast<const char*>(bytes), length);
}
} // namespace morix
