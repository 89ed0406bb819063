#pragma once
// ShaderErrors: the problems found while a shader is read or built, kept as an ordered set so
// that each distinct message is reported once: errors before warnings, then by file (byte-wise,
// a prefix first), line, platform and message. An insert equal in those five keys is dropped.
//
// Threads: a list belongs to the code that fills it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
struct ShaderError
{
    String message{kMemShader};
    String details{kMemShader};
    String file{kMemShader};
    // -1 when not tied to one platform.
    int32_t platform = -1;
    int32_t line = 0;
    uint8_t warning = 0;
    uint8_t removal = 0;
};

class ShaderErrors
{
public:
    // {message, no details, no file, platform -1, line, warning flag}, unless present.
    void AddError(const char* message, int32_t line, bool warning);
    void AddError(const ShaderError& error);

    // True when a record is not a warning.
    bool HasErrors() const;
    // Drops the records whose removal flag is set.
    void RemoveFlagged();
    // Reports every record in set order through the log, as "Shader warning|error in
    // '<shader>': <message>" with " at <file>(<line>)" or " at line <line>" and the details
    // after a blank line, under the record's file (else the given one) and the instance ID.
    void LogErrors(const char* shaderName, const char* fallbackFile, int32_t instanceID) const;
    bool empty() const { return m_Errors.empty(); }
    size_t size() const { return m_Errors.size(); }
    // In set order.
    const ShaderError& operator[](size_t index) const { return m_Errors[index]; }
    void Clear() { m_Errors.clear(); }

private:
    dynamic_array<ShaderError> m_Errors{kMemShader};
};
} // namespace morix
