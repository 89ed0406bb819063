/*
 * Implements a text asset that also keeps its source path and the file name cut from it; SetPath
 * updates both together.
 */
#include "Runtime/Mono/Scripts/CGProgram.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(CGProgram);

CGProgram::CGProgram(MemoryLabel label) : TextAsset(label) {}

CGProgram::~CGProgram() = default;

void CGProgram::SetPath(const String& path)
{
    m_Path = path;
    const char* text = m_Path.c_str();
    size_t start = 0;
    // Counts down without wrapping below zero. For "a/b.cg" it stops at i = 1, so start is 2 and
    // "b.cg" remains.
    for (size_t i = m_Path.length(); i-- > 0;)
        if (text[i] == '/')
        {
            start = i + 1;
            break;
        }
    m_FileName = String(text + start, m_Path.length() - start, kMemString);
}

void RegisterClass_CGProgram() { RegisterClass<CGProgram>({.className = "CGProgram", .classID = 109, .base = &TextAsset::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(CGProgram);
} // namespace morix
