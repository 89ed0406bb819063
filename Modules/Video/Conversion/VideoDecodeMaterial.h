#pragma once
// The decode material's engine-shutdown clean-up, which the video manager registers once when
// it is created. The material does not exist yet, so the clean-up has nothing to free.
//
// Main thread.

namespace morix
{
void VideoDecodeCleanup();
} // namespace morix
