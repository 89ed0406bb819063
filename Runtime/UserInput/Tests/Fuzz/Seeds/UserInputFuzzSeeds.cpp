// Writes the seed corpus of InputStateFuzz: the snapshots of a new manager (the eighteen
// default axes), of one with keys, joysticks and pointer state set, and of one without axes.
// Usage: morix_userinput_fuzz_seeds <corpus root>.

#include <cstdio>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/UserInputLayer.h"

namespace morix
{
namespace
{
bool WriteSnapshot(const String& folder, const char* name, InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input.WriteState(bytes);
    String path = folder;
    path.AppendCString("/");
    path.AppendCString(name);
    if (WriteBytesToFile(bytes.data(), bytes.size(), path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

bool WriteSeeds(const String& root)
{
    String folder = root;
    folder.AppendCString("/InputStateFuzz");
    if (!DirectoryExists(folder) && !CreateDirectoryRecursive(folder))
        return false;
    InputManager* input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(),
                                                                   0, kMemBaseObject, CreationMode::kRegister));
    bool ok = WriteSnapshot(folder, "defaults", *input);
    input->SetKeyState(kKeySpace, true);
    input->SetKeyState(kKeyMouse0, true);
    input->SetKeyState(669, true);
    input->SetJoystickAxis(3, 7, -1.0f);
    input->SetMouseDelta({4, -2});
    input->SetMousePosition({320, 240});
    ok = WriteSnapshot(folder, "pressed", *input) && ok;
    input->GetAxes().clear();
    ok = WriteSnapshot(folder, "noaxes", *input) && ok;
    Object::Delete(input);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    using namespace morix;
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    fuzz::StartEngine(argc, argv, false, &InitializeUserInputLayer);
    const bool ok = WriteSeeds(String(argv[1]));
    CleanupUserInputLayer();
    return ok ? 0 : 1;
}
