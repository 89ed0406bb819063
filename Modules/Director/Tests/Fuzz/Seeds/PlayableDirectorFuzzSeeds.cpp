// Writes the seed corpus of PlayableDirectorReadFuzz: the director's own binary write with
// defaults, and with bindings, references out of order and every field set.
// Usage: morix_playabledirector_fuzz_seeds <corpus root>.

#include <cstdint>
#include <cstdio>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Modules/Director/PlayableDirector.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

void InitializeLayers(int argc, const char* const* argv) { InitializeMonoLayer(argc, argv); }

PlayableDirector* Produce()
{
    return static_cast<PlayableDirector*>(ProduceObject(PlayableDirector::GetStaticTypeRecord(), PlayableDirector::GetStaticTypeRecord(), 0,
                                                        kMemBaseObject, CreationMode::kRegister));
}

// Writes with the same option the fuzz target reads with. A seed that contained the component
// links would not have the layout the target parses.
bool Save(const String& root, const char* name, PlayableDirector& director)
{
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(director, kTransferOptionNoComponentLinks);
    return fuzz::SaveSeed(root, "PlayableDirectorReadFuzz", name, bytes.data(), bytes.size());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
        return 2;
    }
    fuzz::StartEngine(argc, argv, true, &InitializeLayers);
    const String root(argv[1]);
    PlayableDirector* director = Produce();
    bool ok = Save(root, "defaults", *director);
    PlayableDirector* other = Produce();
    // These four values all differ from a new director's defaults, so this seed does not repeat
    // what the first one holds.
    director->SetInitialState(0);
    director->SetWrapMode(DirectorWrapMode::Loop);
    director->SetTimeUpdateMode(GraphTimeUpdateMode::Manual);
    director->SetInitialTime(12.5);
    // One binding has a value and the other has none, so the seed contains both forms.
    director->SetGenericBinding(other, director);
    director->SetGenericBinding(director, nullptr);
    // The ids arrive out of order, one is negative, and 5 gets no object. Sorted by id they are
    // -3, 5, 7, the order the fuzz target checks for after its read.
    for (int32_t id : {7, -3, 5})
        director->SetReferenceValue(id, id == 5 ? nullptr : other);
    // Save stands on the left of the && so that the second seed is written even when the first one
    // failed.
    ok = Save(root, "full", *director) && ok;
    Object::Delete(director);
    Object::Delete(other);
    return ok ? 0 : 1;
}
