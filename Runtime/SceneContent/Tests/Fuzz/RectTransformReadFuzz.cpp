// A RectTransform read from hostile bytes (StoredObjectReadFuzz.h) without its hierarchy links
// (a stand-alone read names instance IDs straight, so stored children would be live objects of
// the start-up's). Beyond the shared checks: the load check runs, and the rectangle laid out from
// whatever anchors, size and pivot were read (no parent: the zero rectangle) has corners.

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartStoredObjectFuzz<morix::RectTransform>(argc, argv, &morix::InitializeSceneContentLayer,
                                                             morix::kTransferOptionNoComponentLinks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<RectTransform>(data, size, kTransferOptionNoComponentLinks, [](RectTransform& rect) {
        rect.CheckConsistency();
        (void)rect.GetRect();
        Vector3f corners[4];
        rect.ComputeLocalCorners(corners);
    });
}
