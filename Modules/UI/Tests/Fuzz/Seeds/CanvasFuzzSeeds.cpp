// Writes the seeds of CanvasReadFuzz and CanvasGroupReadFuzz: a default and a changed component
// (CanvasRendererReadFuzz: a default one; its stored form is the component's alone),
// for the binary read (selector 0) and the tolerant read under the class's own tree (selector 2).
// Usage: morix_ui_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/UI/Canvas/Canvas.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace
{
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

bool SaveBoth(const String& root, const char* target, const std::string& name, const dynamic_array<uint8_t>& bytes)
{
    const bool binary = fuzz::SaveSelectedSeed(root, target, name, 0, bytes);
    const bool tolerant = fuzz::SaveSelectedSeed(root, target, name, 2, bytes);
    return binary && tolerant;
}

bool WriteSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        Canvas* canvas = Produce<Canvas>();
        CanvasGroup* group = Produce<CanvasGroup>();
        if (variant == 1)
        {
            canvas->SetRenderMode(kRenderModeOverlay);
            canvas->SetSortingOrder(-7);
            canvas->SetPlaneDistance(12.5f);
            canvas->SetAdditionalShaderChannels(9);
            canvas->SetSortingBucketNormalizedSize(0.25f);
            group->SetAlpha(0.5f);
            group->SetIgnoreParentGroups(true);
        }
        const std::string name = variant == 1 ? "changed" : "default";
        ok = SaveBoth(root, "CanvasReadFuzz", name, test::WriteObjectBytes(*canvas)) && ok;
        ok = SaveBoth(root, "CanvasGroupReadFuzz", name, test::WriteObjectBytes(*group)) && ok;
        Object::Delete(canvas);
        Object::Delete(group);
    }
    CanvasRenderer* renderer = Produce<CanvasRenderer>();
    ok = SaveBoth(root, "CanvasRendererReadFuzz", "default", test::WriteObjectBytes(*renderer)) && ok;
    Object::Delete(renderer);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
