// The run-on-load manager's stored form as a data folder's global managers file may hold it,
// damaged or hostile: names, class and method records and four lists of indices into them.
// Running the lists must skip every index outside its array (no scripting manager is loaded,
// so no class is found and nothing is called), and what a read leaves must write and read
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Services/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/Tests/Fuzz/StoredForm.h"

namespace
{
using namespace morix;

RuntimeInitializeOnLoadManager* s_Manager = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeMonoLayer);
    s_Manager = static_cast<RuntimeInitializeOnLoadManager*>(ProduceObject(RuntimeInitializeOnLoadManager::GetStaticTypeRecord(),
                                                                           RuntimeInitializeOnLoadManager::GetStaticTypeRecord(), 0,
                                                                           kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    morix::fuzz::ReadStoredForm(*s_Manager, data, size);
    s_Manager->RunLoadMethods(true);
    s_Manager->RunLoadMethods(false);

    morix::fuzz::CheckStoredFormRoundTrip(*s_Manager);
    return 0;
}
