// Writes the seeds of RectTransformReadFuzz: a new and a laid-out rectangle, without hierarchy
// links, for the binary read (selector 0) and the tolerant read under the class's own tree
// (selector 2).
// Usage: morix_scenecontent_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    RectTransform* rect = fuzz::ProduceStoredObject<RectTransform>();
    rect->Reset();
    bool ok = fuzz::SaveStoredObjectSeeds(root, "RectTransformReadFuzz", "new", *rect, kTransferOptionNoComponentLinks);
    rect->InitAnchoredPosition(Vector2f(12.0f, -4.5f));
    ok = fuzz::SaveStoredObjectSeeds(root, "RectTransformReadFuzz", "moved", *rect, kTransferOptionNoComponentLinks) && ok;
    Object::Delete(rect);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}
