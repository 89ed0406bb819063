/*
 * Checks the text helpers that cut a combined GLSL source into its stage sections and take apart
 * the names of struct and array parameters. Most tests run a table of inputs through one helper
 * and compare each output with a value written by hand. Outputs are filled beforehand with a
 * marker, such as "stale" or 99, wherever it matters whether the helper writes them or leaves them
 * alone. Stage extraction is also run as a chain, in which the remainder of one call is the source
 * of the next.
 */
#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Both outputs of one extraction as standard strings, copied with their lengths so that
// comparisons cover the whole text.
struct Extracted
{
    std::string result;
    std::string remainder;
};

Extracted Extract(const char* keyword, const std::string& source)
{
    // The old content must be gone afterwards: the remainder is replaced, not added to.
    String remainder("stale");
    const String result = ExtractIfdefSections(String(keyword), String(source.c_str(), source.size()), &remainder);
    return {std::string(result.c_str(), result.length()), std::string(remainder.c_str(), remainder.length())};
}

struct SectionCase
{
    const char* what;
    const char* keyword;
    std::string source;
    std::string result;
    std::string remainder;
};

TEST(ExtractIfdefSections, CutsSectionsAndKeepsTheRest)
{
    // In the first case the section starts right after the keyword and ends before "#endif",
    // giving "\nv\n". The single character after "#endif" is dropped, so "x\n" and "y" join to
    // "x\ny". Several sections are joined in order with nothing between them, and an inner #if,
    // #ifdef or #ifndef needs its own #endif before the section can end.
    const SectionCase cases[] = {
        {"one section", "VERTEX", "x\n#ifdef VERTEX\nv\n#endif\ny", "\nv\n", "x\ny"},
        {"a longer keyword is another section", "VERTEX", "#ifdef VERTEXCOLOR\nc\n#endif\n", "", "#ifdef VERTEXCOLOR\nc\n#endif\n"},
        {"the keyword must be followed by white space", "VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
        {"nested pairs stay inside", "VERTEX", "#ifdef VERTEX\na\n#ifdef B\nb\n#endif\nc\n#endif\nz",
         "\na\n#ifdef B\nb\n#endif\nc\n", "z"},
        {"#if and #ifndef count, #else does not", "VERTEX", "#ifdef VERTEX\n#if A\n#else\n#endif\n#ifndef C\n#endif\nv\n#endif\nrest",
         "\n#if A\n#else\n#endif\n#ifndef C\n#endif\nv\n", "rest"},
        {"an unterminated section stays", "VERTEX", "x\n#ifdef VERTEX\nv\n", "", "x\n#ifdef VERTEX\nv\n"},
        {"no such section", "FRAGMENT", "x\n#ifdef VERTEX\nv\n#endif\ny", "", "x\n#ifdef VERTEX\nv\n#endif\ny"},
        {"two sections", "VERTEX", "a\n#ifdef VERTEX\n1\n#endif\nb\n#ifdef VERTEX\t2\n#endif\nc", "\n1\n\t2\n", "a\nb\nc"},
        {"the character after #endif is dropped", "VERTEX", "#ifdef VERTEX v #endif;tail", " v ", "tail"},
        {"a closing #endif at the end", "VERTEX", "p\n#ifdef VERTEX\nv\n#endif", "\nv\n", "p\n"},
        {"seven characters after the end leave nothing", "VERTEX", "#ifdef VERTEX\nv\n#endif\n", "\nv\n", ""},
        {"a later unterminated section stays in the remainder", "VERTEX", "#ifdef VERTEX\n1\n#endif\nm\n#ifdef VERTEX\n2\n", "\n1\n",
         "m\n#ifdef VERTEX\n2\n"},
        {"a section right after #endif", "VERTEX", "#ifdef VERTEX 1#endif#ifdef VERTEX 2#endif", " 1 2", ""},
    };
    for (const SectionCase& c : cases)
    {
        const Extracted extracted = Extract(c.keyword, c.source);
        EXPECT_EQ(extracted.result, c.result) << c.what;
        EXPECT_EQ(extracted.remainder, c.remainder) << c.what;
    }
}

TEST(ExtractIfdefSections, ExtractingEveryStageLeavesTheSharedText)
{
    const std::string source = "#version 330\nuniform vec4 shared;\n#ifdef VERTEX\nvoid main() {}\n#endif\n"
                               "#ifdef FRAGMENT\nout vec4 c;\n#endif\nfloat tail;\n";
    String rest;
    const String vertex = ExtractIfdefSections(String("VERTEX"), String(source.c_str(), source.size()), &rest);
    String shared;
    // Works on what the vertex extraction left over, so after both calls only the text shared by
    // the stages remains, with the version line still first.
    const String fragment = ExtractIfdefSections(String("FRAGMENT"), rest, &shared);
    EXPECT_STREQ(vertex.c_str(), "\nvoid main() {}\n");
    EXPECT_STREQ(fragment.c_str(), "\nout vec4 c;\n");
    EXPECT_STREQ(shared.c_str(), "#version 330\nuniform vec4 shared;\nfloat tail;\n");
}

TEST(ExtractIfdefSections, ResultsTakeTheSourceLabelAndNeedNoRemainder)
{
    const String source("#ifdef VERTEX\nv\n#endif\n", kMemShader);
    const String result = ExtractIfdefSections(String("VERTEX"), source, nullptr);
    EXPECT_STREQ(result.c_str(), "\nv\n");
    EXPECT_EQ(result.GetLabel(), kMemShader);
}

// A row with the outputs expected for one name. isStruct tells whether the name has the form of a
// struct member, and stays true for names that are then rejected with an error.
struct StructNameCase
{
    const char* name;
    bool isStruct;
    const char* structName;  // null: names untouched
    int32_t index;
    const char* member;
    const char* error;       // null: none
};

TEST(ParseStructParameterName, SplitsOrRejectsNames)
{
    // "[01]" and "[ 3]" are read as 1 and 3, but "[00]" is refused just like "[x]", although "[0]"
    // is fine. An index of 99999999999 does not fit in 32 bits. Nested arrays are refused before
    // the index is written, which is why 99 survives there while a bad index leaves 0.
    const StructNameCase cases[] = {
        {"Lights[2].color", true, "Lights", 2, "color", nullptr},
        {"Lights[0].color", true, "Lights", 0, "color", nullptr},
        {"Lights[01].color", true, "Lights", 1, "color", nullptr},
        {"Lights[ 3].color", true, "Lights", 3, "color", nullptr},
        {"A[1].b.c", true, "A", 1, "b.c", nullptr},
        {"Lights[x].color", true, nullptr, 0, nullptr, "array index of struct parameter 'Lights[x].color' cannot be recognized"},
        {"Lights[].color", true, nullptr, 0, nullptr, "array index of struct parameter 'Lights[].color' cannot be recognized"},
        {"Lights[00].color", true, nullptr, 0, nullptr, "array index of struct parameter 'Lights[00].color' cannot be recognized"},
        {"A[1].b[2].c", true, nullptr, 99, nullptr, "struct parameter 'A[1].b[2].c' has nested arrays"},
        // No '[' before the "].": nothing outside the name is read.
        {"]..x", true, nullptr, 0, nullptr, "array index of struct parameter ']..x' cannot be recognized"},
        {"A].b[1", true, nullptr, 0, nullptr, "array index of struct parameter 'A].b[1' cannot be recognized"},
        {"L[99999999999].c", true, nullptr, 0, nullptr, "array index of struct parameter 'L[99999999999].c' cannot be recognized"},
        {"A[1]", false, nullptr, 99, nullptr, nullptr},
        {"A.b", false, nullptr, 99, nullptr, nullptr},
    };
    for (const StructNameCase& c : cases)
    {
        // The markers show that a rejected name leaves both strings alone, so a caller must look
        // at the error before using them.
        String structName("untouched");
        String member("untouched");
        String error;
        int32_t index = 99;
        EXPECT_EQ(ParseStructParameterName(c.name, structName, member, index, error), c.isStruct) << c.name;
        EXPECT_STREQ(structName.c_str(), c.structName != nullptr ? c.structName : "untouched") << c.name;
        EXPECT_STREQ(member.c_str(), c.member != nullptr ? c.member : "untouched") << c.name;
        EXPECT_STREQ(error.c_str(), c.error != nullptr ? c.error : "") << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST(IsArrayParameterName, SizeOrZeroIndexEnding)
{
    struct Case
    {
        const char* name;
        int32_t size;
        bool array;
        bool zeroIndex;
    };
    // A name counts as an array if its size is above 1 or if it ends in "[0]" with something
    // before it. So "a" with size 4 is one, while a bare "[0]", "a[1]" and "a[0]b" with sizes of
    // at most 1 are not.
    const Case cases[] = {
        {"a[0]", 1, true, true}, {"[0]", 1, false, false}, {"a", 4, true, false}, {"a", 1, false, false}, {"a[1]", 1, false, false},
        {"a[0]b", 0, false, false},
    };
    for (const Case& c : cases)
    {
        // Starts as the opposite of the expected flag, so a case in which the flag is not written
        // fails.
        bool zeroIndex = !c.zeroIndex;
        EXPECT_EQ(IsArrayParameterName(c.name, std::strlen(c.name), c.size, &zeroIndex), c.array) << c.name;
        EXPECT_EQ(zeroIndex, c.zeroIndex) << c.name;
    }
    // The flag is optional: with null the answer is still given.
    EXPECT_TRUE(IsArrayParameterName("b[0]", 4, 1, nullptr));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
