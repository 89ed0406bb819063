// A TextMesh read from hostile bytes (StoredObjectReadFuzz.h), then its mesh rebuilt as its awake
// does. Beyond the shared checks: without a font that resolves, the rebuilt mesh holds no
// vertices.

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartStoredObjectFuzz<morix::TextMesh>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<TextMesh>(data, size, kTransferOptionNone, [](TextMesh& text) {
        text.CheckConsistency();
        text.RebuildMesh();
        if (text.GetFont() == nullptr)
            fuzz::CheckStoredObject(text.GetMeshIfMade() != nullptr && text.GetMeshIfMade()->GetVertexCount() == 0,
                                    "no vertices without a font");
    });
}
