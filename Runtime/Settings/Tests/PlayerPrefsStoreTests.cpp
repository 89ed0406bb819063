/*
 * Checks a key-value preference store from four sides: the XML text it writes, the XML text it
 * reads, the files it loads and saves, and the dirty byte that decides which way a sync goes. A
 * typical test fills a store, turns it into text or a file, and compares that with a literal or
 * reads it into a second, empty store. TinyXML's escaping, the C library's number formatting,
 * xmllint and Python serve as outside references, so the store is not only measured against
 * itself. Stores are local to their tests; the sync test alone passes one file through several
 * stores, and there the order of the blocks matters.
 */
#include "Runtime/Settings/PlayerPrefsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The explicit length keeps bytes after a NUL, so a comparison covers the whole value.
std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }

// The size is passed along for the same reason: a seven-byte key with a NUL in the middle arrives
// with all seven bytes.
String Bytes(const std::string& bytes) { return String(bytes.data(), bytes.size()); }

// The document text as a store of the given entries writes it.
struct Entry
{
    std::string key;
    // Decides which one of the three values below is used; Fill ignores the other two, and the
    // tests leave them at zero or empty.
    PlayerPrefsValueType type;
    int32_t integer;
    float floatValue;
    std::string string;
};

// Entries go in through the public setters, so a filled store is dirty. The order of the list does
// not affect the output, which is sorted by key, and a repeated key would keep its last value.
void Fill(PlayerPrefsStore& store, const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries)
    {
        switch (entry.type)
        {
            case kPlayerPrefsInt: store.SetInt(Bytes(entry.key), entry.integer); break;
            case kPlayerPrefsFloat: store.SetFloat(Bytes(entry.key), entry.floatValue); break;
            case kPlayerPrefsString: store.SetString(Bytes(entry.key), Bytes(entry.string)); break;
        }
    }
}

// Reads a document given as text through TinyXML's parser, as ReadFile does after loading.
bool ReadText(PlayerPrefsStore& store, const std::string& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    // A parse error fails the test but does not stop it, and the text is printed because many
    // callers run this in a loop.
    EXPECT_FALSE(document.Error()) << document.ErrorDesc() << " in " << text;
    return store.ReadXml(document);
}

// Both versions are 1, so string entries in the body have to be Base64. The body is inserted as it
// stands and must already be escaped.
std::string Document(const std::string& body) { return "<morix_prefs version_major=\"1\" version_minor=\"1\">" + body + "</morix_prefs>"; }

// Runs the command through the shell and returns its standard output; callers add "2>&1" to see
// errors too. If the pipe cannot be opened, the status is left untouched, so a caller should start
// it at a non-zero value.
std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    size_t read = 0;
    // Appending by count keeps NUL bytes, and a read of zero bytes ends the loop.
    while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, read);
    const int result = pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}

// Byte for byte as the file format lays it out: the header line, one line per entry in key
// order, the closing tag without a line feed.
TEST(PlayerPrefsStore, WritesTheDocumentByteForByte)
{
    PlayerPrefsStore store;
    EXPECT_EQ(Text(store.WriteXml()), "<morix_prefs version_major=\"1\" version_minor=\"1\">\n</morix_prefs>");

    // The keys are set in the order b, a and written as a, b. The two bytes of "hi" fill only part
    // of a Base64 group of three, hence "aGk=" with one padding sign.
    store.SetString(String("b"), String("hi"));
    store.SetInt(String("a"), 1);
    EXPECT_EQ(Text(store.WriteXml()), "<morix_prefs version_major=\"1\" version_minor=\"1\">\n"
                                      "\t<pref name=\"a\" type=\"int\">1</pref>\n"
                                      "\t<pref name=\"b\" type=\"string\">aGk=</pref>\n"
                                      "</morix_prefs>");

    PlayerPrefsStore mixed;
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int before
    // the minus sign is applied.
    Fill(mixed, {
                    {"level", kPlayerPrefsInt, -2147483647 - 1, 0, ""},
                    {"Level", kPlayerPrefsFloat, 0, 0.5f, ""},
                    {"abc", kPlayerPrefsFloat, 0, 100.0f, ""},
                    {"ab", kPlayerPrefsFloat, 0, 0.00001f, ""},
                    {"", kPlayerPrefsString, 0, 0, ""},
                    {"a<b&\"c", kPlayerPrefsString, 0, 0, "\xff"},
                    {"\xc3\xa9t\xc3\xa9", kPlayerPrefsFloat, 0, 0.1234567f, ""},
                    {"tab\there", kPlayerPrefsInt, 7, 0, ""},
                });
    // Keys sort by unsigned byte value: the empty key, then "L" (0x4C), the lowercase ASCII
    // letters, and last the key starting with 0xC3, which a signed comparison would put before the
    // letters. In "/w==" the single byte 0xFF is split into 111111 and 110000, the Base64 digits
    // "/" and "w".
    EXPECT_EQ(Text(mixed.WriteXml()), "<morix_prefs version_major=\"1\" version_minor=\"1\">\n"
                                      "\t<pref name=\"\" type=\"string\"></pref>\n"
                                      "\t<pref name=\"Level\" type=\"float\">0.5</pref>\n"
                                      "\t<pref name=\"a&lt;b&amp;&quot;c\" type=\"string\">/w==</pref>\n"
                                      "\t<pref name=\"ab\" type=\"float\">1e-05</pref>\n"
                                      "\t<pref name=\"abc\" type=\"float\">100</pref>\n"
                                      "\t<pref name=\"level\" type=\"int\">-2147483648</pref>\n"
                                      "\t<pref name=\"tab&#x09;here\" type=\"int\">7</pref>\n"
                                      "\t<pref name=\"\xc3\xa9t\xc3\xa9\" type=\"float\">0.123457</pref>\n"
                                      "</morix_prefs>");
}

// The writer escapes a key up to its first NUL byte.
TEST(PlayerPrefsStore, AKeyEndsAtItsFirstNulByte)
{
    PlayerPrefsStore store;
    // The length 7 is needed here, since a string built from the bare literal would already end at
    // the NUL and prove nothing.
    store.SetInt(Bytes(std::string("cut\0off", 7)), 3);
    EXPECT_EQ(Text(store.WriteXml()), Document("\n\t<pref name=\"cut\" type=\"int\">3</pref>\n"));
    PlayerPrefsStore read;
    ReadText(read, Text(store.WriteXml()));
    EXPECT_EQ(read.GetInt(String("cut"), 0), 3);
}

TEST(PlayerPrefsStore, FloatsAreWrittenAsCFormatsThemWithPercentG)
{
    // The picked values cover both zeros, the smallest and largest floats, infinities and NaNs,
    // and the places where the notation changes: 0.0001 stays as it is, 1e-05 takes an exponent,
    // and 999999.5 rounds up to 1e+06 at six digits.
    std::vector<float> values = {0.0f,      -0.0f,    0.5f,          100.0f,    1e-05f,     1234567.0f, 0.1234567f,  123456.5f,
                                 1e-38f,    1.4e-45f, 3.4028235e38f, -2.75f,    1e16f,      0.0001f,    0.00001234f, INFINITY,
                                 -INFINITY, NAN,      -NAN,          999999.5f, 9999995.0f, 1.0f / 3.0f};
    // The fixed seed gives the same 2000 values on each run with a given library, so a failure can
    // be repeated.
    std::mt19937 random(27);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 2000; ++i)
    {
        const uint32_t word = bits(random);
        float value;
        // Copying the bits turns a random word into any kind of float, including NaNs and
        // denormals; a cast would only give whole numbers.
        std::memcpy(&value, &word, sizeof(value));
        values.push_back(value);
    }
    for (float value : values)
    {
        PlayerPrefsStore store;
        store.SetFloat(String("f"), value);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%g", static_cast<double>(value));
        // The value is printed in hexadecimal on failure because "%g" drops digits and could not
        // identify it.
        EXPECT_EQ(Text(store.WriteXml()), Document(std::string("\n\t<pref name=\"f\" type=\"float\">") + expected + "</pref>\n"))
            << "value bits " << std::hexfloat << value;
    }
}

// Every byte a key may hold is written as TinyXML's escaping writes it and read back as it was.
TEST(PlayerPrefsStore, KeysAreEscapedAsTinyXmlEscapesThemAndReadBackUnchanged)
{
    // Starts at 1 because a key ends at its first NUL byte.
    for (int byte = 1; byte < 256; ++byte)
    {
        // The byte stands between two letters, so a blank or line feed is tested inside the key
        // rather than at its edge.
        const std::string key = std::string("k") + static_cast<char>(byte) + "y";
        PlayerPrefsStore store;
        store.SetInt(Bytes(key), byte);
        std::string escaped;
        TiXmlBase::EncodeString(key, &escaped);
        EXPECT_EQ(Text(store.WriteXml()), Document("\n\t<pref name=\"" + escaped + "\" type=\"int\">" + std::to_string(byte) + "</pref>\n"))
            << "byte " << byte;
        PlayerPrefsStore read;
        ReadText(read, Text(store.WriteXml()));
        // This has to stop the test on failure, since the next line dereferences the first entry.
        ASSERT_EQ(read.GetEntries().size(), 1u) << "byte " << byte;
        EXPECT_EQ(Text(read.GetEntries().begin()->first), key) << "byte " << byte;
    }
    // A key that holds a character reference is escaped too, so it comes back as written.
    PlayerPrefsStore store;
    // TinyXML's EncodeString passes a hexadecimal character reference through unchanged, so it
    // cannot supply the expected text here. Written that way, the key would be read back as "A",
    // the character 0x41.
    store.SetInt(String("&#x41;"), 1);
    EXPECT_EQ(Text(store.WriteXml()), Document("\n\t<pref name=\"&amp;#x41;\" type=\"int\">1</pref>\n"));
    PlayerPrefsStore read;
    ReadText(read, Text(store.WriteXml()));
    EXPECT_EQ(read.GetInt(String("&#x41;"), 0), 1);
    EXPECT_FALSE(read.HasKey(String("A")));
}

// Python's XML parser and xmllint read what the writer wrote, and Python's Base64 decoder
// gives back the string bytes: the writer's escaping and Base64 are the standard ones. Keys
// are valid UTF-8 without control bytes other than the tab (the two refuse "&#x01;").
TEST(PlayerPrefsStore, IndependentParsersReadTheWritersDocument)
{
    test::TempFolder folder;
    PlayerPrefsStore store;
    Fill(store, {
                    {"a<b&\"c'>", kPlayerPrefsString, 0, 0, "hi"},
                    {"&#x41;", kPlayerPrefsInt, 65, 0, ""},
                    {"tab\tkey", kPlayerPrefsFloat, 0, 0.25f, ""},
                    {"\xc3\xa9l\xc3\xa8ve \xe2\x82\xac", kPlayerPrefsString, 0, 0, "caf\xc3\xa9 \xff\xfe\x01"},
                    {"empty", kPlayerPrefsString, 0, 0, ""},
                    {"long", kPlayerPrefsString, 0, 0, std::string(1000, 'x') + "yz"},
                    {"n", kPlayerPrefsInt, -5, 0, ""},
                });
    const std::string path = folder.Join("prefs");
    // The commands below open this file, so there is no point in going on without it.
    ASSERT_TRUE(store.WriteFile(Bytes(path)));

    int status = -1;
    // With --noout, xmllint prints nothing for a well-formed document, so both the zero status and
    // the empty output are checked.
    const std::string lint = RunCommand("xmllint --noout '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << lint;
    EXPECT_EQ(lint, "");

    // Names and string values are printed as hex, so line feeds, control bytes and the console's
    // encoding cannot disturb the comparison. With validate=True the decoder refuses characters
    // outside the Base64 alphabet instead of skipping them. An empty element has no text in
    // Python, hence the fallback to an empty string.
    const std::string script = "import base64, sys, xml.etree.ElementTree as ET\n"
                               "root = ET.parse(sys.argv[1]).getroot()\n"
                               "out = [root.tag, root.get('version_major'), root.get('version_minor')]\n"
                               "for pref in root:\n"
                               "    text = pref.text or ''\n"
                               "    value = base64.b64decode(text, validate=True).hex() if pref.get('type') == 'string' else text\n"
                               "    out.append(pref.get('name').encode('utf-8').hex() + ' ' + pref.get('type') + ' ' + value)\n"
                               "print('\\n'.join(out))\n";
    const std::string scriptPath = folder.WriteFile("check.py", script);
    const std::string parsed = RunCommand("/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << parsed;

    auto hex = [](const std::string& bytes) {
        std::string out;
        char digits[3];
        // The unsigned type matters: where char is signed, 0xC3 would widen to ffffffc3 and the
        // three-byte buffer would keep only "ff".
        for (unsigned char c : bytes)
        {
            std::snprintf(digits, sizeof(digits), "%02x", c);
            out += digits;
        }
        return out;
    };
    std::string expected = "morix_prefs\n1\n1\n";
    // The lines follow key order, not the order of the Fill list: "&" (0x26) comes before "a"
    // (0x61).
    expected += hex("&#x41;") + " int 65\n";
    expected += hex("a<b&\"c'>") + " string " + hex("hi") + "\n";
    expected += hex("empty") + " string \n";
    // The value is 1002 bytes, exactly 334 groups of three, so its Base64 has no padding. A line
    // break inside the long text would make the strict decoder fail.
    expected += hex("long") + " string " + hex(std::string(1000, 'x') + "yz") + "\n";
    expected += hex("n") + " int -5\n";
    expected += hex("tab\tkey") + " float 0.25\n";
    expected += hex("\xc3\xa9l\xc3\xa8ve \xe2\x82\xac") + " string " + hex("caf\xc3\xa9 \xff\xfe\x01") + "\n";
    EXPECT_EQ(parsed, expected);
}

// The reader's rules, one document fragment each, against the value it gives.
TEST(PlayerPrefsStore, ReadsEveryEntryByTheReadersRules)
{
    struct Case
    {
        const char* document;
        const char* key;
        PlayerPrefsValueType type; // of the entry read; ignored when present is false
        // False means that the reader must drop the element: a number without direct text, an
        // unknown or missing type, a missing name, an element not spelled "pref", or one that is
        // not directly under the root. An empty name is still a name, and type names match in any
        // letter case.
        bool present;
        // Reading takes the leading digits and keeps the low 32 bits: 4294967297 is 2^32 + 1 and
        // gives 1, and -2147483649 wraps to 2147483647. Text without leading digits gives 0.
        int32_t integer;
        // The longest leading decimal number counts, so "1.5e" is 1.5. Words such as "inf" and
        // "nan" give 0, and "0x1p3" stops after its first 0. Too large an exponent gives infinity,
        // too small a one 0.
        float floatValue;
        // Decoding stops at the first character outside the alphabet, padding included: "aGk=aGk="
        // gives "hi" once. "aG k=" leaves two digits, 12 bits, enough for the one byte "h"; a lone
        // "a" has 6 bits and gives nothing.
        std::string string;
    };
    // The root is called "r" here, since the reader does not look at its name.
    const std::string v11 = "<r version_major=\"1\" version_minor=\"1\">";
    const Case cases[] = {
        {"<pref name=\"k\" type=\"int\">12abc</pref>", "k", kPlayerPrefsInt, true, 12, 0, ""},
        {"<pref name=\"k\" type=\"int\">abc</pref>", "k", kPlayerPrefsInt, true, 0, 0, ""},
        {"<pref name=\"k\" type=\"int\"> \t-7x</pref>", "k", kPlayerPrefsInt, true, -7, 0, ""},
        {"<pref name=\"k\" type=\"int\">+5</pref>", "k", kPlayerPrefsInt, true, 5, 0, ""},
        {"<pref name=\"k\" type=\"int\">--5</pref>", "k", kPlayerPrefsInt, true, 0, 0, ""},
        {"<pref name=\"k\" type=\"int\">4294967297</pref>", "k", kPlayerPrefsInt, true, 1, 0, ""},
        {"<pref name=\"k\" type=\"int\">-2147483649</pref>", "k", kPlayerPrefsInt, true, 2147483647, 0, ""},
        // 10^20 + 5 wraps modulo 2^64 to 7766279631452241925, whose low 32 bits are 1661992965.
        {"<pref name=\"k\" type=\"int\">100000000000000000005</pref>", "k", kPlayerPrefsInt, true, 1661992965, 0, ""},
        {"<pref name=\"k\" type=\"INT\">3</pref>", "k", kPlayerPrefsInt, true, 3, 0, ""},
        {"<pref name=\"k\" type=\"int\"></pref>", "k", kPlayerPrefsInt, false, 0, 0, ""},
        {"<pref name=\"k\" type=\"float\">0.123457</pref>", "k", kPlayerPrefsFloat, true, 0, 0.123457f, ""},
        {"<pref name=\"k\" type=\"Float\">1e-05</pref>", "k", kPlayerPrefsFloat, true, 0, 0.00001f, ""},
        {"<pref name=\"k\" type=\"float\">-2.5x</pref>", "k", kPlayerPrefsFloat, true, 0, -2.5f, ""},
        {"<pref name=\"k\" type=\"float\">+.5</pref>", "k", kPlayerPrefsFloat, true, 0, 0.5f, ""},
        {"<pref name=\"k\" type=\"float\">7.</pref>", "k", kPlayerPrefsFloat, true, 0, 7.0f, ""},
        {"<pref name=\"k\" type=\"float\">1.5e</pref>", "k", kPlayerPrefsFloat, true, 0, 1.5f, ""},
        {"<pref name=\"k\" type=\"float\">2E+2</pref>", "k", kPlayerPrefsFloat, true, 0, 200.0f, ""},
        {"<pref name=\"k\" type=\"float\">x1.5</pref>", "k", kPlayerPrefsFloat, true, 0, 0.0f, ""},
        {"<pref name=\"k\" type=\"float\">inf</pref>", "k", kPlayerPrefsFloat, true, 0, 0.0f, ""},
        {"<pref name=\"k\" type=\"float\">nan</pref>", "k", kPlayerPrefsFloat, true, 0, 0.0f, ""},
        {"<pref name=\"k\" type=\"float\">0x1p3</pref>", "k", kPlayerPrefsFloat, true, 0, 0.0f, ""},
        {"<pref name=\"k\" type=\"float\">1e39</pref>", "k", kPlayerPrefsFloat, true, 0, INFINITY, ""},
        {"<pref name=\"k\" type=\"float\">-1e999</pref>", "k", kPlayerPrefsFloat, true, 0, -INFINITY, ""},
        {"<pref name=\"k\" type=\"float\">1e-999</pref>", "k", kPlayerPrefsFloat, true, 0, 0.0f, ""},
        {"<pref name=\"k\" type=\"float\"></pref>", "k", kPlayerPrefsFloat, false, 0, 0, ""},
        {"<pref name=\"k\" type=\"string\">aGk=</pref>", "k", kPlayerPrefsString, true, 0, 0, "hi"},
        {"<pref name=\"k\" type=\"STRING\">aGk</pref>", "k", kPlayerPrefsString, true, 0, 0, "hi"},
        {"<pref name=\"k\" type=\"string\">aGk=aGk=</pref>", "k", kPlayerPrefsString, true, 0, 0, "hi"},
        {"<pref name=\"k\" type=\"string\">aG k=</pref>", "k", kPlayerPrefsString, true, 0, 0, "h"},
        {"<pref name=\"k\" type=\"string\">a</pref>", "k", kPlayerPrefsString, true, 0, 0, ""},
        {"<pref name=\"k\" type=\"string\"></pref>", "k", kPlayerPrefsString, true, 0, 0, ""},
        {"<pref name=\"k\" type=\"string\"/>", "k", kPlayerPrefsString, true, 0, 0, ""},
        {"<pref name=\"k\" type=\"bool\">1</pref>", "k", kPlayerPrefsInt, false, 0, 0, ""},
        {"<pref type=\"int\">1</pref>", "", kPlayerPrefsInt, false, 0, 0, ""},
        {"<pref name=\"k\">1</pref>", "k", kPlayerPrefsInt, false, 0, 0, ""},
        {"<Pref name=\"k\" type=\"int\">1</Pref>", "k", kPlayerPrefsInt, false, 0, 0, ""},
        {"<other><pref name=\"k\" type=\"int\">1</pref></other>", "k", kPlayerPrefsInt, false, 0, 0, ""},
        {"<pref name=\"&#x41;&lt;\" type=\"int\">9</pref>", "A<", kPlayerPrefsInt, true, 9, 0, ""},
        {"<pref name=\"\" type=\"int\">4</pref>", "", kPlayerPrefsInt, true, 4, 0, ""},
        {"<pref name=\"k\" type=\"int\"><![CDATA[42]]></pref>", "k", kPlayerPrefsInt, true, 42, 0, ""},
        {"<pref name=\"k\" type=\"int\"><b>1</b></pref>", "k", kPlayerPrefsInt, false, 0, 0, ""},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        ReadText(store, v11 + c.document + "</r>");
        const String key(c.key);
        // Stops the test on a mismatch, because the lookup below relies on the entry being there.
        ASSERT_EQ(store.HasKey(key), c.present) << c.document;
        if (!c.present)
        {
            // Goes further than HasKey: the dropped element must not have been stored under some
            // other key either.
            EXPECT_TRUE(store.GetEntries().empty()) << c.document;
            continue;
        }
        const PlayerPrefsValue& value = store.GetEntries().find(key)->second;
        // All parts of the value are compared, so the ones that its type does not use must be zero
        // or empty.
        EXPECT_EQ(value.type, c.type) << c.document;
        EXPECT_EQ(value.integer, c.integer) << c.document;
        EXPECT_EQ(value.floatValue, c.floatValue) << c.document;
        EXPECT_EQ(Text(value.string), c.string) << c.document;
        EXPECT_EQ(store.IsDirty(), 0) << c.document;
    }
}

// Strings are Base64 only when both versions are above 0; otherwise the text is the string.
TEST(PlayerPrefsStore, StringsOfADocumentWithoutBothVersionsAreTheirText)
{
    struct Case
    {
        const char* root;
        const char* attributes;
        const char* string;
    };
    // The versions are read like int entries: " 3abc" counts as 3, while "x" counts as 0. A
    // missing attribute, 0 or a negative number leaves the text undecoded. The same "aGk=" is
    // stored in each case, so the result shows which way was taken.
    const Case cases[] = {
        {"morix_prefs", " version_major=\"1\" version_minor=\"1\"", "hi"},
        {"anything", " version_major=\"2\" version_minor=\"7\"", "hi"},
        {"morix_prefs", "", "aGk="},
        {"morix_prefs", " version_major=\"1\"", "aGk="},
        {"morix_prefs", " version_major=\"1\" version_minor=\"0\"", "aGk="},
        {"morix_prefs", " version_major=\"-1\" version_minor=\"1\"", "aGk="},
        {"morix_prefs", " version_major=\"x\" version_minor=\"1\"", "aGk="},
        {"morix_prefs", " version_major=\" 3abc\" version_minor=\"1\"", "hi"},
    };
    for (const Case& c : cases)
    {
        PlayerPrefsStore store;
        ReadText(store, std::string("<") + c.root + c.attributes + "><pref name=\"s\" type=\"string\">aGk=</pref></" + c.root + ">");
        // The default "absent" would appear if the entry had not been read at all, which sets that
        // failure apart from a wrong decision about Base64.
        EXPECT_EQ(Text(store.GetString(String("s"), String("absent"))), c.string) << c.root << c.attributes;
    }
    PlayerPrefsStore store;
    // Without Base64 the XML entities are still resolved, by the parser and before the store sees
    // the text.
    ReadText(store, "<morix_prefs><pref name=\"s\" type=\"string\">a &lt;b&gt; &amp; c</pref></morix_prefs>");
    EXPECT_EQ(Text(store.GetString(String("s"), String())), "a <b> & c");
}

// Reading replaces what the file names, whatever type a key held, and keeps everything else
// and the dirty byte.
TEST(PlayerPrefsStore, ReadingReplacesWhatTheFileNamesAndKeepsTheRest)
{
    PlayerPrefsStore store;
    store.SetString(String("both"), String("mine"));
    store.SetInt(String("only mine"), 5);
    // The key "both" changes from string to int here, so the old value must vanish together with
    // its type.
    ReadText(store, Document("<pref name=\"both\" type=\"int\">8</pref><pref name=\"theirs\" type=\"float\">1.5</pref>"));
    EXPECT_EQ(store.GetInt(String("both"), 0), 8);
    EXPECT_EQ(Text(store.GetString(String("both"), String("gone"))), "gone");
    EXPECT_EQ(store.GetInt(String("only mine"), 0), 5);
    EXPECT_EQ(store.GetFloat(String("theirs"), 0.0f), 1.5f);
    // The byte is still 1 from the two sets above; the reading neither cleared it nor, in the
    // clean store below, raised it.
    EXPECT_EQ(store.IsDirty(), 1);

    PlayerPrefsStore clean;
    ReadText(clean, Document("<pref name=\"x\" type=\"int\">8</pref>"));
    EXPECT_EQ(clean.IsDirty(), 0);

    // A comment alone leaves the document without a root element, and ReadXml reports that by
    // returning false.
    TiXmlDocument noElement;
    noElement.Parse("<!-- nothing -->");
    EXPECT_FALSE(clean.ReadXml(noElement));
}

// A set replaces whatever the key held and always dirties the store; deletes dirty it only when
// they removed something; gets answer the default for a missing key or one of another type.
TEST(PlayerPrefsStore, SetsGetsAndDeletesFollowTheDirtyRules)
{
    PlayerPrefsStore store;
    EXPECT_EQ(store.IsDirty(), 0);
    // Neither call finds anything to remove, so the store must stay clean.
    store.DeleteKey(String("absent"));
    store.DeleteAll();
    EXPECT_EQ(store.IsDirty(), 0);
    EXPECT_EQ(store.GetInt(String("absent"), 7), 7);
    EXPECT_EQ(store.GetFloat(String("absent"), 2.5f), 2.5f);
    EXPECT_EQ(Text(store.GetString(String("absent"), String("dflt"))), "dflt");

    store.SetInt(String("k"), 1);
    EXPECT_EQ(store.IsDirty(), 1);
    // The stored 1 is not converted: a get of another type answers its default, and here -1 tells
    // the two apart.
    EXPECT_EQ(store.GetFloat(String("k"), -1.0f), -1.0f);
    EXPECT_EQ(Text(store.GetString(String("k"), String("d"))), "d");
    store.SetString(String("k"), String("text"));
    EXPECT_TRUE(store.HasKey(String("k")));
    EXPECT_EQ(store.GetInt(String("k"), -1), -1);
    EXPECT_EQ(Text(store.GetString(String("k"), String())), "text");
    store.SetFloat(String("k"), 0.5f);
    EXPECT_EQ(store.GetFloat(String("k"), 0.0f), 0.5f);
    // Looks into the entry itself, because GetString would answer its default for a float entry
    // whether or not the old text was still held.
    EXPECT_EQ(store.GetEntries().find(String("k"))->second.string.length(), 0u);
    EXPECT_FALSE(store.HasKey(String("K")));

    // The same value again still counts as a change.
    PlayerPrefsStore read;
    // Reading is the way to get a store that holds an entry and is still clean; a set would have
    // raised the byte already.
    ReadText(read, Document("<pref name=\"k\" type=\"int\">3</pref>"));
    EXPECT_EQ(read.IsDirty(), 0);
    read.SetInt(String("k"), 3);
    EXPECT_EQ(read.IsDirty(), 1);

    PlayerPrefsStore deleting;
    ReadText(deleting, Document("<pref name=\"k\" type=\"int\">3</pref>"));
    deleting.DeleteKey(String("k"));
    EXPECT_EQ(deleting.IsDirty(), 1);
    PlayerPrefsStore clearing;
    ReadText(clearing, Document("<pref name=\"k\" type=\"int\">3</pref>"));
    clearing.DeleteAll();
    EXPECT_EQ(clearing.IsDirty(), 1);
    EXPECT_TRUE(clearing.GetEntries().empty());
}

// Gives the file tests a temporary folder and one agreed file name in it. The path is only put
// together, not created, so a test starts without the file.
class PlayerPrefsStoreFileTest : public test::TempFolderTest
{
protected:
    String PrefsPath() const { return Bytes(m_Folder.Join("prefs")); }
};

TEST_F(PlayerPrefsStoreFileTest, FilesThatCannotBeReadLeaveTheStoreAsItWas)
{
    struct Case
    {
        const char* name;
        std::string contents;
        // Whether a message naming the path is expected in the log.
        bool logged;
    };
    // The last case holds a complete entry for "k", yet nothing of it may reach the store: a
    // document that does not parse is refused as a whole.
    const Case cases[] = {
        {"truncated", "<morix_prefs version_major=\"1\" version_minor=\"1\">\n\t<pref name=\"k\" type=\"int\">1</pr", true},
        {"empty", "", true},
        {"not xml", "key=value\n", true},
        {"unclosed root", "<morix_prefs><pref name=\"k\" type=\"int\">1</pref>", true},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_Folder.WriteFile(c.name, c.contents);
        PlayerPrefsStore store;
        store.SetInt(String("mine"), 1);
        test::LogCapture log;
        EXPECT_FALSE(store.ReadFile(Bytes(path))) << c.name;
        EXPECT_EQ(log.Contains(path), c.logged) << c.name;
        EXPECT_EQ(store.GetEntries().size(), 1u) << c.name;
        EXPECT_EQ(store.GetInt(String("mine"), 0), 1) << c.name;
    }
    {
        // A file that is not there, even for want of its parent folder, also gives false but is no
        // cause for a message, unlike a damaged one.
        test::LogCapture log;
        PlayerPrefsStore store;
        EXPECT_FALSE(store.ReadFile(Bytes(m_Folder.Join("missing"))));
        EXPECT_FALSE(store.ReadFile(Bytes(m_Folder.Join("missing/below"))));
        EXPECT_TRUE(log.Records().empty());
    }
    {
        // A folder does exist under its path, so it is reported rather than treated as missing.
        const std::string folder = m_Folder.MakeFolder("a folder");
        test::LogCapture log;
        PlayerPrefsStore store;
        EXPECT_FALSE(store.ReadFile(Bytes(folder)));
        EXPECT_TRUE(log.Contains(folder + ": it is not a regular file"));
    }
}

TEST_F(PlayerPrefsStoreFileTest, WrittenFileReadsBackIntoAnotherStore)
{
    PlayerPrefsStore store;
    Fill(store, {
                    {"i", kPlayerPrefsInt, -42, 0, ""},
                    {"f", kPlayerPrefsFloat, 0, 0.1234567f, ""},
                    {"tiny", kPlayerPrefsFloat, 0, 0.00001f, ""},
                    {"s", kPlayerPrefsString, 0, 0, "caf\xc3\xa9\n\x01"},
                    {"empty", kPlayerPrefsString, 0, 0, ""},
                    {"a<b&\"c", kPlayerPrefsInt, 1, 0, ""},
                });
    ASSERT_TRUE(store.WriteFile(PrefsPath()));
    // The file holds exactly what WriteXml returns, so the byte-for-byte tests above apply to
    // files as well.
    EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("prefs")), Text(store.WriteXml()));
    PlayerPrefsStore read;
    ASSERT_TRUE(read.ReadFile(PrefsPath()));
    EXPECT_EQ(read.GetInt(String("i"), 0), -42);
    // Six significant digits: the float comes back as the nearest float to 0.123457.
    EXPECT_EQ(read.GetFloat(String("f"), 0.0f), 0.123457f);
    EXPECT_EQ(read.GetFloat(String("tiny"), 0.0f), 0.00001f);
    // The line feed and the byte 0x01 survive because strings are stored as Base64; XML 1.0 does
    // not allow 0x01 as plain text.
    EXPECT_EQ(Text(read.GetString(String("s"), String())), "caf\xc3\xa9\n\x01");
    // HasKey is asked because a get could not tell an empty string from an empty default.
    EXPECT_TRUE(read.HasKey(String("empty")));
    EXPECT_EQ(read.GetInt(String("a<b&\"c"), 0), 1);
    EXPECT_EQ(read.GetEntries().size(), 6u);
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(test::TempFolder::TreeOf(m_Folder.Path()).size(), 1u);
}

// A store that is clean reads its file; once dirty it writes. The first write to a path the
// store has neither read nor written keeps the file's entries the store lacks.
TEST_F(PlayerPrefsStoreFileTest, SyncReadsWhileCleanAndMergesOnTheFirstWrite)
{
    {
        // Each block stands for one run of a program, and the file is all that passes between
        // them. This store is dirty and there is no file yet, so the sync simply writes.
        PlayerPrefsStore earlierRun;
        earlierRun.SetInt(String("Screenmanager Resolution Width"), 1024);
        earlierRun.SetString(String("player"), String("Ada"));
        earlierRun.Sync(PrefsPath());
    }
    {
        // A change before the first Sync: the file's other entries survive, the change wins.
        PlayerPrefsStore run;
        run.SetInt(String("Screenmanager Resolution Width"), 800);
        // The file holds width 1024 and the player, the store only width 800. The store wins where
        // both have a key, and the player is taken over from the file.
        run.Sync(PrefsPath());
        PlayerPrefsStore check;
        ASSERT_TRUE(check.ReadFile(PrefsPath()));
        EXPECT_EQ(check.GetInt(String("Screenmanager Resolution Width"), 0), 800);
        EXPECT_EQ(Text(check.GetString(String("player"), String())), "Ada");
        // The merge also fills the store itself, which now holds both entries.
        EXPECT_EQ(run.GetEntries().size(), 2u);

        // Once the path was written, deletions reach the file.
        run.DeleteKey(String("player"));
        // This store has already written the path, so no merge takes place; one would bring the
        // deleted player back from the file.
        run.Sync(PrefsPath());
        PlayerPrefsStore again;
        ASSERT_TRUE(again.ReadFile(PrefsPath()));
        EXPECT_FALSE(again.HasKey(String("player")));
        EXPECT_EQ(again.GetEntries().size(), 1u);
    }
    {
        // A normal run: the start-up Sync reads, DeleteAll and Save write the empty store.
        PlayerPrefsStore run;
        run.Sync(PrefsPath());
        EXPECT_EQ(run.IsDirty(), 0);
        EXPECT_EQ(run.GetInt(String("Screenmanager Resolution Width"), 0), 800);
        // The store holds the width that was just read, so there is something to remove and the
        // store becomes dirty. Had it been empty, it would have stayed clean and the next sync
        // would have read the file.
        run.DeleteAll();
        // The path was read by this store before, which counts like a write: the empty store
        // replaces the file without merging.
        run.Sync(PrefsPath());
        EXPECT_EQ(run.IsDirty(), 1);
    }
    {
        PlayerPrefsStore nextRun;
        nextRun.Sync(PrefsPath());
        EXPECT_TRUE(nextRun.GetEntries().empty());
        EXPECT_EQ(test::TempFolder::ReadFile(m_Folder.Join("prefs")),
                  "<morix_prefs version_major=\"1\" version_minor=\"1\">\n</morix_prefs>");
    }
    {
        // Neither branch changes the dirty byte: a clean store that read stays clean, and a
        // store that wrote stays dirty, so its next Sync writes again.
        PlayerPrefsStore run;
        run.Sync(PrefsPath());
        EXPECT_EQ(run.IsDirty(), 0);
        run.SetInt(String("k"), 1);
        run.Sync(PrefsPath());
        // With the file gone, only a new write can bring it back; otherwise the check below would
        // pass on the file left by the sync before.
        std::filesystem::remove(m_Folder.Join("prefs"));
        run.Sync(PrefsPath());
        EXPECT_EQ(run.IsDirty(), 1);
        PlayerPrefsStore check;
        ASSERT_TRUE(check.ReadFile(PrefsPath()));
        EXPECT_EQ(check.GetInt(String("k"), 0), 1);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
