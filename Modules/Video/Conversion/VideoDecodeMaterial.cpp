#include "Modules/Video/Conversion/VideoDecodeMaterial.h"

namespace morix
{
void VideoDecodeCleanup() {}

bool HasVideoDecodeMaterial() { return false; }
} // namespace morix
