// The director's binary read over hostile bytes (the component links left out, as a prefab's
// detached component stores them): stored counts must be bounded by the bytes there are, the
// read must end inside them and the reference table must come out sorted.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Director/PlayableDirector.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &InitializeLayers);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes;
    bytes.assign(data, data + size);
    Object* made = ProduceObject(PlayableDirector::GetStaticTypeRecord(), PlayableDirector::GetStaticTypeRecord(), 0, kMemBaseObject,
                                 CreationMode::kRegister);
    auto* director = static_cast<PlayableDirector*>(made);
    Check(test::ReadObjectBytes(bytes, *director, kTransferOptionNoComponentLinks) <= size + 3);
    Check(director->GetSceneBindings().size() * 24 <= size);
    const ExposedReferenceTable& references = director->GetExposedReferences();
    Check(references.size() * 16 <= size);
    for (size_t i = 1; i < references.size(); ++i)
        Check(references[i - 1].id <= references[i].id);
    Object::Delete(director);
    return 0;
}
