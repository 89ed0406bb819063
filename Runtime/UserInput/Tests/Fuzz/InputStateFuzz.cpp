// The InputManager's state snapshot as a cluster peer may send it, damaged or hostile. A read
// must leave the manager whole: its key sets and joystick table keep their sizes, so every
// key code and joystick row stays usable, and a snapshot written afterwards reads back to
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace
{
using namespace morix;

InputManager* s_Input = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeUserInputLayer);
    s_Input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(), 0,
                                                       kMemBaseObject, CreationMode::kRegister));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    s_Input->ReadState(data, size);
    for (int key = 0; key < kKeyCodeCount; ++key)
        s_Input->SetKeyState(key, (key & 1) != 0);
    s_Input->UpdateAxes(0.02f);
    (void)s_Input->GetAxis("Horizontal");

    dynamic_array<uint8_t> first(kMemTempAlloc);
    s_Input->WriteState(first);
    s_Input->ReadState(first.data(), first.size());
    dynamic_array<uint8_t> second(kMemTempAlloc);
    s_Input->WriteState(second);
    if (first.size() != second.size() || std::memcmp(first.data(), second.data(), first.size()) != 0)
        std::abort();
    return 0;
}
