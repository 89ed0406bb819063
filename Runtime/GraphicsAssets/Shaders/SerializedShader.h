#pragma once
// The parsed form of a shader asset ("m_ParsedForm"): the declared properties, the
// sub-shaders with their passes, the shader's, custom editor's and fallback's names and the
// named dependencies. Read with the shader, turned into the runtime form when the shader is
// woken, then freed.
//
// Threads: belongs to its shader; read on the thread that loads the shader.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedTagMap.h"

namespace morix
{
// A shader the parsed form names ("from" its role, "to" the shader's name).
struct SerializedShaderDependency
{
    static const char* GetTypeString() { return "SerializedShaderDependency"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String from{kMemShader};
    String to{kMemShader};
};

struct SerializedSubShader
{
    static const char* GetTypeString() { return "SerializedSubShader"; }
    static constexpr size_t kMinimumStoredBytes = 4 + SerializedTagMap::kMinimumStoredBytes + 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SerializedPass> m_Passes{kMemShader};
    SerializedTagMap m_Tags;
    int32_t m_LOD = 0;
};

class SerializedShader
{
public:
    static const char* GetTypeString() { return "SerializedShader"; }
    static constexpr size_t kMinimumStoredBytes = 4 + 4 + 3 * 4 + 4 + 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    SerializedProperties m_PropInfo;
    dynamic_array<SerializedSubShader> m_SubShaders{kMemShader};
    String m_Name{kMemShader};
    String m_CustomEditorName{kMemShader};
    String m_FallbackName{kMemShader};
    dynamic_array<SerializedShaderDependency> m_Dependencies{kMemShader};
    bool m_DisableNoSubshadersMessage = false;
};
} // namespace morix
