/*
 * Works on shader source as plain characters: it searches for fixed strings and builds a new
 * String with a line added or cut, without parsing GLSL. SplitProgramStages comes first and yields
 * the five stage texts that the other routines take. Byte positions link the rest:
 * FindInstancingGuard and FindFirstCodePosition measure one, and the insert functions hand it to
 * Spliced. A position holds only for the exact text it was measured in, so an insertion in front
 * of it makes it stale. A marker that is not found gives -1, false, zero or the unchanged text,
 * with no error report.
 */
#include "Runtime/GfxBackends/opengles/Programs/GLSLSourcePatch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"

namespace morix
{
// The order is a contract: bit i of FindVertexAttributeNames means entry i, and
// BindAttributeLocations hands out locations in this order, so moving entries changes the
// locations. Several spellings may share one channel.
const VertexAttributeName kVertexAttributeNames[kVertexAttributeNameCount] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0}, {"_glesNormal", 1},
    {"in_NORMAL0", 1},          {"_glesColor", 2},   {"in_COLOR0", 2},            {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3},
    {"_glesMultiTexCoord1", 4}, {"in_TEXCOORD1", 4}, {"_glesMultiTexCoord2", 5},  {"in_TEXCOORD2", 5},        {"_glesMultiTexCoord3", 6},
    {"in_TEXCOORD3", 6},        {"_glesTANGENT", 7}, {"in_TANGENT0", 7},
};

namespace
{
// Indexed by GLSLStage, so the order must follow that enum.
constexpr const char* kStageNames[kGLSLStageCount] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
constexpr std::string_view kClipDistanceName = "HLSLcc_ClipDistances_";

std::string_view ViewOf(const String& text) { return std::string_view(text.c_str(), text.length()); }

bool IsProgramBlank(char c) { return c == ' ' || c == '\n' || c == '\t'; }

// position may equal the length, which appends; a larger one would wrap the length of the tail.
String Spliced(const String& text, size_t position, std::string_view insertion)
{
    String out(text.GetLabel());
    out.Reserve(text.length() + insertion.size());
    out.Append(text.c_str(), position);
    out.Append(insertion.data(), insertion.size());
    out.Append(text.c_str() + position, text.length() - position);
    return out;
}

size_t LineEnd(std::string_view text, size_t position)
{
    while (position < text.size() && text[position] != '\n' && text[position] != '\r')
        ++position;
    return position;
}
} // namespace

String TrimProgramText(const String& text)
{
    size_t begin = 0, end = text.length();
    while (begin < end && IsProgramBlank(text[begin]))
        ++begin;
    while (end > begin && IsProgramBlank(text[end - 1]))
        --end;
    return String(text.c_str() + begin, end - begin, text.GetLabel());
}

void SplitProgramStages(const String& source, GLSLStageTexts& out)
{
    String remaining = source;
    for (int stage = 0; stage < kGLSLStageCount; ++stage)
    {
        String rest(source.GetLabel());
        // Each pass searches only what the earlier stages left over, so after the fifth pass
        // remaining holds the text that belongs to no stage.
        out.texts[stage] = ExtractIfdefSections(String(kStageNames[stage]), remaining, &rest);
        remaining.swap(rest);
    }
    for (String& text : out.texts)
    {
        // A stage that is absent must not receive the shared text, or it would no longer be empty,
        // and emptiness is how CreateGLSLProgram recognises a stage it need not compile.
        if (text.length() > 2)
        {
            String joined(remaining);
            joined.Append(text);
            text.swap(joined);
        }
        text = TrimProgramText(text);
    }
}

int64_t FindInstancingGuard(const String& text)
{
    // The guard line is 43 characters long, so a shorter text cannot hold it.
    if (text.length() <= 42)
        return -1;
    const size_t position = ViewOf(text).find(kInstancingGuardLine);
    return position == std::string_view::npos ? -1 : int64_t(position);
}

String InsertInstancingDefine(const String& text, int64_t guardPosition, int arraySize)
{
    // A position of -1 from FindInstancingGuard ends here, so an unguarded text passes through
    // unchanged. Defining the macro ahead of its #ifndef makes the preprocessor skip the guarded
    // default.
    if (guardPosition < 0 || size_t(guardPosition) > text.length())
        return text;
    char line[96];
    const int length = std::snprintf(line, sizeof(line), "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE %d\n", arraySize);
    return Spliced(text, size_t(guardPosition), std::string_view(line, size_t(length)));
}

uint32_t ParseClipDistanceMask(std::string_view text)
{
    uint32_t mask = 0;
    if (text.size() <= 20)
        return 0;
    size_t position = text.find(kClipDistanceName);
    while (position != std::string_view::npos)
    {
        const size_t after = position + kClipDistanceName.size();
        // Modulo 2^31 at every step: the same low 31 bits as the whole number, without overflow.
        uint32_t value = 0;
        for (size_t i = after; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = uint32_t((uint64_t(value) * 10u + uint64_t(text[i] - '0')) & 0x7FFFFFFFu);
        // Names ending in 3 and 4 give 3 | 4 = 7, and a name without digits adds 0. The number
        // 2147483649 is 2^31 + 1, so only its low bit is left and it adds 1.
        mask |= value;
        if (text.size() - after < kClipDistanceName.size())
            break;
        position = text.find(kClipDistanceName, after);
    }
    return mask;
}

// In "#version 100\nvoid main()" the directive ends at 12, the newline is skipped as blank and the
// result is 13. Text with no code, or with a comment that never closes, gives its full size, so an
// insertion lands at the end.
size_t FindFirstCodePosition(std::string_view text)
{
    size_t position = 0;
    const size_t size = text.size();
    for (;;)
    {
        while (position < size && std::isspace(static_cast<unsigned char>(text[position])))
            ++position;
        if (position >= size)
            return size;
        const std::string_view rest = text.substr(position);
        if (rest.starts_with("//"))
        {
            position = LineEnd(text, position);
            continue;
        }
        if (rest[0] == '#')
        {
            const size_t lineEnd = LineEnd(text, position);
            // A block comment opened on a directive line may run over several lines, so scanning
            // resumes after its end and not at the line's end.
            const size_t comment = text.substr(0, lineEnd).find("/*", position);
            if (comment == std::string_view::npos)
            {
                position = lineEnd;
                continue;
            }
            const size_t close = text.find("*/", comment + 2);
            if (close == std::string_view::npos)
                return size;
            position = close + 2;
            continue;
        }
        if (rest.starts_with("/*"))
        {
            const size_t close = text.find("*/", position + 2);
            if (close == std::string_view::npos)
                return size;
            position = close + 2;
            continue;
        }
        return position;
    }
}

String InsertAdrenoDefine(const String& text) { return Spliced(text, FindFirstCodePosition(ViewOf(text)), "#define MORIX_ADRENO_ES3 1\n"); }

bool HasVersionLine(std::string_view text) { return text.size() > 7 && text.find("#version") != std::string_view::npos; }

String AddESVersionLine(const String& text)
{
    if (HasVersionLine(ViewOf(text)))
        return text;
    // GLSL lets only blanks and comments precede #version, hence position 0.
    return Spliced(text, 0, "#version 100\n");
}

bool HasDefaultPrecision(std::string_view text)
{
    return text.find("precision highp float") != std::string_view::npos || text.find("precision mediump float") != std::string_view::npos;
}

String InsertDefaultPrecision(const String& text, bool highp)
{
    return Spliced(text, FindFirstCodePosition(ViewOf(text)), highp ? "precision highp float;\n" : "precision mediump float;\n");
}

bool UsesVertexTextures(std::string_view text)
{
    return (text.size() > 8 && text.find("texture2D") != std::string_view::npos) ||
           (text.size() > 4 && text.find("tex2D") != std::string_view::npos);
}

String RemoveExternalImageExtension(const String& text)
{
    const std::string_view view = ViewOf(text);
    if (view.size() <= 24)
        return text;
    const size_t extensionName = view.find("GL_OES_EGL_image_external");
    if (extensionName == std::string_view::npos)
        return text;
    // The search runs backwards from the extension name to its own directive. The cap is the last
    // place where the 10 characters of "#extension" fit, and the size check above keeps the
    // subtraction from wrapping.
    const size_t limit = std::min(extensionName, view.size() - 10);
    const size_t directive = view.rfind("#extension", limit);
    if (directive == std::string_view::npos)
        return text;
    // The newline stays, so the lines below keep their numbers in the driver's messages.
    size_t end = view.find('\n', directive);
    if (end == std::string_view::npos)
        end = view.size();
    String out(text.GetLabel());
    out.Append(text.c_str(), directive);
    out.Append(text.c_str() + end, view.size() - end);
    return out;
}

uint32_t FindVertexAttributeNames(std::string_view text)
{
    uint32_t found = 0;
    for (int i = 0; i < kVertexAttributeNameCount; ++i)
        if (text.find(kVertexAttributeNames[i].name) != std::string_view::npos)
            found |= 1u << i;
    return found;
}
} // namespace morix
