/*
 * Checks how boot settings are merged from text or a file with command-line arguments, then looked
 * up, converted to types and written back. Keys compare without regard to case and may hold
 * several values in order. Most tests fill a local object; the last one works on the process-wide
 * one, whose changes outlast the test, and so uses key names of its own.
 */
#include "Foundation/Startup/BootConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Tests/Fixtures/LogTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Copies the values into strings so that they compare by content. The array has room for eight,
// more than any key in these tests holds.
std::vector<std::string> ValuesOf(const BootConfigData& data, const char* key)
{
    const char* values[8] = {};
    const int count = data.GetValues(key, values, 8);
    return std::vector<std::string>(values, values + count);
}

TEST(BootConfig, FileAndCommandLineMerge)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> arguments;
        const char* key;
        std::vector<std::string> values;
    };
    // An option replaces the file's values for its key: "key=1" with "-key 2" gives only "2". A
    // key may exist without values, as "-key" alone does, which differs from "empty=" with its one
    // empty value. Words before the first option go under the empty key, and "-5" counts as a
    // value, not as an option.
    const Case cases[] = {
        {"  key \t=  value with = sign \t\nother=1", {}, "key", {"value with = sign"}},
        {"repeated=1\nrepeated=2\n", {}, "repeated", {"1", "2"}},
        {"key=1\n", {"-key", "2"}, "key", {"2"}},
        {"key=1\n", {"-key"}, "key", {}},
        {"", {"-number", "-5"}, "number", {"-5"}},
        {"empty=\n", {}, "empty", {""}},
        {"   \n\t\n", {"first", "-option"}, "", {"first"}},
        {"a=1\nlast", {"-b", "x"}, "last", {}},
        {"a=1\nlast", {"-b", "x"}, "b", {"x"}},
        {"CaseKey=v\n", {}, "casekey", {"v"}},
        // A key line without "=" takes the next line, trimmed, as its value.
        {"lonely\n  next line \nother=1\n", {}, "lonely", {"next line"}},
        {"lonely\r\nnext\r\n", {}, "lonely", {"next"}},
        {"lonely\nother=1\n", {}, "lonely", {"other=1"}},
        {"a=1\r\nb=2\r\n", {}, "b", {"2"}},
        {"key=1\nKEY=2\n", {"-Key", "3", "4"}, "key", {"3", "4"}},
        {"", {"loose", "-first", "-1", "x", "-second"}, "first", {"-1", "x"}},
        {"", {"loose", "-first", "-1", "x", "-second"}, "", {"loose"}},
        {"tab\t=\t\tv\t\n", {}, "tab", {"v"}},
    };
    test::LogTempFolder folder;
    const std::string path = folder.File("boot.config");
    for (const Case& c : cases)
    {
        // Each case runs through both ways in, text and file, which must agree.
        BootConfigData fromText;
        fromText.InitFromText(c.arguments.data(), static_cast<int>(c.arguments.size()), c.text);
        test::WriteWholeFile(path, c.text);
        BootConfigData fromFile;
        ASSERT_TRUE(fromFile.InitFromFile(c.arguments.data(), static_cast<int>(c.arguments.size()), path.c_str()));
        for (const BootConfigData* data : {&fromText, &fromFile})
        {
            // Holds also for cases that expect no values: the key is known all the same.
            EXPECT_TRUE(data->HasKey(c.key)) << c.text << " / " << c.key;
            EXPECT_EQ(ValuesOf(*data, c.key), c.values) << c.text << " / " << c.key;
            EXPECT_EQ(data->GetValueCount(c.key), static_cast<int>(c.values.size()));
        }
    }
}

TEST(BootConfig, KeysKeepTheirFirstSpelling)
{
    test::LogTempFolder folder;
    BootConfigData data;
    data.InitFromText(nullptr, 0, "Single-Instance=1\nsingle-instance=2\n");
    data.Append("SINGLE-INSTANCE", "3");
    EXPECT_EQ(data.GetKeyCount(), 1);
    EXPECT_EQ(ValuesOf(data, "single-INSTANCE"), (std::vector<std::string>{"1", "2", "3"}));
    const std::string path = folder.File("out.config");
    ASSERT_TRUE(data.WriteToFile(path.c_str()));
    // One line for each value, all under the spelling seen first, whatever the later ones used.
    EXPECT_EQ(test::ReadWholeFile(path), "Single-Instance=1\nSingle-Instance=2\nSingle-Instance=3\n");
}

// Files of 2,000 bytes or more are read through temporary memory rather than the stack.
TEST(BootConfig, ReadsLargeFilesWhole)
{
    test::LogTempFolder folder;
    std::string text;
    for (int i = 0; text.size() < 5000; ++i)
        text += "key" + std::to_string(i) + "=value " + std::to_string(i) + "\n";
    // No line end after the last entry, so a read that loses the tail of the file would show.
    text += "last=end";
    const std::string path = folder.File("boot.config");
    test::WriteWholeFile(path, text);
    BootConfigData data;
    const char* arguments[] = {"-key3", "replaced"};
    ASSERT_TRUE(data.InitFromFile(arguments, 2, path.c_str()));
    EXPECT_STREQ(data.GetValue("key0"), "value 0");
    EXPECT_EQ(ValuesOf(data, "key3"), std::vector<std::string>{"replaced"});
    EXPECT_STREQ(data.GetValue("last"), "end");
}

TEST(BootConfig, ValuesAndTypedParameters)
{
    BootConfigData data;
    // "-flag" is followed by another option and so gets no value.
    const char* arguments[] = {"-flag", "-number", "42", "-Wait-For-Native-Debugger", "YES"};
    data.InitFromText(arguments, 5, "repeated=1\nrepeated=2\nempty=\nwide=18446744073709551615\nbad=x1\n");
    EXPECT_STREQ(data.GetValue("repeated", 0), "1");
    EXPECT_STREQ(data.GetValue("repeated", 1), "2");
    // An index past the last value gives null.
    EXPECT_EQ(data.GetValue("repeated", 2), nullptr);
    EXPECT_TRUE(data.ValueEquals("empty", ""));
    EXPECT_TRUE(data.ValueEquals("WAIT-for-native-debugger", "yes"));
    // Having no value is not the same as having an empty one.
    EXPECT_FALSE(data.ValueEquals("flag", ""));

    // A key without a value reads as true for a bool.
    EXPECT_TRUE(BootConfigParameter<bool>("flag", false, &data)());
    EXPECT_TRUE(BootConfigParameter<bool>("wait-for-native-debugger", false, &data)());
    EXPECT_FALSE(BootConfigParameter<bool>("missing", false, &data)());
    // "x1" cannot be read as a bool, so the default comes back; it is true here to tell this from
    // a value read as false.
    EXPECT_TRUE(BootConfigParameter<bool>("bad", true, &data)());
    EXPECT_EQ(BootConfigParameter<int32_t>("number", 7, &data)(), 42);
    EXPECT_EQ(BootConfigParameter<int32_t>("bad", 7, &data)(), 7);
    // The largest 64-bit unsigned number, which would not fit a signed conversion.
    EXPECT_EQ(BootConfigParameter<uint64_t>("wide", 0, &data)(), 18446744073709551615ull);
    EXPECT_EQ(BootConfigParameter<int64_t>("missing", -3, &data)(), -3);
    struct Word
    {
        const char* text;
        bool value;
    };
    for (const Word& word :
         {Word{"TRUE", true}, Word{"yes", true}, Word{"1", true}, Word{"False", false}, Word{"NO", false}, Word{"0", false}})
        EXPECT_EQ(ParseBootConfigBool(word.text, !word.value), word.value) << word.text;
}

TEST(BootConfig, AppendSetAndWrite)
{
    test::LogTempFolder folder;
    BootConfigData data;
    data.Append("a", "1");
    data.Append("a", "2");
    // A null value is written out as "b=", while a null key adds nothing. Set replaces where
    // Append adds, so three keys remain: a, b and c.
    data.Append("b", nullptr);
    data.Append(nullptr, "ignored");
    data.Set("c", "old");
    data.Set("c", "new");
    EXPECT_EQ(data.GetKeyCount(), 3);
    const std::string path = folder.File("boot.config");
    ASSERT_TRUE(data.WriteToFile(path.c_str()));
    EXPECT_EQ(test::ReadWholeFile(path), "a=1\na=2\nb=\nc=new\n");

    BootConfigData reread;
    EXPECT_TRUE(reread.InitFromFileFormatted(nullptr, 0, "%s/%s", folder.Path().c_str(), "boot.config"));
    EXPECT_EQ(ValuesOf(reread, "a"), (std::vector<std::string>{"1", "2"}));
    // The line "b=" reads back as one empty value.
    EXPECT_EQ(ValuesOf(reread, "b"), std::vector<std::string>{""});
    EXPECT_FALSE(reread.InitFromFile(nullptr, 0, folder.File("missing").c_str()));
}

TEST(BootConfig, ProcessWideLookupsGiveTheDefaultForAbsentKeys)
{
    BootConfigData& data = GetBootConfigData();
    data.Set("boot-config-test-key", "Latest");
    EXPECT_STREQ(GetBootConfigValue("boot-config-test-key", "default"), "Latest");
    EXPECT_TRUE(BootConfigValueEquals("boot-config-test-key", "latest"));
    EXPECT_STREQ(GetBootConfigValue("boot-config-test-absent", "default"), "default");
    EXPECT_EQ(GetBootConfigValue("boot-config-test-absent", nullptr), nullptr);
    EXPECT_FALSE(BootConfigValueEquals("boot-config-test-absent", "latest"));
    // Setting null does not make the key absent: the lookup then answers null rather than the
    // default.
    data.Set("boot-config-test-key", nullptr);
    EXPECT_EQ(GetBootConfigValue("boot-config-test-key", "default"), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
