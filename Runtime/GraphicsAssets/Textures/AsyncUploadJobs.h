#pragma once
// The two jobs that make a streamed command's read data ready for the upload, started by the
// upload manager once the read has completed:
//   - DoDeCruncherJob decodes crunched texels into their block-compressed format (into the
//     command's decoded data; the command keeps its undecoded data when that fails);
//   - ProcessFallbackImagesJob fills the two fallback images of a padded 2D texture from the
//     read data: the primary image scaled bilinearly in the decode format, the stored-format
//     image with the source in its top-left corner.
//
// Threads: a job worker (or the device thread when the job system has no workers); each job
// touches only its command and the command's block of the ring buffer.

namespace morix
{
struct AsyncUploadCommand;

void DoDeCruncherJob(AsyncUploadCommand& command);
void ProcessFallbackImagesJob(AsyncUploadCommand& command);
// The job system's forms of the two (user data: the command).
void DoDeCruncherJobFunction(void* command);
void ProcessFallbackImagesJobFunction(void* command);
} // namespace morix
