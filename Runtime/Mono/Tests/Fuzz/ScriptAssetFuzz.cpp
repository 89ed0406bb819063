// The stored forms of the text asset and the script asset as a data file may hold them,
// damaged or hostile: the first byte picks the class, the rest is the object's bytes. A read
// takes no more than the bytes it has (but for the padding of an alignment), and what it
// leaves writes and reads back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fuzz/StoredForm.h"
#include "Runtime/Mono/Scripts/TextAsset.h"

namespace
{
using namespace morix;

TextAsset* s_TextAsset = nullptr;
MonoScript* s_Script = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeMonoLayer);
    s_TextAsset = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    s_Script = static_cast<MonoScript*>(
        ProduceObject(MonoScript::GetStaticTypeRecord(), MonoScript::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Object& object = (data[0] & 1) != 0 ? static_cast<Object&>(*s_Script) : static_cast<Object&>(*s_TextAsset);
    // The read may end past the bytes by the padding of its last alignment, never further.
    if (morix::fuzz::ReadStoredForm(object, data + 1, size - 1) > size - 1 + 3)
        std::abort();
    morix::fuzz::CheckStoredFormRoundTrip(object);
    return 0;
}
