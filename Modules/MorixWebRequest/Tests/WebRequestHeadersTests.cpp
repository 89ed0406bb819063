/*
 * Checks header storage, validation and parsing in three ways: tables of fixed inputs with their
 * expected results, sequences of calls on one list, and comparisons with Python's http.client run
 * as a separate process. Most checks fill a WebRequestHeaders, flatten it with EntriesOf and
 * compare names, values and order in one step. The Python comparisons first write their whole
 * input, run the script once, then read its answers back in the order the input was written, so
 * the writing and reading loops must stay in step.
 */
#include "Modules/MorixWebRequest/WebRequestHeaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Passes the length explicitly, so a NUL inside the text survives: the row "Nul\0Byte" must arrive
// as 8 bytes, not as the 3 before the NUL.
String Bytes(const std::string& text) { return String(text.data(), text.size(), kMemString); }
std::string Std(const String& text) { return std::string(text.c_str(), text.length()); }

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the entries in iteration order with their stored spelling, so one comparison against an
// Entries literal also checks the order and which case of a name was kept.
Entries EntriesOf(const WebRequestHeaders& headers)
{
    Entries entries;
    for (const WebRequestHeader& entry : headers)
        entries.emplace_back(Std(entry.name), Std(entry.value));
    return entries;
}

TEST(WebRequestHeaders, SetCheckedFollowsTheRulesInTheirOrder)
{
    struct Row
    {
        std::string name;
        std::string value;
        // 0 means accepted, 32 a refused name, 33 a refused value and 34 a name reserved for the
        // system.
        WebError expected;
    };
    // The rows fix several rules at once. The prefixes "Sec-" and "Proxy-" are refused in any case
    // tried here, while "Connection" is refused and "connection" passes. Parentheses must balance
    // outside quotes, as in "a (b (c) d) e", but From, Accept-Encoding and Accept-Language refuse
    // even balanced ones. Inside quotes they do not count. A line break is accepted just as CR LF
    // followed by a blank or tab, and a backslash only inside quotes, where it may precede even
    // the byte 0xFF.
    const Row rows[] = {
        {"Sec-Fetch-Mode", "cors", 34},
        {"sec-foo", "1", 34},
        {"SEC-", "1", 34},
        {"PROXY-Authorization", "Basic x", 34},
        {"proxy-foo", "1", 34},
        {"Connection", "close", 34},
        {"connection", "close", 0},
        {"content-length", "3", 0},
        {"X-Morix-Version", "1", 34},
        {"x-morix-version", "1", 0},
        {"Has Blank", "1", 32},
        {"Has:Colon", "1", 32},
        {"", "1", 32},
        {std::string("Nul\0Byte", 8), "1", 32},
        {"Tab\tName", "1", 32},
        {"High\xc3\xa9", "1", 32},
        {"Del\x7f", "1", 32},
        // The name check comes first: a bad name with a bad value is 32.
        {"Bad Name", "\"open", 32},
        // The value check comes before the system names: 33, not 34.
        {"Connection", "\"open", 33},
        {"X-Quote", "\"unbalanced", 33},
        {"X-Quote", "\"balanced\"", 0},
        {"User-Agent", "Game/1.0 (Linux; x86_64)", 0},
        {"From", "me@example.com (me)", 33},
        {"from", "me@example.com", 0},
        {"Accept-Encoding", "gzip (fast)", 33},
        {"accept-language", "en(", 33},
        {"Accept-Language", "\"(quoted)\"", 0},
        {"X-Close", "a)", 33},
        {"User-Agent", "a)", 33},
        {"X-Nested", "a (b (c) d) e", 0},
        {"X-Open", "a (b", 33},
        {"X-Folded", "first\r\n second", 0},
        {"X-Folded", "first\r\n\tsecond", 0},
        {"X-Cr", "first\r\nsecond", 33},
        {"X-Cr", "first\rsecond", 33},
        {"X-Cr", "end\r\n", 33},
        {"X-Cr", "end\r", 33},
        {"X-Lf", "first\nsecond", 33},
        {"X-Tab", "a\tb", 33},
        {"X-High", "caf\xc3\xa9", 33},
        {"X-Backslash", "a\\b", 33},
        {"X-Backslash", "\"a\\\"b\"", 0},
        {"X-Backslash", "\"a\\\xff\"", 0},
        {"X-Empty", "", 0},
        {"X-Parens-In-Quotes", "\")(\"", 0},
    };
    for (const Row& row : rows)
    {
        // A new list for each row keeps rows with the same name from replacing or joining one
        // another, and lets the refused rows prove that nothing was stored.
        WebRequestHeaders headers;
        EXPECT_EQ(headers.SetChecked(Bytes(row.name), Bytes(row.value)), row.expected) << row.name << " = " << row.value;
        if (row.expected == 0)
        {
            EXPECT_EQ(EntriesOf(headers), (Entries{{row.name, row.value}})) << row.name;
        }
        else
        {
            EXPECT_TRUE(headers.empty()) << row.name;
        }
    }
}

TEST(WebRequestHeaders, EverySystemNameAndSeparatorIsRefused)
{
    // These names are matched with their exact case, unlike the two refused prefixes: the loop
    // below expects 34 for the listed spelling and 0 for the same name in lower case.
    const char* const systemNames[] = {"Accept-Charset",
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
                                       "X-Morix-Version"};
    ASSERT_EQ(sizeof(systemNames) / sizeof(systemNames[0]), 18u);
    for (const char* name : systemNames)
    {
        WebRequestHeaders headers;
        EXPECT_EQ(headers.SetChecked(String(name), String("1")), 34) << name;
        std::string lower(name);
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        for (char& c : lower)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(headers.SetChecked(Bytes(lower), String("1")), 0) << lower;
    }
    // The same 17 bytes are spelled out again in the Python comparison further down; a change to
    // the accepted name bytes has to reach both places.
    const std::string separators = "()<>@,;:\\\"/[]?={}";
    ASSERT_EQ(separators.size(), 17u);
    for (char separator : separators)
    {
        WebRequestHeaders headers;
        // The separator sits between valid bytes, so it alone can cause the refusal: "X-(Y" gives
        // 32 although "X-" and "Y" are fine.
        EXPECT_EQ(headers.SetChecked(Bytes(std::string("X-") + separator + "Y"), String("1")), 32) << separator;
    }
    // Every other printable byte is a name byte.
    for (int c = 0x21; c <= 0x7E; ++c)
    {
        // The range 0x21 to 0x7E holds 94 bytes; without the 17 separators, 77 names such as "X-!"
        // are left to be accepted.
        if (separators.find(static_cast<char>(c)) != std::string::npos)
            continue;
        WebRequestHeaders headers;
        EXPECT_EQ(headers.SetChecked(Bytes(std::string("X-") + static_cast<char>(c)), String("1")), 0) << c;
    }
}

TEST(WebRequestHeaders, SetReplacesOrJoinsAndKeepsTheFirstCaseAndOrder)
{
    WebRequestHeaders headers;
    EXPECT_EQ(headers.SetChecked(String("Accept"), String("text/html")), 0);
    EXPECT_EQ(headers.SetChecked(String("Accept"), String("text/plain")), 0);
    EXPECT_EQ(headers.SetChecked(String("X-Other"), String("1")), 0);
    EXPECT_EQ(headers.SetChecked(String("accept"), String("*/*")), 0);
    EXPECT_EQ(EntriesOf(headers), (Entries{{"Accept", "*/*"}, {"X-Other", "1"}}));
    // With false as the last argument the new value is appended after a comma instead of replacing
    // the old one. An empty value still adds its comma, so "1" becomes "1,2" and then "1,2,".
    EXPECT_EQ(headers.Set(String("X-OTHER"), String("2"), false), 0);
    EXPECT_EQ(headers.Set(String("x-other"), String(""), false), 0);
    EXPECT_EQ(EntriesOf(headers), (Entries{{"Accept", "*/*"}, {"X-Other", "1,2,"}}));
    ASSERT_NE(headers.Find("ACCEPT"), nullptr);
    EXPECT_EQ(Std(*headers.Find("ACCEPT")), "*/*");
    // Lookup ignores case but needs the whole name: a shorter name or one with a trailing blank
    // finds nothing.
    EXPECT_EQ(headers.Find("Accep"), nullptr);
    EXPECT_EQ(headers.Find("Accept "), nullptr);
    // The text has one CR LF after each entry and no closing blank line; whoever sends it as a
    // header block has to add that.
    EXPECT_EQ(Std(headers.ToText()), "Accept: */*\r\nX-Other: 1,2,\r\n");
    EXPECT_TRUE(WebRequestHeaders().ToText().empty());
    // Set checks nothing: a system name goes in.
    EXPECT_EQ(headers.Set(String("Connection"), String("close")), 0);
    EXPECT_EQ(headers.size(), 3u);
    EXPECT_TRUE(IsUserAgentHeader(String("user-AGENT")));
    EXPECT_FALSE(IsUserAgentHeader(String("User-Agent2")));
}

// The values are seven times the index, so a name paired with a neighbour's value shows up: "X-5"
// must hold "35". The lookups use "x-" to check that case is ignored in a long list too.
TEST(WebRequestHeaders, ManyEntriesKeepTheirOrder)
{
    WebRequestHeaders headers;
    for (int i = 0; i < 100; ++i)
        headers.Set(Bytes("X-" + std::to_string(i)), Bytes(std::to_string(i * 7)));
    ASSERT_EQ(headers.size(), 100u);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(Std(headers[i].name), "X-" + std::to_string(i));
        EXPECT_EQ(Std(*headers.Find(Bytes("x-" + std::to_string(i)))), std::to_string(i * 7));
    }
}

TEST(WebRequestHeaders, ParseLinesReadsResponseHeaderBlocks)
{
    struct Row
    {
        std::string text;
        Entries expected;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a\r\nset-cookie: b\r\n\r\n", {{"Set-Cookie", "a,b"}}},
        {"X-Spaces:   padded value   \r\n", {{"X-Spaces", "padded value   "}}},
        {"Name : value\r\n", {{"Name ", "value"}}},
        {"\r\n\r\nLate: 1\n", {{"Late", "1"}}},
        {"No colon here\r\nA: 1\r\n", {{"A", "1"}}},
        {"A:1\nB:\t2\rC: 3", {{"A", "1"}, {"B", "2"}, {"C", "3"}}},
        {"Empty:\r\nEmpty: x\r\n", {{"Empty", ",x"}}},
        {"Location: http://host/a:b\r\n", {{"Location", "http://host/a:b"}}},
        {"   \r\n\t\r\n", {}},
        {"", {}},
        {"Trailing:", {{"Trailing", ""}}},
        {"HTTP/1.1 302 Found", {}},
    };
    for (const Row& row : rows)
    {
        WebRequestHeaders headers;
        headers.ParseLines(row.text.data(), row.text.size());
        EXPECT_EQ(EntriesOf(headers), row.expected) << row.text;
    }
    // Line by line, as a transport delivers them.
    WebRequestHeaders lines;
    // The four calls share one list, so a repeated name joins across calls just as it does within
    // one block.
    for (const char* line : {"HTTP/1.1 200 OK\r\n", "Content-Type: text/plain\r\n", "content-type: charset=utf-8\r\n", "\r\n"})
        lines.ParseText(line);
    EXPECT_EQ(EntriesOf(lines), (Entries{{"Content-Type", "text/plain,charset=utf-8"}}));
    // Null text adds nothing, even with a length of 10, and the entry read before stays.
    lines.ParseText(nullptr);
    lines.ParseLines(nullptr, 10);
    EXPECT_EQ(lines.size(), 1u);
}

// Python's own readers of header names and values, and of whole header blocks.
const char kPythonHeaderChecks[] = R"(
import http.client, sys
for line in open(sys.argv[1]):
    kind, hexed = line.split()
    data = bytes.fromhex(hexed) if hexed != "-" else b""
    if kind == "name":
        print(1 if http.client._is_legal_header_name(data) else 0)
    else:
        print(1 if http.client._is_illegal_header_value(data) else 0)
)";

// An empty input becomes "-" because the script splits each line into exactly two fields, and an
// empty second field would make that unpacking fail.
std::string Hex(const std::string& bytes)
{
    if (bytes.empty())
        return "-";
    std::string hex;
    char digits[3];
    // Reading the bytes as unsigned matters: a signed 0x80 would be widened to "ffffff80" and cut
    // to "ff" by the three-byte buffer.
    for (unsigned char c : bytes)
    {
        std::snprintf(digits, sizeof(digits), "%02x", c);
        hex += digits;
    }
    return hex;
}

TEST(WebRequestHeaders, EveryNameAndValuePythonRefusesIsRefused)
{
    // Bytes that matter to either reader, and a few that do not.
    static const char kPool[] = "aZ09-_.~ \t\r\n:()\"\\,;/=@\x7f\x80\xff";
    // The subtraction drops the literal's own terminator; the NUL is then added on purpose, as one
    // more byte to draw.
    const std::string pool = std::string(kPool, sizeof(kPool) - 1) + std::string(1, '\0');
    // A fixed seed, with plain remainders instead of a library distribution, gives the same inputs
    // on every run, so a failure can be repeated.
    std::mt19937 random(20270103);
    std::vector<std::string> names;
    std::vector<std::string> values;
    std::ostringstream input;
    for (int i = 0; i < 10000; ++i)
    {
        std::string text;
        // Lengths run from 0 to 8, so empty names and values are covered as well.
        const int length = static_cast<int>(random() % 9);
        for (int k = 0; k < length; ++k)
            text += pool[random() % pool.size()];
        // Even turns make names and odd turns values, 5000 of each. The loop that reads the
        // answers uses the same parity to tell which list an answer belongs to.
        if (i % 2 == 0)
        {
            names.push_back(text);
            input << "name " << Hex(text) << "\n";
        }
        else
        {
            values.push_back(text);
            input << "value " << Hex(text) << "\n";
        }
    }
    const std::string output = test::RunPythonReference(kPythonHeaderChecks, input.str());
    ASSERT_FALSE(output.empty());
    std::istringstream answers(output);
    size_t nameIndex = 0;
    size_t valueIndex = 0;
    int pythonRefusedNames = 0;
    int engineOnlyRefusedNames = 0;
    for (int i = 0; i < 10000; ++i)
    {
        int answer = -1;
        // Stops at the first missing or unreadable answer, since the remaining ones could no
        // longer be matched to their inputs.
        ASSERT_TRUE(answers >> answer);
        if (i % 2 == 0)
        {
            const std::string& name = names[nameIndex++];
            const bool engineValid = !name.empty() && IsValidHeaderName(Bytes(name));
            // The script's 1 has opposite meanings: for a name it says legal, for a value illegal.
            const bool pythonValid = answer == 1;
            if (!pythonValid)
            {
                ++pythonRefusedNames;
                EXPECT_FALSE(engineValid) << Hex(name);
            }
            else if (!engineValid)
            {
                // The engine refuses more: the separators, blanks, controls and high bytes
                // Python lets through.
                ++engineOnlyRefusedNames;
                bool explained = false;
                for (unsigned char c : name)
                    explained = explained || c < 0x21 || c > 0x7E ||
                                std::string("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) != std::string::npos;
                EXPECT_TRUE(explained) << Hex(name);
            }
        }
        else
        {
            const std::string& value = values[valueIndex++];
            // Values are compared in one direction: what Python calls illegal must be refused here
            // under both settings of the flag. Values refused here but allowed by Python are not
            // looked at.
            const bool pythonIllegal = answer == 1;
            if (pythonIllegal)
            {
                EXPECT_FALSE(IsValidHeaderValue(Bytes(value), true)) << Hex(value);
                EXPECT_FALSE(IsValidHeaderValue(Bytes(value), false)) << Hex(value);
            }
        }
    }
    // Both kinds of disagreement were met.
    EXPECT_GT(pythonRefusedNames, 100);
    // These minimums keep the test from passing without having exercised the branches above, for
    // example after a change to the pool of bytes.
    EXPECT_GT(engineOnlyRefusedNames, 100);
}

// Merges repeated names as the engine does, keeping the first spelling and place and joining
// values with commas. Names and values are printed in hex so that blanks inside them cannot
// disturb the word-by-word reading, and "END" closes each block.
const char kPythonParseHeaders[] = R"(
import http.client, io, sys
blocks = open(sys.argv[1], "rb").read().split(b"\x00BLOCK\x00")
for block in blocks:
    message = http.client.parse_headers(io.BytesIO(block))
    merged = {}
    order = []
    for name, value in message.items():
        key = name.lower()
        if key in merged:
            merged[key][1].append(value)
        else:
            merged[key] = (name, [value])
            order.append(key)
    for key in order:
        name, values = merged[key]
        print(name.encode().hex() + " " + ",".join(values).encode().hex())
    print("END")
)";

TEST(WebRequestHeaders, ParseLinesAgreesWithPythonsHeaderParser)
{
    // The status line goes to the engine only; Python's reader starts after it.
    const std::vector<std::string> blocks = {
        "Content-Type: text/html\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\nset-cookie: c=3\r\n\r\n",
        "Server: nginx\r\nX-Blank:    leading\r\nContent-Length: 12\r\n\r\n",
        "Location: /next?x=1:2\r\nCache-Control: no-cache\r\nCache-Control: no-store\r\n\r\n",
        "A: 1\r\nB: 2\r\nA: 3\r\nc: 4\r\nC: 5\r\n\r\n",
    };
    std::string input;
    // The marker needs its explicit length of 7, because it starts with a NUL and would otherwise
    // become an empty string. It goes between blocks, not before the first, so the script's split
    // yields one piece per block.
    for (size_t i = 0; i < blocks.size(); ++i)
        input += (i != 0 ? std::string("\0BLOCK\0", 7) : std::string()) + blocks[i];
    const std::string output = test::RunPythonReference(kPythonParseHeaders, input);
    ASSERT_FALSE(output.empty());
    std::istringstream lines(output);
    for (const std::string& block : blocks)
    {
        Entries expected;
        std::string first;
        // Reading up to "END" keeps the answers aligned with the blocks. The fourth block, for
        // instance, yields A "1,3", B "2" and c "4,5".
        while (lines >> first && first != "END")
        {
            std::string second;
            lines >> second;
            const std::vector<uint8_t> name = test::BytesFromHex(first);
            const std::vector<uint8_t> value = test::BytesFromHex(second == "-" ? "" : second);
            expected.emplace_back(std::string(name.begin(), name.end()), std::string(value.begin(), value.end()));
        }
        WebRequestHeaders headers;
        const std::string withStatus = "HTTP/1.1 200 OK\r\n" + block;
        headers.ParseLines(withStatus.data(), withStatus.size());
        EXPECT_EQ(EntriesOf(headers), expected) << block;
    }
    // The two documented differences: trailing blanks stay, repeated names join with a comma.
    WebRequestHeaders trailing;
    trailing.ParseText("X-T: value  \r\n");
    EXPECT_EQ(Std(*trailing.Find("X-T")), "value  ");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
