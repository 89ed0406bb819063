/*
 * Stores header fields for requests and responses, checks the ones scripts set, and converts
 * between the list and raw header text. Script input goes through SetChecked, which validates name
 * and value and then calls Set; raw response text goes through ParseLines, which validates
 * nothing. Both look a name up with FindEntry before they append, which is what keeps one entry
 * per name. ToText writes the list back out in insertion order.
 */
#include "Modules/MorixWebRequest/WebRequestHeaders.h"

#include <cstring>

namespace morix
{
// The size comes from kSystemRequestHeaderCount in the header, so a new name needs that count
// raised too. A count larger than the list would leave null pointers at the end, which
// IsSystemRequestHeader would then compare with.
const char* const kSystemRequestHeaders[kSystemRequestHeaderCount] = {
    "Accept-Charset",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "Via",
    "X-Morix-Version",
};

const char kHeaderSeparators[] = "()<>@,;:\\\"/[]?={}";

namespace
{
// Bytes outside A to Z pass unchanged, and the result does not depend on the process locale as
// tolower would.
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length-aware: a name read from the network may hold a NUL byte.
bool EqualsIgnoreCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    // Names in one response often share a prefix and differ at the end: look there first.
    if (aLength != 0 && ToLowerAscii(a[aLength - 1]) != ToLowerAscii(b[aLength - 1]))
        return false;
    for (size_t i = 0; i < aLength; ++i)
    {
        if (ToLowerAscii(a[i]) != ToLowerAscii(b[i]))
            return false;
    }
    return true;
}

bool EqualsIgnoreCase(const String& a, const char* b) { return EqualsIgnoreCase(a.c_str(), a.length(), b, std::strlen(b)); }

bool HasPrefixIgnoreCase(const String& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    // The length test comes first, so the comparison stays inside a text shorter than the prefix.
    // "Sec-Fetch-Mode" against "sec-" compares four bytes.
    return text.length() >= length && EqualsIgnoreCase(text.c_str(), length, prefix, length);
}

bool IsSystemRequestHeader(const String& name)
{
    for (const char* systemName : kSystemRequestHeaders)
    {
        if (name == systemName)
            return true;
    }
    return false;
}

// The size minus one leaves the closing NUL out of the search.
bool IsHeaderSeparator(char c) { return c != '\0' && std::memchr(kHeaderSeparators, c, sizeof(kHeaderSeparators) - 1) != nullptr; }

// The white space that may follow a colon before the value.
bool IsValueLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
} // namespace

WebRequestHeader* WebRequestHeaders::FindEntry(const char* name, size_t length)
{
    for (WebRequestHeader& entry : m_Entries)
    {
        if (EqualsIgnoreCase(entry.name.c_str(), entry.name.length(), name, length))
            return &entry;
    }
    return nullptr;
}

const String* WebRequestHeaders::Find(const char* name, size_t length) const
{
    // FindEntry changes nothing, so casting const away is sound. The pointer handed out leads into
    // the entry array, so don't keep it across an addition, which may move the entries.
    WebRequestHeader* entry = const_cast<WebRequestHeaders*>(this)->FindEntry(name, length);
    return entry != nullptr ? &entry->value : nullptr;
}

const String* WebRequestHeaders::Find(const char* name) const { return Find(name, std::strlen(name)); }

void WebRequestHeaders::Append(const char* name, size_t nameLength, const char* value, size_t valueLength)
{
    WebRequestHeader& entry = m_Entries.emplace_back();
    entry.name.AssignChars(name, nameLength);
    entry.value.AssignChars(value, valueLength);
}

WebError WebRequestHeaders::Set(const String& name, const String& value, bool replace)
{
    WebRequestHeader* entry = FindEntry(name.c_str(), name.length());
    if (entry == nullptr)
        Append(name.c_str(), name.length(), value.c_str(), value.length());
    else if (replace)
        entry->value = value;
    else
    {
        // Adding "b" to an entry that holds "a" gives "a,b", without a blank after the comma.
        entry->value.push_back(',');
        entry->value.Append(value);
    }
    return kWebErrorOK;
}

WebError WebRequestHeaders::SetChecked(const String& name, const String& value, bool replace)
{
    // The empty test is needed because IsValidHeaderName finds no bad byte in an empty name and
    // returns true.
    if (name.empty() || !IsValidHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!IsValidHeaderValue(value, HeaderValueAllowsComments(name)))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (HasPrefixIgnoreCase(name, "sec-") || HasPrefixIgnoreCase(name, "proxy-") || IsSystemRequestHeader(name))
        return kWebErrorCannotOverrideSystemHeaders;
    // Reached after the three checks, so a refused call has touched no entry. The first failing
    // check decides the code: a bad value for "Host" reports the value, not the system header.
    return Set(name, value, replace);
}

void WebRequestHeaders::ParseLines(const char* text, size_t length)
{
    if (text == nullptr)
        return;
    size_t position = 0;
    while (position < length)
    {
        // The next colon, unless a line break comes first: such a line (a status line, an empty
        // line) is skipped.
        size_t colon = position;
        while (colon < length && text[colon] != ':' && text[colon] != '\r' && text[colon] != '\n')
            ++colon;
        if (colon >= length)
            return;
        if (text[colon] != ':')
        {
            // Steps over one line-break byte at a time. After "HTTP/1.1 200 OK\r\n" the search
            // stops at the CR, then at the LF, and the next round starts on the following line.
            position = colon + 1;
            continue;
        }
        size_t lineStart = position;
        while (lineStart < colon && (text[lineStart] == '\r' || text[lineStart] == '\n'))
            ++lineStart;
        const size_t nameLength = colon - lineStart;
        if (nameLength >= length - lineStart)
            return;
        size_t lineEnd = colon + 1;
        while (lineEnd < length && text[lineEnd] != '\r' && text[lineEnd] != '\n')
            ++lineEnd;
        size_t valueStart = colon + 1;
        // Bounded by the line's end, so "A:" with nothing after it gives an empty value and never
        // reads into the next line. Blanks at the end of a value are kept.
        while (valueStart < lineEnd && IsValueLeadingSpace(text[valueStart]))
            ++valueStart;

        // "A: 1" followed by "a: 2" ends as one entry named "A" with the value "1,2".
        WebRequestHeader* entry = FindEntry(text + lineStart, nameLength);
        if (entry != nullptr)
        {
            entry->value.push_back(',');
            entry->value.Append(text + valueStart, lineEnd - valueStart);
        }
        else
            Append(text + lineStart, nameLength, text + valueStart, lineEnd - valueStart);
        position = lineEnd;
    }
}

void WebRequestHeaders::ParseText(const char* text)
{
    if (text != nullptr)
        ParseLines(text, std::strlen(text));
}

String WebRequestHeaders::ToText() const
{
    String text(kMemString);
    size_t total = 0;
    // The 4 covers ": " and the line break: "Accept" with "text/html" takes 6 + 9 + 4 = 19 bytes.
    for (const WebRequestHeader& entry : m_Entries)
        total += entry.name.length() + entry.value.length() + 4;
    text.Reserve(total);
    for (const WebRequestHeader& entry : m_Entries)
    {
        text.Append(entry.name);
        text.Append(": ", 2);
        text.Append(entry.value);
        text.Append("\r\n", 2);
    }
    return text;
}

bool IsUserAgentHeader(const String& name) { return EqualsIgnoreCase(name, "User-Agent"); }

bool IsValidHeaderName(const String& name)
{
    for (char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Compared as an unsigned byte, since a plain char may be signed and a high byte would
        // then be negative.
        if (byte < 0x21 || byte > 0x7E || IsHeaderSeparator(c))
            return false;
    }
    return true;
}

bool HeaderValueAllowsComments(const String& name)
{
    return !EqualsIgnoreCase(name, "Accept-Encoding") && !EqualsIgnoreCase(name, "Accept-Language") && !EqualsIgnoreCase(name, "From");
}

bool IsValidHeaderValue(const String& value, bool allowComments)
{
    const char* bytes = value.c_str();
    const size_t length = value.length();
    // The scan carries two states: whether it is inside a quoted string, and how many comment
    // parentheses are open. Parentheses inside quotes count as ordinary characters.
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\')
        {
            if (!quoted)
                return false;
            // If the backslash is the last byte, the loop ends with the quote still open and the
            // final test refuses the value.
            ++i; // the escaped byte goes unchecked
            continue;
        }
        if (c == '"')
        {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == '(' || c == ')'))
        {
            if (!allowComments)
                return false;
            if (c == '(')
                ++depth;
            else if (depth == 0)
                return false;
            else
                --depth;
            continue;
        }
        if (c == '\r')
        {
            // Only a folded line: CR, LF, then a blank or a tab.
            if (i + 2 >= length || bytes[i + 1] != '\n' || (bytes[i + 2] != ' ' && bytes[i + 2] != '\t'))
                return false;
            // Skips the LF and the blank; the loop's own step skips the CR. A tab is accepted
            // unescaped only here, because the range check below refuses it.
            i += 2;
            continue;
        }
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    // "(a (b))" goes through depths 1, 2, 1, 0 and passes. An unclosed quote or parenthesis fails,
    // and an empty value passes.
    return !quoted && depth == 0;
}
} // namespace morix
