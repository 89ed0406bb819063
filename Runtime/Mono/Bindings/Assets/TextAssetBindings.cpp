// The internal calls of "MorixEngine.TextAsset": the asset's content as text (up to its first
// zero byte) or as bytes (all of them), and the native asset a script-made one is bound to. A
// null or dead asset throws "NullReferenceException" without a message. Main thread.

#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Scripts/TextAsset.h"

namespace morix
{
namespace
{
// The content comes from the data files: the text is bounded by the asset's own byte count,
// so a truncated UTF-8 sequence at its end is never read past.
MonoString* TextAsset_get_text(MonoObject* self)
{
    const String& content = NativeThisOrThrow<TextAsset>(self).GetScript();
    const char* bytes = content.c_str();
    const size_t length = strnlen(bytes, content.length());
    return NewManagedStringWithLength(bytes, static_cast<uint32_t>(length));
}

MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const String& content = NativeThisOrThrow<TextAsset>(self).GetScript();
    const CorlibClassTable* corlib = GetCorlibClassTable();
    if (corlib == nullptr || corlib->byteClass == nullptr)
        return nullptr;
    MonoArray* bytes = NewManagedArray(corlib->byteClass, 1, content.length());
    if (bytes != nullptr && !content.empty())
        std::memcpy(ManagedArrayElementAddress(bytes, 0, 1), content.c_str(), content.length());
    return bytes;
}

void TextAsset_Internal_CreateTextAsset(MonoObject* managed)
{
    // Registered under a new run-time instance ID.
    Object* made =
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return;
    made->Reset();
    made->AwakeFromLoad(kAwakeModeDefault);
    BindManagedWrapper(managed, made);
}

// clang-format off
#define MORIX_TEXT_ASSET_CALLS(CALL) \
    CALL("TextAsset", get_text, TextAsset_get_text) \
    CALL("TextAsset", get_bytes, TextAsset_get_bytes) \
    CALL("TextAsset", Internal_CreateTextAsset, TextAsset_Internal_CreateTextAsset)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kTextAsset, MORIX_TEXT_ASSET_CALLS)
} // namespace

void RegisterTextAssetBindings() { RegisterInternalCallTable(kTextAssetNames, kTextAssetFunctions); }
} // namespace morix
