#include "Tools/SampleGame/Scenes/CameraViews/CameraViewsEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace CameraViewsEntryReading
{
// The script's two views: the rects within the screen, the swapped cube one of the scene's.
ListedCameraViews ReadCameraViews(SceneReader& read, const JsonValue& entry, size_t cubeCount)
{
    ListedCameraViews out;
    read.Numbers(read.Member(entry, "mainRect"), "mainRect", out.mainRect, 4);
    const JsonValue& second = read.Member(entry, "second");
    out.second = ReadCamera(read, second);
    read.Numbers(read.Member(second, "rect"), "rect", out.secondRect, 4);
    for (const float* rect : {out.mainRect, out.secondRect})
        if (!(rect[0] >= 0.0f && rect[1] >= 0.0f && rect[2] > 0.0f && rect[3] > 0.0f && rect[0] + rect[2] <= 1.0f &&
              rect[1] + rect[3] <= 1.0f))
            read.Failed("the scene file's \"cameraViews\" has a rect outside the screen");
    // A whole number the file's numbers hold exactly: a negative one sets the high layers.
    out.secondCullingMask = uint32_t(read.Whole(second, "cullingMask", -(1 << 24), 1 << 24));
    const JsonValue& swap = read.Member(entry, "swap");
    out.swapCube = read.Whole(swap, "cube", 0, cubeCount > 0 ? int32_t(cubeCount) - 1 : 0);
    if (cubeCount == 0)
        read.Failed("the scene file's \"cameraViews\" swaps the material of a cube the scene does not have");
    out.swapColor = read.ColorOf(read.Member(swap, "color"), "color", 4);
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    return std::make_shared<const ListedCameraViews>(ReadCameraViews(read, value, scene.cubes.size()));
}
} // namespace CameraViewsEntryReading

const SampleSceneKindReading kCameraViewsReading = {&CameraViewsEntryReading::Read};
} // namespace morix
