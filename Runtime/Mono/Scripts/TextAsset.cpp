#include "Runtime/Mono/Scripts/TextAsset.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
// The content's node: a hidden string part, shown as the asset's text.
constexpr TransferMetaFlags kContentFlags = static_cast<TransferMetaFlags>(0x4000000u) | kMetaFlagHiddenPart;
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(TextAsset);

TextAsset::TextAsset(MemoryLabel label) : NamedObject(label) {}

TextAsset::~TextAsset() = default;

void TextAsset::AwakeFromLoad(AwakeFromLoadMode) {}

void TextAsset::SetScript(const String& content)
{
    if (&content != &m_Script)
        m_Script = content;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The binary read bounds the stored length by the bytes left: a bad length reads as data
    // that ends there.
    transfer.Transfer(m_Script, "m_Script", kContentFlags);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(TextAsset);

void RegisterClass_TextAsset() { RegisterClass<TextAsset>({.className = "TextAsset", .classID = 49, .base = &NamedObject::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(TextAsset);
} // namespace morix
