#pragma once
// GLSLSourcePatch: the pure text routines that turn one combined program text into the stage
// texts a GL driver compiles: splitting and trimming the stages, finding the instancing guard
// line, reading the clip-distance mask, and the patches the driver needs (version line,
// default precision, vendor define, a rejected extension line), plus the search of the engine's
// vertex attribute names. Nothing here calls GL, so every routine can be fed any text.
//
// Threads: pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Foundation/Strings/String.h"

namespace morix
{
enum GLSLStage : int
{
    kGLSLStageVertex = 0,
    kGLSLStageFragment = 1,
    kGLSLStageGeometry = 2,
    kGLSLStageHull = 3,
    kGLSLStageDomain = 4,
    kGLSLStageCount = 5,
};

struct GLSLStageTexts
{
    String texts[kGLSLStageCount];
};

inline constexpr const char* kInstancingGuardLine = "#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE";

// Cuts the stages in the order vertex, fragment, geometry, hull, domain; the text left after
// the five blocks goes in front of every stage text longer than 2 characters, then each text
// loses spaces, newlines and tabs at both ends.
void SplitProgramStages(const String& source, GLSLStageTexts& out);
// The text without leading and trailing spaces, newlines and tabs (carriage returns stay).
String TrimProgramText(const String& text);
// The byte position of the first instancing guard line in a text longer than 42 characters,
// else -1.
int64_t FindInstancingGuard(const String& text);
// The text with "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE <size>\n" right before the guard.
String InsertInstancingDefine(const String& text, int64_t guardPosition, int arraySize);
// The OR of the numbers after each "HLSLcc_ClipDistances_" in a vertex text longer than 20
// characters. Numbers read overflow-safely; a bit at 31 or above is dropped.
uint32_t ParseClipDistanceMask(std::string_view vertexText);
// The position after the leading preprocessor lines and comments.
size_t FindFirstCodePosition(std::string_view text);
// "#define MORIX_ADRENO_ES3 1\n" at the first code position.
String InsertAdrenoDefine(const String& text);
// True when "#version" occurs anywhere in a text longer than 7 characters.
bool HasVersionLine(std::string_view text);
// "#version 100\n" in front when the text has no version line.
String AddESVersionLine(const String& text);
// True when the text states a default float precision.
bool HasDefaultPrecision(std::string_view text);
// The default precision line at the first code position.
String InsertDefaultPrecision(const String& text, bool highp);
// True when the vertex text samples textures ("texture2D" or "tex2D").
bool UsesVertexTextures(std::string_view text);
// On NVIDIA drivers without vertex textures: the "#extension" line that names the external
// image extension is cut out (up to, not including, its newline).
String RemoveExternalImageExtension(const String& text);

// The engine's vertex attribute names in binding order, each with its vertex channel.
struct VertexAttributeName
{
    const char* name;
    int channel;
};
inline constexpr int kVertexAttributeNameCount = 18;
extern const VertexAttributeName kVertexAttributeNames[kVertexAttributeNameCount];
// The entries of the table whose name occurs in the text (plain substring search), as a bit
// per table entry.
uint32_t FindVertexAttributeNames(std::string_view text);
} // namespace morix
