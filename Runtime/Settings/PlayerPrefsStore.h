#pragma once
// A player preferences store: integer, float and string values by key, and its file form, a
// small XML document written whole and read back.
//
// Keys are byte strings ordered by their bytes as unsigned values, a prefix first; they are
// case-sensitive and the empty key is an ordinary key. A set replaces whatever the key held
// and always marks the store dirty; a get answers the caller's default for a missing key or
// one of another type. Deletes mark the store dirty only when they removed something. Reading
// a file adds or replaces the entries it names and leaves the rest and the dirty byte alone.
//
// The file: a header line "<morix_prefs version_major="1" version_minor="1">", one line
// "\t<pref name="KEY" type="int|float|string">VALUE</pref>" per entry in key order, then
// "</morix_prefs>" without a line feed. Keys are escaped as TinyXML escapes text (a key is
// cut at its first NUL byte); integers are decimal, floats C's %g of the value as a double
// (six significant digits), strings padded Base64 of their bytes.
//
// A store belongs to one thread at a time; it has no lock.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"

class TiXmlDocument;

namespace morix
{
enum PlayerPrefsValueType : int32_t
{
    kPlayerPrefsInt = 1,
    kPlayerPrefsFloat = 2,
    kPlayerPrefsString = 3,
};

// The fields a type does not use are empty and 0.
struct PlayerPrefsValue
{
    PlayerPrefsValueType type = kPlayerPrefsInt;
    String string;
    int32_t integer = 0;
    float floatValue = 0.0f;
};

class PlayerPrefsStore
{
public:
    using Entries =
        std::map<String, PlayerPrefsValue, std::less<String>, LabelledAllocator<std::pair<const String, PlayerPrefsValue>, kMemDefault>>;

    PlayerPrefsStore();
    ~PlayerPrefsStore();
    PlayerPrefsStore(const PlayerPrefsStore&) = delete;
    PlayerPrefsStore& operator=(const PlayerPrefsStore&) = delete;

    void SetInt(const String& key, int32_t value);
    void SetFloat(const String& key, float value);
    void SetString(const String& key, const String& value);
    int32_t GetInt(const String& key, int32_t defaultValue) const;
    float GetFloat(const String& key, float defaultValue) const;
    String GetString(const String& key, const String& defaultValue) const;
    bool HasKey(const String& key) const;
    void DeleteKey(const String& key);
    void DeleteAll();
    uint8_t IsDirty() const { return m_Dirty; }
    const Entries& GetEntries() const { return m_Entries; }

    // The document text.
    String WriteXml() const;
    // Replaces the file with the document: a new file in the same folder is written, flushed
    // to the disk and renamed over the path, so the path holds either the old document or the
    // new one, whole. On failure the old file stays as it was, an error is logged, and false
    // is answered.
    bool WriteFile(const String& path) const;
    // Reads the file into the store; false when it cannot be read or parsed, with the store
    // unchanged. A missing file is silent; one that exists but cannot be read or is no
    // well-formed XML is logged as an error naming it.
    bool ReadFile(const String& path);
    // Reads a parsed document into the store; false when it has no element.
    bool ReadXml(const TiXmlDocument& document);

    // The exchange of a store with its file. A store that is not dirty reads the path. A dirty
    // store writes it; the first time this store writes a path it has neither read nor
    // written, it first adds the file's entries for every key it lacks (its own entries win),
    // so changes made before a store ever read its file do not drop what the file held.
    void Sync(const String& path);

private:
    // A set without touching the dirty byte.
    void Store(const String& key, PlayerPrefsValue&& value);
    bool HasExchanged(const String& path) const;
    void NoteExchanged(const String& path);

    Entries m_Entries;
    uint8_t m_Dirty = 0;
    // The paths this store has read or written.
    dynamic_array<String> m_ExchangedPaths;
};
} // namespace morix
