/*
 * Exercises the list of shader compile messages: the order in which AddError keeps records, how
 * equal ones collapse, when HasErrors answers true, and what LogErrors writes to the log. Records
 * that need a file, a platform or details are built by MakeError, and MessagesOf reduces a list to
 * its texts so one comparison checks order and content. The logging test captures the log and
 * compares text, file, mode and both ids.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
ShaderError MakeError(const char* message, const char* file, int32_t line, int32_t platform, bool warning, const char* details = "")
{
    ShaderError error;
    error.message = message;
    error.file = file;
    error.line = line;
    error.platform = platform;
    error.warning = warning ? 1 : 0;
    error.details = details;
    return error;
}

std::vector<std::string> MessagesOf(const ShaderErrors& errors)
{
    std::vector<std::string> messages;
    for (size_t index = 0; index < errors.size(); ++index)
        messages.push_back(errors[index].message.c_str());
    return messages;
}

TEST(ShaderErrors, KeepsErrorsFirstThenFileLinePlatformAndMessageOnceEach)
{
    ShaderErrors errors;
    errors.AddError(MakeError("w", "", 1, -1, true));
    errors.AddError(MakeError("line 9", "a.shader", 9, -1, false));
    errors.AddError(MakeError("platform 5", "a.shader", 3, 5, false));
    errors.AddError(MakeError("platform 2", "a.shader", 3, 2, false));
    errors.AddError(MakeError("file ab", "ab.shader", 1, -1, false));
    errors.AddError(MakeError("file a.", "a.", 1, -1, false));
    errors.AddError(MakeError("b", "a.shader", 3, 2, false));
    errors.AddError(MakeError("no file", "", 100, -1, false));
    errors.AddError(MakeError("line 9", "a.shader", 9, -1, false));
    // Counts as equal to the first record, which was built with an empty file and platform -1, so
    // it adds nothing; the same text as an error on the next line is a separate record.
    errors.AddError("w", 1, true);
    errors.AddError("w", 1, false);
    EXPECT_EQ(MessagesOf(errors), (std::vector<std::string>{"w", "no file", "file a.", "b", "platform 2", "platform 5", "line 9", "file ab", "w"}));
    EXPECT_EQ(errors.size(), 9u) << "equal records are kept once";
    EXPECT_TRUE(errors.HasErrors());
    EXPECT_EQ(errors[8].warning, 1);
}

TEST(ShaderErrors, HasErrorsIsFalseForWarningsOnlyAndFlaggedRecordsCanBeRemoved)
{
    ShaderErrors errors;
    errors.AddError("first", 1, true);
    EXPECT_FALSE(errors.HasErrors());
    ShaderError flagged = MakeError("flagged", "", 2, -1, false);
    // The flag alone does not hide a record: it still makes HasErrors true until RemoveFlagged
    // runs.
    flagged.removal = 1;
    errors.AddError(flagged);
    errors.AddError("second", 3, true);
    EXPECT_TRUE(errors.HasErrors());
    errors.RemoveFlagged();
    EXPECT_EQ(MessagesOf(errors), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(errors.HasErrors());
}

struct ReportCase
{
    ShaderError error;
    std::string message;
    std::string file;
    int32_t mode;
};

TEST(ShaderErrors, ReportsEachRecordWithItsPlaceAndDetails)
{
    const ReportCase cases[] = {
        {MakeError("bad thing", "Foo.cginc", 12, -1, false, "more text"), "Shader error in 'Custom/S': bad thing at Foo.cginc(12)\n\nmore text",
         "Foo.cginc", 0x40044},
        {MakeError("odd thing", "", 7, -1, true), "Shader warning in 'Custom/S': odd thing at line 7", "Assets/S.shader", 0x40084},
        {MakeError("no line", "Bar.cginc", 0, -1, false), "Shader error in 'Custom/S': no line", "Bar.cginc", 0x40044},
    };
    for (const ReportCase& c : cases)
    {
        ShaderErrors errors;
        errors.AddError(c.error);
        test::LogCapture log;
        errors.LogErrors("Custom/S", "Assets/S.shader", 77);
        const std::vector<test::CapturedRecord> records = log.Records();
        // Stops the test here when nothing was logged, because the checks below index the first
        // record.
        ASSERT_EQ(records.size(), 1u) << c.message;
        EXPECT_EQ(records[0].message, c.message);
        EXPECT_EQ(records[0].file, c.file) << c.message;
        EXPECT_EQ(records[0].mode, c.mode) << c.message;
        EXPECT_EQ(records[0].instanceID, 77);
        EXPECT_EQ(records[0].identifier, 77);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
