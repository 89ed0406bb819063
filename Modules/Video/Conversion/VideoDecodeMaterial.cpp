#include "Modules/Video/Conversion/VideoDecodeMaterial.h"

namespace morix
{
void VideoDecodeCleanup() {}
} // namespace morix
