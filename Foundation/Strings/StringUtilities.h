#pragma once
// Small text operations on Strings and NUL-terminated texts. Text is bytes: comparisons
// take bytes as unsigned, and the case-insensitive forms fold ASCII 'A'-'Z' only, so UTF-8
// sequences compare as they are. Whitespace is the bytes 9 to 13 and 32.
//
// New strings carry the label "String" unless a function says otherwise; split pieces
// carry the source's label. The in-place edits make a borrowed string owned first, so they
// never write into characters the string merely refers to.
//
// Every function is re-entrant and may be called from any thread on texts that thread
// owns. A null text is logged as an error and treated as empty.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
constexpr bool IsWhitespaceByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool HasPrefix(const char* text, const char* prefix);
// Whether the text holds a ':' anywhere in its length; false for the empty string.
bool StringHasColon(const String& text);
bool HasPrefixIgnoreCase(const char* text, const char* prefix);
bool HasSuffix(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool HasSuffixIgnoreCase(const char* text, size_t textLength, const char* suffix, size_t suffixLength);

// The difference of the first differing bytes as unsigned values (a minus b); 0 when equal.
int CompareCString(const char* a, const char* b);
int CompareCStringN(const char* a, const char* b, size_t n);
int CompareIgnoreCase(const char* a, const char* b);
int CompareIgnoreCaseN(const char* a, const char* b, size_t n);

// Address of the first occurrence inside text, or null.
const char* FindSubstring(const char* text, const char* pattern);
// A null or empty pattern gives the text itself.
const char* FindSubstringIgnoreCase(const char* text, const char* pattern);

// An optional leading sign, at most one '.' or ',' in all, and at least one digit.
bool IsNumberText(const char* text);
bool IsNumberText(const String& text);
// One or more ASCII letters immediately followed by "://".
bool HasURLScheme(const String& text);

// Each measures both parts and allocates once.
String ConcatCStrings(const char* a, const char* b);
String ConcatCStringString(const char* a, const String& b);
// A borrowed a with an empty b gives a string referring to a's characters.
String ConcatStringCString(const String& a, const char* b);
// The separator only when both a and b are non-empty; the result takes a's label.
String JoinWithSeparator(const String& a, const String& separator, const String& b);
// Without leading and trailing characters of the set; the result takes the text's label.
String TrimCharacters(const String& text, const String& set);
String RemoveWhitespace(const String& text);

// maxCount 0 or negative means no limit; once the limit is one piece away, the rest of
// the text (separators included) becomes the last piece. Empty pieces are skipped.
void SplitString(const String& text, char separator, dynamic_array<String>& pieces, int maxCount = 0);
// An empty separator set never splits.
void SplitStringAtAnyOf(const String& text, const char* separators, dynamic_array<String>& pieces, int maxCount = 0);
// Whitespace-separated words; double quotes group words and are removed.
void SplitArguments(const char* text, dynamic_array<String>& words);
inline void SplitArguments(const String& text, dynamic_array<String>& words) { SplitArguments(text.c_str(), words); }

// "{0}", "{1}", ... replaced by the argument of that index, in one pass (inserted text is not
// searched again); a placeholder past the arguments or malformed stays as written.
String FormatWithPlaceholders(const char* format, const String* arguments, size_t argumentCount);
// Occurrences never overlap and replaced text is not searched again.
void ReplaceAll(String& text, const String& find, const String& replacement, size_t startPosition = 0);
// Carriage return, line feed and backslash become "\r", "\n" and "\\".
void EscapeNewlinesAndBackslashes(String& text);
// The reverse; an unknown escape keeps the character, a trailing backslash stays.
void UnescapeNewlinesAndBackslashes(String& text);
void ConvertBackslashesToSlashes(String& text);
// A copy under the source's label with 'A'-'Z' lowered; a borrowed source whose text has
// no upper-case letter gives a copy still referring to the same characters.
String AssignLowercase(const String& source);
// A copy under the source's label with only 'a'-'z' raised (render-queue names, for example).
String ToUpperASCII(const String& source);

// output[i] = ((i + key[i mod keyLength]) mod 256) XOR data[i]; the same call undoes
// itself. data and output may be the same buffer. The key must not be empty: an empty one
// is logged and the bytes are copied unchanged.
void ScrambleBytes(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length, uint8_t* output);
// Two lower-case hexadecimal digits per scrambled byte.
void ScrambleToHex(const String& key, const String& text, String& output);
// Reads hex.length() / 2 bytes; digits are not validated.
void UnscrambleFromHex(const String& key, const String& hex, String& output);
} // namespace morix
