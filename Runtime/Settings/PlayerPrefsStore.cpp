/*
 * Keeps typed preference values in a sorted map and converts them to and from a small XML
 * document. Sets and deletes change the map and raise the dirty byte; loading goes through the
 * same Store step but leaves that byte alone. Sync uses the byte to choose between reading and
 * writing, and the list of exchanged paths to decide whether a first write must merge. Numbers
 * have hand-written parsers that accept a valid prefix and ignore what follows, so a damaged value
 * never stops a load.
 */
#include "Runtime/Settings/PlayerPrefsStore.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <tinyxml.h>

#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Foundation/Utilities/Base64.h"
#include "Runtime/Settings/PreferencesFile.h"

namespace morix
{
namespace
{
constexpr char kHeader[] = "<morix_prefs version_major=\"1\" version_minor=\"1\">\n";
constexpr char kFooter[] = "</morix_prefs>";
constexpr char kEntryStart[] = "\t<pref name=\"";
constexpr char kEntryType[] = "\" type=\"";
constexpr char kEntryValue[] = "\">";
constexpr char kEntryEnd[] = "</pref>\n";

// The array size includes the closing NUL, which must not reach the document: "</pref>\n" is an
// array of 9 and appends 8 characters.
template<size_t kSize>
void AppendLiteral(String& text, const char (&literal)[kSize])
{
    text.Append(literal, kSize - 1);
}

const char* TypeName(PlayerPrefsValueType type)
{
    switch (type)
    {
        case kPlayerPrefsInt: return "int";
        case kPlayerPrefsFloat: return "float";
        case kPlayerPrefsString: return "string";
    }
    return "";
}

// The bytes TinyXML's escaping changes: the five markup characters and the control bytes.
bool NeedsEscaping(unsigned char byte) { return byte < 0x20 || byte == '&' || byte == '<' || byte == '>' || byte == '"' || byte == '\''; }

// The key up to its first NUL, escaped by TinyXML; keys without a byte it would change are
// copied as they are (the same text, without TinyXML's copy).
void AppendEscapedKey(String& text, const String& key, std::string& scratch)
{
    const char* bytes = key.c_str();
    const size_t length = std::strlen(bytes);
    // Looks for the first byte that needs escaping; reaching the end means the key can be copied
    // directly.
    size_t i = 0;
    while (i < length && !NeedsEscaping(static_cast<unsigned char>(bytes[i])))
        ++i;
    if (i == length)
    {
        text.Append(bytes, length);
        return;
    }
    // EncodeString appends to its output, so text left from the previous key has to be removed
    // first.
    scratch.clear();
    TiXmlBase::EncodeString(std::string(bytes, length), &scratch);
    text.Append(scratch.data(), scratch.size());
}

// C's %g: six significant digits in the shorter of plain and exponent notation, "inf",
// "-inf" and "nan" for the others, independent of the locale.
void AppendFloat(String& text, float value)
{
    // Six digits need 12 characters at most, as in "-3.40282e+38", so the buffer cannot run out.
    // to_chars writes no closing NUL; the length comes from the returned pointer. A third is
    // written as "0.333333".
    char buffer[32];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof(buffer), static_cast<double>(value), std::chars_format::general, 6);
    text.Append(buffer, static_cast<size_t>(result.ptr - buffer));
}

void AppendInt(String& text, int32_t value)
{
    // The longest value, "-2147483648", has 11 characters.
    char buffer[16];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    text.Append(buffer, static_cast<size_t>(result.ptr - buffer));
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal integer at the start of the text: leading white space, one sign, the digits up
// to the first other character (0 without any), accumulated in wrapping unsigned arithmetic
// and cut to the low 32 bits.
int32_t ParseIntText(const char* text)
{
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint64_t value = 0;
    while (IsDigit(*text))
        value = value * 10u + static_cast<uint64_t>(*text++ - '0');
    if (negative)
        value = 0u - value;
    // Keeping the low 32 bits restores the sign: "-12abc" gives 12, is negated to 2^64 - 12, and
    // is cut to -12. A number too large wraps instead of being limited, so "4294967297" reads as
    // 1.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One optional sign as the first character, digits, optionally "." and digits, optionally an
// exponent with digits; the value of that prefix as a float (0 when it holds no digit, the
// infinities beyond the float range). "inf" and "nan" have no digit and read as 0.
float ParseFloatText(const char* text)
{
    const char* c = text;
    bool negative = false;
    if (*c == '+' || *c == '-')
        negative = *c++ == '-';
    // The number proper starts after the sign, because from_chars does not accept a leading "+".
    // The sign is applied to the result at the end.
    const char* numberStart = c;
    bool anyDigit = false;
    bool nonZeroDigit = false;
    int64_t firstNonZeroPlace = 0; // the decimal place of the first non-zero digit
    int64_t integerDigits = 0;
    while (IsDigit(*c))
    {
        if (*c != '0' && !nonZeroDigit)
        {
            nonZeroDigit = true;
            firstNonZeroPlace = integerDigits;
        }
        anyDigit = true;
        ++integerDigits;
        ++c;
    }
    if (*c == '.')
    {
        const char* fraction = c + 1;
        int64_t fractionDigits = 0;
        while (IsDigit(*fraction))
        {
            if (*fraction != '0' && !nonZeroDigit)
            {
                nonZeroDigit = true;
                // Places count on from the integer digits. In "0.05" there is one integer digit
                // and one fraction zero before the 5, so its place is 2.
                firstNonZeroPlace = integerDigits + fractionDigits;
            }
            anyDigit = true;
            ++fractionDigits;
            ++fraction;
        }
        // A point belongs to the number only when a digit stands on one side of it: "5." and ".5"
        // pass, a lone "." does not.
        if (anyDigit)
            c = fraction;
    }
    if (!anyDigit)
        return 0.0f;
    int64_t exponent = 0;
    if (*c == 'e' || *c == 'E')
    {
        const char* e = c + 1;
        bool negativeExponent = false;
        if (*e == '+' || *e == '-')
            negativeExponent = *e++ == '-';
        // An "e" without digits is not part of the number: "2e" and "2e+" both read as 2, because
        // the end pointer stays before the "e".
        if (IsDigit(*e))
        {
            while (IsDigit(*e))
            {
                // Further digits are consumed but no longer added, which keeps the exponent below
                // a million and the order computed later free of overflow.
                if (exponent < 100000)
                    exponent = exponent * 10 + (*e - '0');
                ++e;
            }
            if (negativeExponent)
                exponent = -exponent;
            c = e;
        }
    }
    // Zero is answered early: without a non-zero digit there is no decimal order to compute, and
    // "0e999999" must stay 0. The sign is kept, so "-0" gives negative zero.
    if (!nonZeroDigit)
        return negative ? -0.0f : 0.0f;

    double value = 0.0;
    const std::from_chars_result result = std::from_chars(numberStart, c, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the double range: the magnitude's decimal order tells overflow from underflow.
        const int64_t order = integerDigits - firstNonZeroPlace - 1 + exponent;
        // from_chars leaves the value unchanged when out of range, so it is chosen here. "1e400"
        // has order 1 - 0 - 1 + 400 = 400 and becomes infinity; "1e-400" has order -400 and
        // becomes 0.
        value = order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
        value = 0.0;
    // Tested before the cast, since converting a double beyond the float range is undefined in
    // C++. "1e39" fits a double but answers infinity here.
    if (value > static_cast<double>(std::numeric_limits<float>::max()))
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    const float magnitude = static_cast<float>(value);
    return negative ? -magnitude : magnitude;
}

// A missing attribute counts as version 0, which makes ReadXml take string values as plain text.
int32_t ReadVersionAttribute(const TiXmlElement& root, const char* name)
{
    const char* text = root.Attribute(name);
    return text != nullptr ? ParseIntText(text) : 0;
}

String DecodeBase64Text(const char* text)
{
    const size_t length = std::strlen(text);
    String bytes;
    // An upper bound for the decoded size, with room for an incomplete last group: 7 characters
    // reserve 7 / 4 * 3 + 3 = 6 bytes and can hold 5. The second resize trims to what was written.
    bytes.resize(length / 4 * 3 + 3);
    const size_t written = Base64Decode(text, length, bytes.GetMutableData(), bytes.length(), kBase64StopAtOtherCharacter);
    bytes.resize(written);
    return bytes;
}
} // namespace

PlayerPrefsStore::PlayerPrefsStore() : m_ExchangedPaths(kMemDefault) {}

PlayerPrefsStore::~PlayerPrefsStore() = default;

// Replaces the whole value, type included, so nothing of an earlier string remains once the key
// holds an integer. ReadXml comes through here too, which is why the callers raise the dirty byte
// themselves.
void PlayerPrefsStore::Store(const String& key, PlayerPrefsValue&& value) { m_Entries.insert_or_assign(key, std::move(value)); }

void PlayerPrefsStore::SetInt(const String& key, int32_t value)
{
    PlayerPrefsValue entry;
    entry.type = kPlayerPrefsInt;
    entry.integer = value;
    Store(key, std::move(entry));
    m_Dirty = 1;
}

void PlayerPrefsStore::SetFloat(const String& key, float value)
{
    PlayerPrefsValue entry;
    entry.type = kPlayerPrefsFloat;
    entry.floatValue = value;
    Store(key, std::move(entry));
    m_Dirty = 1;
}

void PlayerPrefsStore::SetString(const String& key, const String& value)
{
    PlayerPrefsValue entry;
    entry.type = kPlayerPrefsString;
    entry.string = value;
    Store(key, std::move(entry));
    m_Dirty = 1;
}

int32_t PlayerPrefsStore::GetInt(const String& key, int32_t defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.type == kPlayerPrefsInt ? found->second.integer : defaultValue;
}

float PlayerPrefsStore::GetFloat(const String& key, float defaultValue) const
{
    const auto found = m_Entries.find(key);
    return found != m_Entries.end() && found->second.type == kPlayerPrefsFloat ? found->second.floatValue : defaultValue;
}

String PlayerPrefsStore::GetString(const String& key, const String& defaultValue) const
{
    const auto found = m_Entries.find(key);
    // Both branches are existing strings, so the reference binds without a temporary; the result
    // is then built from it by length.
    const String& value = found != m_Entries.end() && found->second.type == kPlayerPrefsString ? found->second.string : defaultValue;
    return String(value.c_str(), value.length());
}

bool PlayerPrefsStore::HasKey(const String& key) const { return m_Entries.find(key) != m_Entries.end(); }

void PlayerPrefsStore::DeleteKey(const String& key)
{
    // Erase answers how many entries went, 0 or 1; a key that was not there causes no write.
    if (m_Entries.erase(key) != 0)
        m_Dirty = 1;
}

void PlayerPrefsStore::DeleteAll()
{
    if (m_Entries.empty())
        return;
    m_Entries.clear();
    m_Dirty = 1;
}

// Writes one line per entry in map order, so equal contents give equal text. A float 0.5 under
// "volume" becomes a tab, then <pref name="volume" type="float">0.5</pref>. An empty store gives
// just the header and the footer.
String PlayerPrefsStore::WriteXml() const
{
    String text(kMemDefault);
    // A guess at the line length, so that a typical store is written without regrowing.
    text.Reserve(sizeof(kHeader) + sizeof(kFooter) + m_Entries.size() * 56);
    AppendLiteral(text, kHeader);
    std::string scratch;
    String encoded;
    for (const auto& [key, value] : m_Entries)
    {
        AppendLiteral(text, kEntryStart);
        AppendEscapedKey(text, key, scratch);
        AppendLiteral(text, kEntryType);
        text.AppendCString(TypeName(value.type));
        AppendLiteral(text, kEntryValue);
        switch (value.type)
        {
            case kPlayerPrefsInt: AppendInt(text, value.integer); break;
            case kPlayerPrefsFloat: AppendFloat(text, value.floatValue); break;
            case kPlayerPrefsString:
                // Base64 contains no markup characters, so a string value needs no escaping and
                // may hold any byte, NUL included.
                Base64Encode(value.string.c_str(), value.string.length(), encoded, 0, String());
                text.Append(encoded);
                break;
        }
        AppendLiteral(text, kEntryEnd);
    }
    AppendLiteral(text, kFooter);
    return text;
}

// Being const, this leaves the dirty byte as it was. Nothing in the class lowers that byte, so a
// store changed once writes at every later Sync.
bool PlayerPrefsStore::WriteFile(const String& path) const
{
    const String text = WriteXml();
    return WritePreferencesFileAtomically(path, text.c_str(), text.length());
}

bool PlayerPrefsStore::ReadFile(const String& path)
{
    FILE* file = OpenPreferencesFileForReading(path);
    if (file == nullptr)
        return false;
    TiXmlDocument document;
    const bool loaded = document.LoadFile(file);
    // Closed before the result is looked at, so both outcomes release the handle. The error text
    // and position are held by the document.
    std::fclose(file);
    if (!loaded)
    {
        MORIX_LOG_ERROR("Unable to read the player preferences file %s: %s (line %d, column %d)", path.c_str(), document.ErrorDesc(),
                        document.ErrorRow(), document.ErrorCol());
        return false;
    }
    return ReadXml(document);
}

bool PlayerPrefsStore::ReadXml(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;
    // Both parts must be above 0 for Base64, as in the 1.1 the writer puts in its header. With a
    // minor version of 0, or no version at all, strings are taken as they stand.
    const bool base64Strings = ReadVersionAttribute(*root, "version_major") > 0 && ReadVersionAttribute(*root, "version_minor") > 0;
    for (const TiXmlElement* pref = root->FirstChildElement("pref"); pref != nullptr; pref = pref->NextSiblingElement("pref"))
    {
        const char* name = pref->Attribute("name");
        const char* type = pref->Attribute("type");
        // An incomplete entry is passed over and the loading goes on with the next one.
        if (name == nullptr || type == nullptr)
            continue;
        const char* text = pref->GetText();
        PlayerPrefsValue value;
        if (CompareIgnoreCase(type, "int") == 0)
        {
            // A number without text is skipped, so a value already under that key stays instead of
            // becoming 0.
            if (text == nullptr)
                continue;
            value.type = kPlayerPrefsInt;
            value.integer = ParseIntText(text);
        }
        else if (CompareIgnoreCase(type, "float") == 0)
        {
            if (text == nullptr)
                continue;
            value.type = kPlayerPrefsFloat;
            value.floatValue = ParseFloatText(text);
        }
        else if (CompareIgnoreCase(type, "string") == 0)
        {
            // An empty body is the empty string, which the writer gives an empty string.
            value.type = kPlayerPrefsString;
            if (text != nullptr)
                value.string = base64Strings ? DecodeBase64Text(text) : String(text);
        }
        else
            continue;
        // When a name appears twice in the document, the later entry wins.
        Store(String(name), std::move(value));
    }
    return true;
}

bool PlayerPrefsStore::HasExchanged(const String& path) const
{
    for (const String& exchanged : m_ExchangedPaths)
    {
        // Paths are compared as text: two spellings of one file count as two paths.
        if (exchanged == path)
            return true;
    }
    return false;
}

void PlayerPrefsStore::NoteExchanged(const String& path)
{
    if (!HasExchanged(path))
        m_ExchangedPaths.push_back(path);
}

void PlayerPrefsStore::Sync(const String& path)
{
    if (!m_Dirty)
    {
        ReadFile(path);
        // Remembering the path lets a later write skip the merge; otherwise entries deleted since
        // this read would come back from the file.
        NoteExchanged(path);
        return;
    }
    if (!HasExchanged(path))
    {
        PlayerPrefsStore onDisk;
        if (onDisk.ReadFile(path))
        {
            for (auto& [key, value] : onDisk.m_Entries)
            {
                // Only missing keys are added, and without touching the dirty byte. With a=1 and
                // b=2 on disk and b=5 in the store, the store ends with a=1 and b=5. The value can
                // be moved because the temporary store is dropped right after.
                if (m_Entries.find(key) == m_Entries.end())
                    m_Entries.emplace(key, std::move(value));
            }
        }
        // The file's entries are in the store now: later writes write the store as it is,
        // so deletions reach the file.
        NoteExchanged(path);
    }
    WriteFile(path);
}
} // namespace morix
