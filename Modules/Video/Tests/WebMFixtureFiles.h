#pragma once
// The WebM fixtures of Fixtures/make_webm_fixtures.sh, made once for the whole test program and
// copied into a suite's own folder: each suite ran the script's eleven ffmpeg encodes before,
// seconds each time. The copies are the same bytes in a folder of the suite's own, beside
// which it writes its decodes and changed copies as before.

#include <filesystem>
#include <string>
#include <system_error>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
inline void CopyWebMFixtures(const std::string& folder)
{
    struct Made
    {
        Made() { CommandOutput("sh '" MORIX_VIDEO_FIXTURES "/make_webm_fixtures.sh' '" + files.Path() + "' 2>&1"); }
        TempFolder files;
    };
    static const Made made;
    std::error_code ignored;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(made.files.Path(), ignored))
        if (entry.is_regular_file(ignored))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(folder) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
}
} // namespace morix::test
