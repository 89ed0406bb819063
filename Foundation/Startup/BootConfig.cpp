/*
 * Keeps a two-level linked list, keys in the order first added and under each key its values in
 * order, and fills it from text, a file and the command line. File loading passes its text to the
 * text parser, which appends each pair and then applies the arguments, so an option on the command
 * line overrides the same key from the file. Lookups walk the lists and hand out pointers into the
 * nodes, which stay valid until that key's values are removed or the store is cleared. The free
 * functions and typed parameters at the end read the process-wide store, and the parameters can be
 * pointed at another one. Nothing here locks.
 */
#include "Foundation/Startup/BootConfig.h"

#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
// One value of a key. The store owns the node, and the pointers returned by GetValue and GetValues
// point at its text.
struct BootConfigData::ValueNode
{
    ValueNode* next;
    char text[1]; // NUL-terminated, allocated with the node
};

// One key with its value list. A null firstValue is a valid state: the key is present but has no
// value, which HasKey reports as true and GetValue as null.
struct BootConfigData::KeyNode
{
    KeyNode* next;
    ValueNode* firstValue;
    char name[1];
};

namespace
{
// constinit guarantees that the store is ready before any dynamic initialiser runs, so static
// objects elsewhere can read it whatever their order.
constinit BootConfigData s_BootConfig;

// The text is copied into the node's own allocation.
template<class Node>
Node* NewNode(const char* text, size_t length, size_t textOffset)
{
    // The node type already holds one character of text, so adding the length leaves room for the
    // terminator. calloc zeroes the block, which sets both that terminator and the null links;
    // with plain malloc they would have to be written here.
    Node* node = static_cast<Node*>(std::calloc(1, sizeof(Node) + length));
    if (node == nullptr)
        return nullptr;
    std::memcpy(reinterpret_cast<char*>(node) + textOffset, text, length);
    return node;
}

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
// Vertical tab and form feed count as line breaks too, so either of them ends a key or a value.
bool IsLineBreak(char c) { return IsWhiteSpace(c) && !IsSpaceOrTab(c); }

const char* TrimEnd(const char* begin, const char* end)
{
    // Stops at begin, so a stretch of blanks only becomes empty instead of running back into the
    // text before it.
    while (end > begin && IsSpaceOrTab(end[-1]))
        --end;
    return end;
}

// "-name" is an option, while "-5" and a lone "-" are values, so negative numbers can follow an
// option. The second character is read only after a dash, which keeps an empty argument within
// bounds.
bool IsOptionArgument(const char* argument) { return argument[0] == '-' && argument[1] != '\0' && !IsDecimalDigit(argument[1]); }
} // namespace

BootConfigData::KeyNode* BootConfigData::FindKey(const char* key) const
{
    if (key == nullptr)
        return nullptr;
    for (KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
        if (CompareIgnoreCase(node->name, key) == 0)
            return node;
    return nullptr;
}

// Takes a length because the parser passes a key that lies inside the file's text with no
// terminator after it. The walk holds the address of the link rather than the node, so at the end
// it points at the final null link and the new key is stored there, last in order. Returns null
// when the allocation fails, with the list unchanged.
BootConfigData::KeyNode* BootConfigData::FindOrAddKey(const char* key, size_t length)
{
    KeyNode** link = &m_FirstKey;
    for (; *link != nullptr; link = &(*link)->next)
        if (std::strlen((*link)->name) == length && CompareIgnoreCaseN((*link)->name, key, length) == 0)
            return *link;
    *link = NewNode<KeyNode>(key, length, offsetof(KeyNode, name));
    return *link;
}

void BootConfigData::RemoveValues(KeyNode& key)
{
    for (ValueNode* value = key.firstValue; value != nullptr;)
    {
        // The link is read before the node is freed, as it lives in the same allocation.
        ValueNode* next = value->next;
        std::free(value);
        value = next;
    }
    key.firstValue = nullptr;
}

void BootConfigData::Clear()
{
    for (KeyNode* key = m_FirstKey; key != nullptr;)
    {
        KeyNode* next = key->next;
        RemoveValues(*key);
        std::free(key);
        key = next;
    }
    // Leaves an empty store that can be filled again, and makes a second Clear, such as the
    // destructor's, do nothing.
    m_FirstKey = nullptr;
}

void BootConfigData::Append(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    KeyNode* node = FindOrAddKey(key, std::strlen(key));
    if (node == nullptr || value == nullptr)
        return;
    // Walks to the last link so that values keep the order they were added in, which GetValue's
    // index relies on.
    ValueNode** link = &node->firstValue;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = NewNode<ValueNode>(value, std::strlen(value), offsetof(ValueNode, text));
}

// The old values are freed before the new one is copied, so the value must not point at text
// obtained from this same key.
void BootConfigData::Set(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    if (KeyNode* node = FindOrAddKey(key, std::strlen(key)))
        RemoveValues(*node);
    Append(key, value);
}

// Merges into what the store holds. An option drops its key's earlier values, so the last use
// wins: "-a 1 2 -a 3" leaves only "3" under "a". Keys not named by an option keep their values.
void BootConfigData::InitFromArgs(const char* const* arguments, int count)
{
    // The empty key collects arguments that come before the first option. It is not emptied first,
    // so a second call adds to it.
    const char* currentKey = "";
    for (int i = 0; i < count; ++i)
    {
        const char* argument = arguments[i];
        if (argument == nullptr)
            continue;
        if (IsOptionArgument(argument))
        {
            currentKey = argument + 1;
            // The key is added even if no value follows, which is how a bare switch is seen by
            // HasKey.
            if (KeyNode* node = FindOrAddKey(currentKey, std::strlen(currentKey)))
                RemoveValues(*node);
            continue;
        }
        Append(currentKey, argument);
    }
}

// Does not clear the store first: pairs are appended to values already there, and the arguments
// are applied last, so with "a=1" in the text and "-a 2" on the command line the result is "2".
void BootConfigData::InitFromText(const char* const* arguments, int count, const char* text)
{
    const char* cursor = text != nullptr ? text : "";
    char* pair = nullptr;
    for (;;)
    {
        while (IsWhiteSpace(*cursor))
            ++cursor;
        if (*cursor == '\0')
            break;
        const char* keyBegin = cursor;
        // Only the first "=" ends the key; the value scan below does not look for one, so "a=b=c"
        // gives key "a" and value "b=c".
        while (*cursor != '\0' && *cursor != '=' && !IsLineBreak(*cursor))
            ++cursor;
        const char* keyEnd = TrimEnd(keyBegin, cursor);
        const size_t keyLength = static_cast<size_t>(keyEnd - keyBegin);
        if (*cursor == '\0')
        {
            // The end of the text: a key without a value.
            if (keyLength > 0)
                FindOrAddKey(keyBegin, keyLength);
            break;
        }
        // "=", or a line break ending a key written without "=": then the next line is the
        // key's value (the writer never produces such a line). A "\r\n" pair is one break.
        if (cursor[0] == '\r' && cursor[1] == '\n')
            ++cursor;
        ++cursor;
        // Skips blanks but not line breaks, so "a=" at the end of a line gets an empty value and
        // does not take the next line.
        while (IsSpaceOrTab(*cursor))
            ++cursor;
        const char* valueBegin = cursor;
        while (*cursor != '\0' && !IsLineBreak(*cursor))
            ++cursor;
        const char* valueEnd = TrimEnd(valueBegin, cursor);
        // Steps over one break character. The "\n" of a "\r\n" pair is skipped by the white space
        // loop at the top.
        if (*cursor != '\0')
            ++cursor;
        if (keyLength == 0)
            continue;
        const size_t valueLength = static_cast<size_t>(valueEnd - valueBegin);
        // Append needs terminated strings, so key and value are copied into one buffer reused for
        // each pair. For "a=bc" that is 1 + 2 + 2 = 5 bytes: the key, its terminator, the value,
        // its terminator.
        pair = static_cast<char*>(std::realloc(pair, keyLength + valueLength + 2));
        if (pair == nullptr)
            break;
        std::memcpy(pair, keyBegin, keyLength);
        pair[keyLength] = '\0';
        std::memcpy(pair + keyLength + 1, valueBegin, valueLength);
        pair[keyLength + 1 + valueLength] = '\0';
        Append(pair, pair + keyLength + 1);
    }
    std::free(pair);
    // Must come after the text, since each option removes the values the text gave its key.
    InitFromArgs(arguments, count);
}

bool BootConfigData::InitFromFile(const char* const* arguments, int count, const char* path)
{
    FILE* file = path != nullptr ? std::fopen(path, "rbe") : nullptr;
    if (file == nullptr)
        return false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        size = std::ftell(file);
    std::rewind(file);
    // A size that cannot be told reads as an empty file: the command line alone is merged.
    if (size < 0)
        size = 0;
    // Small files are read on the stack, larger ones into temporary memory.
    constexpr long kStackBufferSize = 2000;
    // A file of 1999 bytes still fits here with its terminator; from 2000 bytes on, the text goes
    // into an allocation of size + 1.
    char stackBuffer[kStackBufferSize];
    char* text =
        size < kStackBufferSize ? stackBuffer : static_cast<char*>(MORIX_MALLOC_MAY_FAIL(kMemTempAlloc, static_cast<size_t>(size) + 1, 16));
    // Only the allocation can be null. The store is then left as it was, without the command line.
    if (text == nullptr)
    {
        std::fclose(file);
        return false;
    }
    const size_t read = std::fread(text, 1, static_cast<size_t>(size), file);
    // Terminates at the count really read, so a short read never exposes the uninitialised rest of
    // the buffer.
    text[read] = '\0';
    std::fclose(file);
    InitFromText(arguments, count, text);
    if (text != stackBuffer)
        MORIX_FREE(kMemTempAlloc, text);
    return true;
}

bool BootConfigData::InitFromFileFormatted(const char* const* arguments, int count, const char* format, ...)
{
    char path[4096];
    va_list list;
    va_start(list, format);
    const int written = std::vsnprintf(path, sizeof(path), format, list);
    va_end(list);
    // vsnprintf returns the length the full path needs, so 4096 or more means it was cut. A cut
    // path could name a different file, so it is refused and the arguments are not merged.
    if (written < 0 || static_cast<size_t>(written) >= sizeof(path))
        return false;
    return InitFromFile(arguments, count, path);
}

bool BootConfigData::HasKey(const char* key) const { return FindKey(key) != nullptr; }

const char* BootConfigData::GetValue(const char* key, int index) const
{
    const KeyNode* node = FindKey(key);
    if (node == nullptr || index < 0)
        return nullptr;
    const ValueNode* value = node->firstValue;
    for (int i = 0; value != nullptr && i < index; ++i)
        value = value->next;
    return value != nullptr ? value->text : nullptr;
}

bool BootConfigData::ValueEquals(const char* key, const char* text) const
{
    const char* value = GetValue(key, 0);
    return value != nullptr && text != nullptr && CompareIgnoreCase(value, text) == 0;
}

// Writes at most capacity pointers and returns how many it wrote; GetValueCount tells the capacity
// needed for all of them. The texts remain the store's.
int BootConfigData::GetValues(const char* key, const char** values, int capacity) const
{
    const KeyNode* node = FindKey(key);
    int count = 0;
    for (const ValueNode* value = node != nullptr ? node->firstValue : nullptr; value != nullptr && count < capacity; value = value->next)
        values[count++] = value->text;
    return count;
}

int BootConfigData::GetValueCount(const char* key) const
{
    const KeyNode* node = FindKey(key);
    int count = 0;
    for (const ValueNode* value = node != nullptr ? node->firstValue : nullptr; value != nullptr; value = value->next)
        ++count;
    return count;
}

int BootConfigData::GetKeyCount() const
{
    int count = 0;
    for (const KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
        ++count;
    return count;
}

bool BootConfigData::WriteToFile(const char* path) const
{
    FILE* file = path != nullptr ? std::fopen(path, "wbe") : nullptr;
    if (file == nullptr)
        return false;
    for (const KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
    {
        if (node->firstValue == nullptr)
            std::fprintf(file, "%s=\n", node->name);
        for (const ValueNode* value = node->firstValue; value != nullptr; value = value->next)
            std::fprintf(file, "%s=%s\n", node->name, value->text);
    }
    // fclose flushes what is still buffered, so its result must be checked to notice a failure of
    // that last write.
    return std::fclose(file) == 0;
}

BootConfigData& GetBootConfigData() { return s_BootConfig; }

// The default stands only for an absent key. A key present without a value returns null, so
// callers must handle null even when they pass a default.
const char* GetBootConfigValue(const char* key, const char* defaultValue)
{
    const char* value = s_BootConfig.GetValue(key, 0);
    return value != nullptr || s_BootConfig.HasKey(key) ? value : defaultValue;
}

bool BootConfigValueEquals(const char* key, const char* expected) { return s_BootConfig.ValueEquals(key, expected); }

// Null means a key without a value, which counts as switched on. Unrecognised text such as "on"
// gives the default.
bool ParseBootConfigBool(const char* text, bool defaultValue)
{
    if (text == nullptr || CompareIgnoreCase(text, "true") == 0 || CompareIgnoreCase(text, "yes") == 0 || std::strcmp(text, "1") == 0)
        return true;
    if (CompareIgnoreCase(text, "false") == 0 || CompareIgnoreCase(text, "no") == 0 || std::strcmp(text, "0") == 0)
        return false;
    return defaultValue;
}

namespace
{
// The format must match T exactly, as sscanf writes through the pointer. It reads a leading number
// and ignores the rest: "12abc" gives 12, while "abc" converts nothing and gives the default.
template<class T>
T ParseWith(const char* text, const char* format, T defaultValue)
{
    T value;
    return text != nullptr && std::sscanf(text, format, &value) == 1 ? value : defaultValue;
}
} // namespace

int32_t ParseBootConfigInt32(const char* text, int32_t defaultValue) { return ParseWith<int32_t>(text, "%" SCNd32, defaultValue); }
uint32_t ParseBootConfigUInt32(const char* text, uint32_t defaultValue) { return ParseWith<uint32_t>(text, "%" SCNu32, defaultValue); }
int64_t ParseBootConfigInt64(const char* text, int64_t defaultValue) { return ParseWith<int64_t>(text, "%" SCNd64, defaultValue); }
uint64_t ParseBootConfigUInt64(const char* text, uint64_t defaultValue) { return ParseWith<uint64_t>(text, "%" SCNu64, defaultValue); }

namespace
{
// These overloads let the parameter template pick a parser by the type of its default. They must
// stand before the template, because for built-in types the name is looked up only where the
// template is defined.
bool Parse(const char* text, bool defaultValue) { return ParseBootConfigBool(text, defaultValue); }
int32_t Parse(const char* text, int32_t defaultValue) { return ParseBootConfigInt32(text, defaultValue); }
uint32_t Parse(const char* text, uint32_t defaultValue) { return ParseBootConfigUInt32(text, defaultValue); }
int64_t Parse(const char* text, int64_t defaultValue) { return ParseBootConfigInt64(text, defaultValue); }
uint64_t Parse(const char* text, uint64_t defaultValue) { return ParseBootConfigUInt64(text, defaultValue); }
} // namespace

// Looks the key up on each call, so a later change to the store is seen. Without a store of its
// own it reads the process-wide one.
template<class T>
T BootConfigParameter<T>::operator()() const
{
    const BootConfigData& data = m_Data != nullptr ? *m_Data : s_BootConfig;
    // Tested first because GetValue returns null for both an absent key and one without a value.
    // For a bool the two differ: absent gives the default, present without a value gives true.
    if (!data.HasKey(m_Key))
        return m_Default;
    return Parse(data.GetValue(m_Key, 0), m_Default);
}

// The header declares these instantiations extern, so another type needs a line here, one there
// and a Parse overload.
template class BootConfigParameter<bool>;
template class BootConfigParameter<int32_t>;
template class BootConfigParameter<uint32_t>;
template class BootConfigParameter<int64_t>;
template class BootConfigParameter<uint64_t>;
} // namespace morix
