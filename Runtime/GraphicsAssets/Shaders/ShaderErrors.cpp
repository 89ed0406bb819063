/*
 * Keeps shader messages sorted and free of duplicates while they are being added, then writes them
 * to the log in that order. One comparison over five keys decides both where a record goes and
 * whether it is already there, so the list needs no separate sort. Removal keeps the remaining
 * order, and logging changes nothing in the list.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderErrors.h"

#include <cstdio>
#include <cstring>

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
int CompareShaderErrorTexts(const String& a, const String& b)
{
    // Only the shared length is compared first, and the lengths break a tie: "ab" against "abc"
    // matches for two bytes, then gives -1 because it is shorter.
    const size_t common = a.length() < b.length() ? a.length() : b.length();
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    if (order != 0)
        return order;
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

// Negative when a sorts before b, 0 when they are the same record.
int CompareShaderErrors(const ShaderError& a, const ShaderError& b)
{
    // The flag is 0 for errors and 1 for warnings, so the smaller value puts errors first.
    if (a.warning != b.warning)
        return a.warning < b.warning ? -1 : 1;
    if (const int files = CompareShaderErrorTexts(a.file, b.file); files != 0)
        return files;
    if (a.line != b.line)
        return a.line < b.line ? -1 : 1;
    if (a.platform != b.platform)
        return a.platform < b.platform ? -1 : 1;
    return CompareShaderErrorTexts(a.message, b.message);
}
} // namespace

void ShaderErrors::AddError(const char* message, int32_t line, bool warning)
{
    // Details and file stay empty and the platform stays -1, so two calls with the same text, line
    // and flag produce equal records.
    ShaderError error;
    error.message = message != nullptr ? message : "";
    error.line = line;
    error.warning = warning ? 1 : 0;
    AddError(error);
}

void ShaderErrors::AddError(const ShaderError& error)
{
    size_t position = 0;
    while (position < m_Errors.size())
    {
        const int order = CompareShaderErrors(m_Errors[position], error);
        // Details and the removal flag take no part in the comparison, so the record already
        // stored keeps its own.
        if (order == 0)
            return;
        if (order > 0)
            break;
        ++position;
    }
    m_Errors.insert(m_Errors.begin() + position, error);
}

bool ShaderErrors::HasErrors() const
{
    for (const ShaderError& error : m_Errors)
        if (error.warning == 0)
            return true;
    return false;
}

void ShaderErrors::RemoveFlagged()
{
    // Compacts in place: with A, B, C and B flagged, C moves to slot 1 and the list shrinks to
    // two, still sorted.
    size_t kept = 0;
    for (size_t index = 0; index < m_Errors.size(); ++index)
    {
        if (m_Errors[index].removal != 0)
            continue;
        if (kept != index)
            m_Errors[kept] = m_Errors[index];
        ++kept;
    }
    m_Errors.resize(kept);
}

void ShaderErrors::LogErrors(const char* shaderName, const char* fallbackFile, int32_t instanceID) const
{
    constexpr size_t kTextBytes = 10240;
    char text[kTextBytes];
    for (const ShaderError& error : m_Errors)
    {
        std::snprintf(text, kTextBytes, "Shader %s in '%s': %s", error.warning != 0 ? "warning" : "error", shaderName != nullptr ? shaderName : "",
                      error.message.c_str());
        String message(text, kMemTempAlloc);
        const char* file = fallbackFile != nullptr ? fallbackFile : "";
        // Without a positive line no location text is added, but the record's own file still
        // replaces the fallback.
        if (error.line > 0)
        {
            if (!error.file.empty())
            {
                std::snprintf(text, kTextBytes, " at %s(%i)", error.file.c_str(), error.line);
                file = error.file.c_str();
            }
            else
                std::snprintf(text, kTextBytes, " at line %i", error.line);
            message.AppendCString(text);
        }
        else if (!error.file.empty())
            file = error.file.c_str();
        // Details are appended directly to the message, so the size of the text buffer does not
        // cut them short.
        if (!error.details.empty())
        {
            message.AppendCString("\n\n");
            message.Append(error.details);
        }
        const LogMode mode = static_cast<LogMode>(error.warning != 0 ? 0x40084 : 0x40044);
        PostLogMessage(message.c_str(), 0, file, error.line, mode, instanceID, instanceID);
    }
}
} // namespace morix
