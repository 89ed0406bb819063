#pragma once
// The boot configuration: the settings that must be known before the managed runtime and the
// engine start, read from "boot.config" in the data folder and merged with the command line.
// It is one store of keys, each with an ordered list of text values; keys match ignoring
// ASCII case and keep the case they were first added with.
//
// The file holds "key=value" lines; spaces and tabs around keys and values are dropped, a
// value may hold further "=", a key repeated collects its values in file order, and a key
// without "=" at the end of the text is added without a value. A key line without "=" takes
// the next line, trimmed, as its value (the writer never makes such a line). The command line then replaces what the file said: every option
// ("-name", not "-" followed by a digit) becomes a key whose values are the arguments after
// it; arguments before the first option go to the empty key.
//
// Nodes come from the C library's allocator, so the store works before and after the
// engine's allocators. Filled on the main thread during start-up, before other threads
// exist, and read afterwards; Append and Set are main-thread operations.

#include <cstddef>
#include <cstdint>

namespace morix
{
class BootConfigData
{
public:
    constexpr BootConfigData() = default;
    ~BootConfigData() { Clear(); }
    BootConfigData(const BootConfigData&) = delete;
    BootConfigData& operator=(const BootConfigData&) = delete;

    void InitFromArgs(const char* const* arguments, int count);
    void InitFromText(const char* const* arguments, int count, const char* text);
    // False when the file cannot be opened (nothing changes then).
    bool InitFromFile(const char* const* arguments, int count, const char* path);
    bool InitFromFileFormatted(const char* const* arguments, int count, const char* format, ...) __attribute__((format(printf, 4, 5)));

    bool HasKey(const char* key) const;
    // The index-th value of the key, or null.
    const char* GetValue(const char* key, int index = 0) const;
    // True when value 0 exists and equals the text ignoring ASCII case.
    bool ValueEquals(const char* key, const char* text) const;
    // Adds the key when missing and appends the value; a null value adds only the key, a
    // null key does nothing.
    void Append(const char* key, const char* value);
    // Adds the key when missing, removes its values, then appends the value when not null.
    void Set(const char* key, const char* value);
    int GetValues(const char* key, const char** values, int capacity) const;
    int GetValueCount(const char* key) const;
    int GetKeyCount() const;
    // One "key=value" line per value ("key=" once for a key without values).
    bool WriteToFile(const char* path) const;
    void Clear();

private:
    struct ValueNode;
    struct KeyNode;
    KeyNode* FindKey(const char* key) const;
    KeyNode* FindOrAddKey(const char* key, size_t length);
    static void RemoveValues(KeyNode& key);

    KeyNode* m_FirstKey = nullptr;
};

BootConfigData& GetBootConfigData();

// The value of the key in the process-wide store, or the default when the key is absent.
const char* GetBootConfigValue(const char* key, const char* defaultValue);
bool BootConfigValueEquals(const char* key, const char* expected);

// The value parsers of typed parameters: the default when the text does not parse. For a
// bool, null, "true", "yes" and "1" give true, "false", "no" and "0" false (ignoring case),
// so a key present without a value reads as true.
bool ParseBootConfigBool(const char* text, bool defaultValue);
int32_t ParseBootConfigInt32(const char* text, int32_t defaultValue);
uint32_t ParseBootConfigUInt32(const char* text, uint32_t defaultValue);
int64_t ParseBootConfigInt64(const char* text, int64_t defaultValue);
uint64_t ParseBootConfigUInt64(const char* text, uint64_t defaultValue);

// A typed view of one key: the default when the key is absent, else its first value parsed.
template<class T>
class BootConfigParameter
{
public:
    constexpr BootConfigParameter(const char* key, T defaultValue, const BootConfigData* data = nullptr)
        : m_Data(data)
        , m_Key(key)
        , m_Default(defaultValue)
    {
    }
    T operator()() const;

private:
    const BootConfigData* m_Data;
    const char* m_Key;
    T m_Default;
};

extern template class BootConfigParameter<bool>;
extern template class BootConfigParameter<int32_t>;
extern template class BootConfigParameter<uint32_t>;
extern template class BootConfigParameter<int64_t>;
extern template class BootConfigParameter<uint64_t>;
} // namespace morix
