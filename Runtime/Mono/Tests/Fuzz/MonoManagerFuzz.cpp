// The scripting manager's stored form as a data folder's global managers file may hold it,
// damaged or hostile: its script list and its assembly names and kinds. A read must leave
// the script list sorted and without repeats, and what a read leaves must write and read
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fuzz/StoredForm.h"

namespace
{
using namespace morix;

MonoManager* s_Manager = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeMonoLayer);
    s_Manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    morix::fuzz::ReadStoredForm(*s_Manager, data, size);
    const dynamic_array<InstanceID>& scripts = s_Manager->GetScripts();
    for (size_t i = 1; i < scripts.size(); ++i)
        if (scripts[i - 1] >= scripts[i])
            std::abort();
    (void)s_Manager->GetAssemblyType(static_cast<int32_t>(s_Manager->GetAssemblyTypes().size()) - 1);

    morix::fuzz::CheckStoredFormRoundTrip(*s_Manager);
    return 0;
}
