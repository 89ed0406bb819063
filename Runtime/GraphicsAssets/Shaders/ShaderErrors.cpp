#include "Runtime/GraphicsAssets/Shaders/ShaderErrors.h"

#include <cstring>

namespace morix
{
namespace
{
int CompareShaderErrorTexts(const String& a, const String& b)
{
    const size_t common = a.length() < b.length() ? a.length() : b.length();
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    if (order != 0)
        return order;
    return a.length() < b.length() ? -1 : (a.length() > b.length() ? 1 : 0);
}

// Negative when a sorts before b, 0 when they are the same record.
int CompareShaderErrors(const ShaderError& a, const ShaderError& b)
{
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
} // namespace morix
