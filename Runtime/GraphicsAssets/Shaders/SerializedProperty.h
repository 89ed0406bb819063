#pragma once
// The material properties a stored shader declares ("m_PropInfo"): name, display text, the
// attribute words their flags do not stand for, kind, flags, four default numbers and, for
// textures, the default texture's name and the dimension accepted. Plain values, read and
// written by the shader's transfer; the runtime takes its property defaults from them.
//
// A property with empty texts, no attributes and default numbers takes 44 bytes in the binary
// form.
//
// Threads: as the shader's parsed form that holds them.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
// m_Type; other values are kept and yield no runtime default.
enum SerializedPropertyType : int32_t
{
    kSerializedPropertyColor = 0,
    kSerializedPropertyVector = 1,
    kSerializedPropertyFloat = 2,
    kSerializedPropertyRange = 3,
    kSerializedPropertyTexture = 4,
};

// m_Flags, each named by the attribute word it stands for; other bits are carried as stored.
enum SerializedPropertyFlag : uint32_t
{
    kSerializedPropertyHideInInspector = 0x01,
    kSerializedPropertyPerRendererData = 0x02,
    kSerializedPropertyNoScaleOffset = 0x04,
    kSerializedPropertyNormal = 0x08,
    kSerializedPropertyHDR = 0x10,
    // "Gamma", also written "sRGB": the default of a vector, float or range is a gamma-space value.
    kSerializedPropertyGamma = 0x20,
};

// m_TexDim: 0 none, 1 any, 2 2D, 3 3D, 4 cube map, 5 2D array, 6 cube map array.
enum SerializedTextureDimension : int32_t
{
    kSerializedTextureDimensionNone = 0,
    kSerializedTextureDimensionAny = 1,
    kSerializedTextureDimension2D = 2,
    kSerializedTextureDimension3D = 3,
    kSerializedTextureDimensionCube = 4,
    kSerializedTextureDimension2DArray = 5,
    kSerializedTextureDimensionCubeArray = 6,
};

struct SerializedTextureProperty
{
    static const char* GetTypeString() { return "SerializedTextureProperty"; }
    static constexpr size_t kMinimumStoredBytes = 8;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    String m_DefaultName{kMemShader};
    int32_t m_TexDim = kSerializedTextureDimensionAny;
};

struct SerializedProperty
{
    static const char* GetTypeString() { return "SerializedProperty"; }
    static constexpr size_t kMinimumStoredBytes = 4 + 4 + 4 + 4 + 4 + 4 * 4 + SerializedTextureProperty::kMinimumStoredBytes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Fills the record: copies of the texts, the kind, zero defaults, an "any" default texture
    // with no name, and the attribute words: each of the six flag words (whole word, letter case
    // of A to Z ignored; "Gamma" also written "sRGB") sets its bit, every other word is kept in
    // its order.
    void Init(const char* name, const char* description, int32_t type, const dynamic_array<String>& attributes);

    String m_Name{kMemShader};
    String m_Description{kMemShader};
    dynamic_array<String> m_Attributes{kMemShader};
    int32_t m_Type = kSerializedPropertyColor;
    uint32_t m_Flags = 0;
    float m_DefValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    SerializedTextureProperty m_DefTexture;
};

// Builders that append a finished property of one kind with its defaults.
void AddColorProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, const float color[4]);
void AddVectorProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                       const dynamic_array<String>& attributes, const float vector[4]);
void AddFloatProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, float value);
// The default value first, then the range's two ends as given.
void AddRangeProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, float value, float second, float third);
void AddTextureProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                        const dynamic_array<String>& attributes, const SerializedTextureProperty& defaultTexture);

struct SerializedProperties
{
    static const char* GetTypeString() { return "SerializedProperties"; }
    static constexpr size_t kMinimumStoredBytes = 4;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    dynamic_array<SerializedProperty> m_Props{kMemShader};
};
} // namespace morix
