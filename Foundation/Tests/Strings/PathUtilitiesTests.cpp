/*
 * Table-driven tests for joining, splitting, trimming and comparing slash-separated paths. Paths
 * go in as C text or String, and results are compared as whole texts through the Text helper.
 * Where a function returns a pointer into its input, the tests compare addresses instead, and a
 * few tests also follow the memory label or the borrowed state of the result. Only '/' separates
 * components unless the caller passes another separator.
 */
#include "Foundation/Strings/PathUtilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/StringUtilities.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TwoInOneOut
{
    const char* a;
    const char* b;
    const char* expected;
};

struct OneInOneOut
{
    const char* input;
    const char* expected;
};

// Takes the length from the String and not from a NUL, so extra characters after a NUL would make
// a comparison fail.
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

// At most one slash is taken from each side of the joint before one is put in, so "a//" and "//b"
// keep one each and give "a///b". A backslash is an ordinary character here, hence "a\/b". When
// one side is empty the other comes back as it is, with no slash added.
TEST(PathUtilities, JoinPathsCases)
{
    const TwoInOneOut cases[] = {
        // clang-format off
        {"", "", ""},        {"a", "", "a"},         {"", "/b", "/b"},       {"a", "b", "a/b"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"},     {"a/", "/b", "a/b"},    {"a//", "//b", "a///b"},
        {"a\\", "b", "a\\/b"}, {"/", "/", "/"},      {"/root", "x/y/", "/root/x/y/"},
        // clang-format on
    };
    for (const TwoInOneOut& c : cases)
    {
        EXPECT_EQ(Text(JoinPaths(String(c.a), String(c.b))), c.expected) << c.a << " + " << c.b;
        // The destination form writes into the caller's string, which keeps its own label whatever
        // the labels of the inputs.
        String destination(kMemTempAlloc);
        JoinPaths(String(c.a), String(c.b), destination);
        EXPECT_EQ(Text(destination), c.expected);
        EXPECT_EQ(destination.GetLabel(), kMemTempAlloc);
    }
}

// With one side empty there is nothing to build, so the result shares the borrowed characters; the
// equal address proves that nothing was copied. The outside array must therefore outlive the
// result. The label is the default one and not that of the input.
TEST(PathUtilities, JoinPathsWithEmptySideKeepsBorrowAndResultLabel)
{
    static const char kOutside[] = "outside/text/long enough";
    const String borrowed = String::Borrow(kOutside, sizeof(kOutside) - 1, kMemTempAlloc);
    const String joined = JoinPaths(String(), borrowed);
    EXPECT_TRUE(joined.IsBorrowed());
    EXPECT_EQ(joined.c_str(), kOutside);
    EXPECT_EQ(joined.GetLabel(), kMemString);
}

// The destination is first the left input and then the right one. Writing the result before both
// inputs have been read would lose "tail" in the second call.
TEST(PathUtilities, JoinPathsDestinationMayBeAnInput)
{
    String path("base/dir");
    JoinPaths(path, String("file.txt"), path);
    EXPECT_EQ(Text(path), "base/dir/file.txt");
    String tail("tail");
    JoinPaths(String("head/"), tail, tail);
    EXPECT_EQ(Text(tail), "head/tail");
}

// Trailing separators are ignored before the last component is removed, and the run before that
// component goes with it, so "a//b//" gives "a". A path directly under the root gives "/", while
// the root itself and a single relative name have no parent and give "".
TEST(PathUtilities, ParentPathCases)
{
    const OneInOneOut cases[] = {
        // clang-format off
        {"", ""},         {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"//a", "/"},
        {"a", ""},        {"a/", ""},       {"/", ""},         {"///", ""},   {"/a/", "/"}, {"a//b//", "a"},
        // clang-format on
        {"/x/y", "/x"},
    };
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(ParentPath(String(c.input))), c.expected) << c.input;
}

TEST(PathUtilities, ParentPathWithSeparatorSets)
{
    // The second argument is a set of separator characters, not a string to find. With both in the
    // set, the last separator of either kind decides; with "/" alone, "a\b" is one component and
    // has no parent.
    EXPECT_EQ(Text(ParentPath(String("a\\b/c"), "/\\")), "a\\b");
    EXPECT_EQ(Text(ParentPath(String("a\\b\\c"), "/\\")), "a\\b");
    EXPECT_EQ(Text(ParentPath(String("a\\b"), "/")), "");
    // The root answer is '/' whatever the set.
    EXPECT_EQ(Text(ParentPath(String("\\a"), "\\")), "/");
    // Naming the same character twice in the set changes nothing.
    EXPECT_EQ(Text(ParentPath(String("a/b/c"), "//")), "a/b");
    const String labelled("dir/sub/file", kMemTempAlloc);
    EXPECT_EQ(ParentPath(labelled).GetLabel(), kMemTempAlloc);
}

TEST(PathUtilities, LastComponentAndFirstComponentRemoval)
{
    const OneInOneOut last[] = {{"a/b/c", "c"}, {"a/b/", ""}, {"abc", "abc"}, {"", ""}, {"/x", "x"}};
    for (const OneInOneOut& c : last)
        EXPECT_EQ(Text(LastPathComponent(String(c.input))), c.expected) << c.input;
    const char text[] = "dir/name.ext";
    // The pointer form returns an address inside the given text and looks no further than the
    // length. With length 3 the slash at index 3 is out of reach, so the start of the text comes
    // back.
    EXPECT_EQ(LastPathComponent(text, 12), text + 4);
    EXPECT_EQ(LastPathComponent(text, 3), text);

    // Everything up to and including the first slash is removed. In "/a" the first component is
    // the empty text before the slash, which leaves "a"; without a slash the whole text is the
    // first component and nothing is left.
    const OneInOneOut first[] = {{"a/b/c", "b/c"}, {"/a", "a"}, {"abc", ""}, {"a/", ""}, {"", ""}};
    for (const OneInOneOut& c : first)
        EXPECT_EQ(Text(PathWithoutFirstComponent(String(c.input))), c.expected) << c.input;
}

TEST(PathUtilities, LastPathComponentCopiesUpToNul)
{
    // The size_t count keeps the NUL and the 'd' inside the string. The result still ends at the
    // NUL, so it is "c" and not the three characters after the slash.
    const String withNul("ab/c\0d", size_t(6));
    EXPECT_EQ(Text(LastPathComponent(withNul)), "c");
}

// One leading slash is removed only if it stands alone and something follows it. Two slashes begin
// a server path and are kept, and "/" does not become empty.
TEST(PathUtilities, RemoveLeadingSlashCases)
{
    const OneInOneOut cases[] = {{"/a", "a"}, {"//a", "//a"}, {"/", "/"}, {"a", "a"}, {"//server/share", "//server/share"}, {"", ""}};
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(RemoveLeadingSlash(String(c.input))), c.expected) << c.input;
}

// The dot is searched only after the last slash, so in "a.b/c" it belongs to the directory. A dot
// at the start counts as well: ".profile" is all extension, and removing it leaves nothing.
TEST(PathUtilities, ExtensionsLookAtTheLastComponentOnly)
{
    struct Case
    {
        const char* path;
        const char* extension;
        const char* withoutExtension;
    };
    const Case cases[] = {
        // clang-format off
        {"a/b.tar.gz", "gz", "a/b.tar"}, {"a.", "", "a"},      {".profile", "profile", ""}, {"a.b/c", "", "a.b/c"},
        {"x.y/z", "", "x.y/z"},          {"a/b.c.d", "d", "a/b.c"}, {".x", "x", ""},        {"a/.x", "x", "a/"},
        // clang-format on
        {"plain", "", "plain"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(GetPathExtension(String(c.path))), c.extension) << c.path;
        EXPECT_EQ(Text(PathWithoutExtension(String(c.path))), c.withoutExtension) << c.path;
    }
    const char text[] = "dir/file.png";
    // The result points just behind the dot at index 8. With no extension it is an empty text and
    // not null, so callers can use it directly.
    EXPECT_EQ(GetPathExtension(text, 12), text + 9);
    EXPECT_STREQ(GetPathExtension("a.b/c", 5), "");
}

TEST(PathUtilities, AppendPathExtensionCases)
{
    EXPECT_EQ(Text(AppendPathExtension(String("a"), String("txt"))), "a.txt");
    // The dot is put in without looking at the extension, so callers pass "txt" and not ".txt".
    EXPECT_EQ(Text(AppendPathExtension(String("a"), String(".txt"))), "a..txt");
    const String labelled("keep/me", kMemTempAlloc);
    // An empty extension adds no dot either and returns the path under its own label.
    const String same = AppendPathExtension(labelled, String());
    EXPECT_EQ(Text(same), "keep/me");
    EXPECT_EQ(same.GetLabel(), kMemTempAlloc);

    // The comparison ignores case and wants a real extension: "a." has an empty one and becomes
    // "a..txt". In "d.txt/" the last component is empty, so the directory's ending does not count.
    // An empty path stays empty.
    const TwoInOneOut ifMissing[] = {
        // clang-format off
        {"a.TXT", "txt", "a.TXT"}, {"a.png", "txt", "a.png.txt"}, {"a", "txt", "a.txt"}, {"a.", "txt", "a..txt"},
        {"d.txt/", "txt", "d.txt/.txt"}, {"", "txt", ""}, {"a.txt", "", "a.txt"}, {"x.txt/y", "txt", "x.txt/y.txt"},
        // clang-format on
    };
    for (const TwoInOneOut& c : ifMissing)
        EXPECT_EQ(Text(AppendPathExtensionIfMissing(String(c.a), String(c.b))), c.expected) << c.a << " + " << c.b;
}

// One component that starts with a dot hides the whole path, wherever it stands, and "." itself
// counts as such. A dot inside a name does not, and the empty path is not visible.
TEST(PathUtilities, IsVisiblePathCases)
{
    struct Case
    {
        const char* path;
        bool visible;
    };
    const Case cases[] = {{"", false}, {"a/.cache/x", false}, {".a", false}, {"a/b.c", true}, {"a/", true}, {"a/.", false}, {"/x/y", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsVisiblePath(String(c.path)), c.visible) << c.path;
}

TEST(PathUtilities, ConvertBackslashesInBufferStopsAtNul)
{
    // The NUL sits at index 5 and a further backslash at index 6. The conversion takes no length,
    // so it must stop at the NUL and leave index 6 alone.
    char buffer[] = "a\\b\\c\0\\d";
    ConvertBackslashesToSlashes(buffer);
    EXPECT_STREQ(buffer, "a/b/c");
    EXPECT_EQ(buffer[6], '\\');
    EXPECT_TRUE(IsPathSeparator('/'));
    // Backslashes are not separators to these functions, so such paths need converting first.
    EXPECT_FALSE(IsPathSeparator('\\'));
}

// An anchored prefix must stand at the start of the path; otherwise it is searched for anywhere.
// After a match the slashes that follow are skipped too. Without a match an anchored call returns
// the path untouched, while an unanchored one still skips leading slashes, so "//no/match" gives
// "no/match".
TEST(PathUtilities, SkipPathPrefixCases)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        bool anchored;
        bool ignoreCase;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/a/b", "/data", true, false, "a/b"},
        {"/data//a", "/data", true, false, "a"},
        {"//other/a", "/data", true, false, "//other/a"},
        {"/DATA/a", "/data", true, false, "/DATA/a"},
        {"/DATA/a", "/data", true, true, "a"},
        {"x/mnt/y", "mnt", false, false, "y"},
        {"//no/match", "zzz", false, false, "no/match"},
        {"x/MNT/y", "mnt", false, true, "y"},
        {"x/MNT/y", "mnt", false, false, "x/MNT/y"},
    };
    for (const Case& c : cases)
    {
        const size_t length = std::strlen(c.prefix);
        const char* result = c.ignoreCase ? SkipPathPrefixIgnoreCase(c.path, c.prefix, length, c.anchored)
                                          : SkipPathPrefix(c.path, c.prefix, length, c.anchored);
        EXPECT_STREQ(result, c.expected) << c.path << " / " << c.prefix;
        // The result is a pointer into the path that was passed in, so it must lie between its
        // start and its terminator.
        EXPECT_GE(result, c.path);
        EXPECT_LE(result, c.path + std::strlen(c.path));
    }
}

TEST(PathUtilities, SkipPathPrefixNeverPassesTheEndOfAShortPath)
{
    // Both texts end inside the length, so the byte comparison calls them equal.
    const char path[] = "ab";
    // Adding the length of 10 to the match would point 8 characters past the terminator, so the
    // result has to stop at index 2.
    EXPECT_EQ(SkipPathPrefix(path, "ab", 10, true), path + 2);
    EXPECT_EQ(SkipPathPrefixIgnoreCase(path, "AB", 10, false), path + 2);
}

// Separators at the start, at the end or in a row give no empty components, so "///" yields an
// empty array. The pieces carry the string label.
TEST(PathUtilities, SplitPathSkipsEmptyRuns)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> components;
    };
    const Case cases[] = {{"/a//b/", {"a", "b"}}, {"", {}}, {"/", {}}, {"///", {}}, {"abc", {"abc"}}, {"x/y/z", {"x", "y", "z"}}};
    for (const Case& c : cases)
    {
        const dynamic_array<String> parts = SplitPath(c.text, std::strlen(c.text), '/');
        std::vector<std::string> texts;
        for (const String& part : parts)
        {
            texts.push_back(Text(part));
            EXPECT_EQ(part.GetLabel(), kMemString);
        }
        EXPECT_EQ(texts, c.components) << c.text;
    }
    const dynamic_array<String> byColon = SplitPath("a:b/c", 5, ':');
    // Ends the test if the size is wrong, because the next line indexes the second element.
    ASSERT_EQ(byColon.size(), 2u);
    EXPECT_EQ(Text(byColon[1]), "b/c");
}

// The name must fill a component from slash to slash: neither "Editors" nor "MyEditor" matches
// "editor".
TEST(PathUtilities, PathContainsComponentIgnoreCaseMatchesWholeComponents)
{
    EXPECT_TRUE(PathContainsComponentIgnoreCase(String("Assets/Editor/x.cs"), String("editor")));
    EXPECT_TRUE(PathContainsComponentIgnoreCase(String("/a/EDITOR/"), String("Editor")));
    EXPECT_FALSE(PathContainsComponentIgnoreCase(String("Assets/Editors/x.cs"), String("editor")));
    EXPECT_FALSE(PathContainsComponentIgnoreCase(String("Assets/MyEditor"), String("editor")));
    // Only ASCII letters fold: a byte above 0x7F must match exactly.
    EXPECT_FALSE(PathContainsComponentIgnoreCase(String("a/\xC3\x89t\xC3\xA9"), String("\xC3\xA9t\xC3\xA9")));
}

// The old base counts by its length alone and is not compared: "xxxxx/a" loses 5 characters just
// as "/data/a" would. A path shorter than the old base leaves nothing, which gives the new base
// itself. Callers must know beforehand that the path lies under the old base. Backslashes in the
// remainder become slashes.
TEST(PathUtilities, RebasePathCases)
{
    struct Case
    {
        const char* path;
        const char* oldBase;
        const char* newBase;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/a/b", "/data", "/mnt", "/mnt/a/b"}, {"/da", "/data", "/mnt", "/mnt"},       {"C:\\data\\a", "C:\\data", "/mnt/", "/mnt/a"},
        {"xxxxx/a", "/data", "/mnt", "/mnt/a"},     {"/data/a", "", "/mnt", "/mnt/data/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(RebasePath(String(c.path), String(c.oldBase), String(c.newBase))), c.expected) << c.path;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
