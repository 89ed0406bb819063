#pragma once
// The decode material's engine-shutdown clean-up, which the video manager registers once when
// it is created. The material does not exist yet, so the clean-up has nothing to free.
//
// Main thread.

namespace morix
{
void VideoDecodeCleanup();
// Whether the GPU conversion material exists: not before the decode shader's passes are built,
// so planar outputs report their conversion error until then.
bool HasVideoDecodeMaterial();
} // namespace morix
