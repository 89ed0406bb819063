/*
 * Builds the property declarations of a shader and transfers them to and from their stored form.
 * The builders for each kind all go through one helper, which initialises a record, lays the
 * defaults of that kind over the cleared ones and appends it to the caller's list. Initialising
 * also splits the attribute words: known ones become flag bits, the rest stay as text. Both parts
 * are transferred, so no word is lost, though a flag word's spelling and its place among the
 * others are not kept.
 */
#include "Runtime/GraphicsAssets/Shaders/SerializedProperty.h"

#include "Foundation/Strings/StringUtilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
// Name, description, attribute count, kind and flags take 4 bytes each (20), the four default
// numbers 16 and the default texture 8, which makes 44. A change to the stored fields has to be
// matched here.
static_assert(SerializedProperty::kMinimumStoredBytes == 44);

namespace
{
// One flag bit and the words that set it. otherWord is null when there is a single spelling.
struct PropertyFlagWord
{
    uint32_t flag;
    const char* word;
    const char* otherWord;
};
// In bit order: the first word that matches wins.
constexpr PropertyFlagWord kPropertyFlagWords[] = {
    {kSerializedPropertyHideInInspector, "HideInInspector", nullptr},
    {kSerializedPropertyPerRendererData, "PerRendererData", nullptr},
    {kSerializedPropertyNoScaleOffset, "NoScaleOffset", nullptr},
    {kSerializedPropertyNormal, "Normal", nullptr},
    {kSerializedPropertyHDR, "HDR", nullptr},
    {kSerializedPropertyGamma, "Gamma", "sRGB"},
};

// Returns 0 for a word that is no flag. Every flag in the table is non-zero, so the caller can
// tell the two cases apart.
uint32_t PropertyFlagOfWord(const String& word)
{
    for (const PropertyFlagWord& entry : kPropertyFlagWords)
    {
        if (CompareIgnoreCase(word.c_str(), entry.word) == 0)
            return entry.flag;
        if (entry.otherWord != nullptr && CompareIgnoreCase(word.c_str(), entry.otherWord) == 0)
            return entry.flag;
    }
    return 0;
}

// valueCount may be at most 4, the size of m_DefValue. values may be null when the count is 0, and
// a null defaultTexture keeps the one set by Init.
void AppendPropertyWithDefaults(dynamic_array<SerializedProperty>& props, const char* name, const char* description, int32_t type,
                                const dynamic_array<String>& attributes, const float* values, int valueCount,
                                const SerializedTextureProperty* defaultTexture)
{
    SerializedProperty property;
    // Init comes before the defaults because it zeroes the numbers and resets the texture.
    property.Init(name, description, type, attributes);
    for (int i = 0; i < valueCount; ++i)
        property.m_DefValue[i] = values[i];
    if (defaultTexture != nullptr)
        property.m_DefTexture = *defaultTexture;
    props.push_back(property);
}
} // namespace

// Resets every field, so a used record can be filled again. Null texts become empty ones, and the
// kind is stored unchecked. With the attributes "hdr", "Foo", "sRGB" the flags become 0x10 | 0x20
// = 0x30 and only "Foo" stays in the list.
void SerializedProperty::Init(const char* name, const char* description, int32_t type, const dynamic_array<String>& attributes)
{
    m_Name = name != nullptr ? name : "";
    m_Description = description != nullptr ? description : "";
    m_Type = type;
    m_Flags = 0;
    // The attributes argument must not be this record's own list, which is emptied here before the
    // words are read.
    m_Attributes.clear();
    m_Attributes.reserve(attributes.size());
    m_DefTexture.m_DefaultName.clear();
    m_DefTexture.m_TexDim = kSerializedTextureDimensionAny;
    for (const String& word : attributes)
    {
        const uint32_t flag = PropertyFlagOfWord(word);
        // Flags are combined with OR, so a repeated flag word has no further effect, while a
        // repeated ordinary word is kept each time.
        if (flag != 0)
            m_Flags |= flag;
        else
            m_Attributes.push_back(word);
    }
    for (float& value : m_DefValue)
        value = 0.0f;
}

void AddColorProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, const float color[4])
{
    AppendPropertyWithDefaults(props, name, description, kSerializedPropertyColor, attributes, color, 4, nullptr);
}

void AddVectorProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                       const dynamic_array<String>& attributes, const float vector[4])
{
    AppendPropertyWithDefaults(props, name, description, kSerializedPropertyVector, attributes, vector, 4, nullptr);
}

// Only m_DefValue[0] is set, and the other three stay 0.
void AddFloatProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, float value)
{
    AppendPropertyWithDefaults(props, name, description, kSerializedPropertyFloat, attributes, &value, 1, nullptr);
}

// The numbers go into the first three slots and the last stays 0, so 0.5 with ends 0 and 1 gives
// {0.5, 0, 1, 0}. The ends are not ordered, nor is the value clamped to them.
void AddRangeProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                      const dynamic_array<String>& attributes, float value, float second, float third)
{
    const float values[3] = {value, second, third};
    AppendPropertyWithDefaults(props, name, description, kSerializedPropertyRange, attributes, values, 3, nullptr);
}

// Passes no numbers, so all four defaults stay 0 and only the texture record is taken over.
void AddTextureProperty(dynamic_array<SerializedProperty>& props, const char* name, const char* description,
                        const dynamic_array<String>& attributes, const SerializedTextureProperty& defaultTexture)
{
    AppendPropertyWithDefaults(props, name, description, kSerializedPropertyTexture, attributes, nullptr, 0, &defaultTexture);
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

// The call order is the binary field order and must stay the same for reading and writing.
template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    TransferExactList(transfer, m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // Four separately named fields rather than one array, so each number is transferred under its
    // own name.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TransferExactList(transfer, m_Props, "m_Props");
}

// Transfer is defined in this source file, so each record type needs its instantiation here for
// use from other files.
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedTextureProperty);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedProperty);
MORIX_INSTANTIATE_SHADER_RECORD_TRANSFER(SerializedProperties);
} // namespace morix
