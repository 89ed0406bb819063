// Writes the seeds of GridReadFuzz: a default and a changed grid, for the binary read (selector 0)
// and the tolerant read under the class's own tree (selector 2).
// Usage: morix_grid_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Grid/Grid.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        Grid* grid = static_cast<Grid*>(ProduceObject(&Grid::s_TypeRecord, &Grid::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        grid->Reset();
        if (variant == 1)
        {
            grid->SetCellSize(Vector3f(0.5f, 2.0f, 1.0f));
            grid->SetCellGap(Vector3f(0.25f, 0.0f, 0.125f));
            grid->SetCellSwizzle(kCellSwizzleZXY);
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*grid);
        const std::string name = variant == 1 ? "grid-changed" : "grid-default";
        ok = fuzz::SaveSelectedSeed(root, "GridReadFuzz", name, 0, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "GridReadFuzz", name, 2, bytes) && ok;
        Object::Delete(grid);
    }
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    volatile auto keepModule = &morix::RegisterGridModule;
    (void)keepModule;
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
