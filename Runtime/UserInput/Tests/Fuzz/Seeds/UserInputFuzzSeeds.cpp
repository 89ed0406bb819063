// Writes the seed corpus of InputStateFuzz: the snapshots of a new manager (the eighteen
// default axes), of one with keys, joysticks and pointer state set, and of one without axes.
// Usage: morix_userinput_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
bool WriteSnapshot(const String& root, const char* name, InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input.WriteState(bytes);
    return fuzz::SaveSeed(root, "InputStateFuzz", name, bytes.data(), bytes.size());
}

bool WriteSeeds(const String& root)
{
    InputManager* input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(),
                                                                   0, kMemBaseObject, CreationMode::kRegister));
    bool ok = WriteSnapshot(root, "defaults", *input);
    input->SetKeyState(kKeySpace, true);
    input->SetKeyState(kKeyMouse0, true);
    input->SetKeyState(669, true);
    input->SetJoystickAxis(3, 7, -1.0f);
    input->SetMouseDelta({4, -2});
    input->SetMousePosition({320, 240});
    ok = WriteSnapshot(root, "pressed", *input) && ok;
    input->GetAxes().clear();
    ok = WriteSnapshot(root, "noaxes", *input) && ok;
    Object::Delete(input);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeUserInputLayer, &morix::CleanupUserInputLayer, &morix::WriteSeeds);
}
