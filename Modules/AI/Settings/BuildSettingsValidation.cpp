/*
 * Corrects a build settings record rule by rule and gathers advice texts on the way.
 * ValidateBuildSettings works on a local copy in a fixed order: the climb limit needs the
 * corrected height, and the automatic cell size needs the corrected radius. CheckVoxels comes last
 * and changes nothing; it only judges the finished values. The message list is optional, and both
 * append helpers test it for null.
 */
#include "Modules/AI/Settings/BuildSettingsValidation.h"

#include <cmath>
#include <limits>

#include "Foundation/Math/AABB.h"
#include "Foundation/Strings/Formatting.h"

namespace morix
{
namespace
{
// Built from the same list as the BuildSettingsMessage enum, so a message's value is its index
// here.
constexpr const char* kMessageFormats[] = {
#define MORIX_BUILD_SETTINGS_MESSAGE(name, format) format,
#include "Modules/AI/Settings/BuildSettingsMessages.inc"
#undef MORIX_BUILD_SETTINGS_MESSAGE
};
static_assert(sizeof(kMessageFormats) / sizeof(kMessageFormats[0]) == kBuildSettingsMessageCount);

constexpr float kPi = 3.1415927f;
// The climb clamp: the height less 2^-23.
constexpr float kClimbBelowHeight = 1.1920929e-7f;

// Truncation to int of a cell count; out of range saturates and NaN gives 0, where a plain cast
// would be undefined.
int32_t TruncateToInt(float value)
{
    if (!(value == value))
        return 0;
    // The limit is 2^31 because a float cannot hold the largest int, 2^31 - 1.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Copies the format text as it stands, so it suits only messages that take no values.
void Append(dynamic_array<String>* messages, BuildSettingsMessage message)
{
    if (messages != nullptr)
        messages->push_back(String(kMessageFormats[message]));
}

// The values must match the format's placeholders in order and type; callers widen floats to
// double, as printf formats expect.
template<class... Values>
void AppendFormatted(dynamic_array<String>* messages, BuildSettingsMessage message, Values... values)
{
    if (messages != nullptr)
        messages->push_back(FormatString(kMessageFormats[message], values...));
}

// Rule 1; true when the automatic-cell radius clamp fired (the voxel checks are then skipped).
bool ValidateRadius(NavMeshBuildSettings& s, dynamic_array<String>* messages)
{
    // Taken before the replacement, which would make the radius look finite to the checks below.
    const bool finite = std::isfinite(s.agentRadius);
    if (!finite)
        s.agentRadius = NavMeshBuildSettings().agentRadius;
    if (s.manualCellSize == 0)
    {
        if (!finite)
        {
            Append(messages, kBuildSettingsMessageRadiusTooSmallForAutomaticCells);
            return false;
        }
        if (s.agentRadius < kMinimumAutomaticCellRadius)
        {
            // Catches zero and negative radii too. A radius of 0.03 becomes 0.05, which later
            // yields cells of 0.1 / 6, about 0.0167.
            s.agentRadius = kMinimumAutomaticCellRadius;
            Append(messages, kBuildSettingsMessageRadiusTooSmallForAutomaticCells);
            return true;
        }
        return false;
    }
    if (!finite || s.agentRadius < 0.0f)
    {
        if (finite)
            s.agentRadius = 0.0f;
        Append(messages, kBuildSettingsMessageRadiusNegative);
    }
    return false;
}

// Height goes first because the climb is compared with the corrected height. A slope above the
// advised maximum draws a message but keeps its value.
void ValidateHeightSlopeClimb(NavMeshBuildSettings& s, dynamic_array<String>* messages)
{
    const NavMeshBuildSettings defaults;
    if (!std::isfinite(s.agentHeight))
    {
        s.agentHeight = defaults.agentHeight;
        Append(messages, kBuildSettingsMessageHeightTooSmall);
    }
    else if (s.agentHeight < kMinimumAgentHeight)
    {
        s.agentHeight = kMinimumAgentHeight;
        Append(messages, kBuildSettingsMessageHeightTooSmall);
    }

    if (!std::isfinite(s.agentSlope))
    {
        s.agentSlope = defaults.agentSlope;
        Append(messages, kBuildSettingsMessageSlopeNegative);
    }
    else if (s.agentSlope < 0.0f)
    {
        s.agentSlope = 0.0f;
        Append(messages, kBuildSettingsMessageSlopeNegative);
    }
    else if (s.agentSlope > kMaximumAdvisedSlope)
        AppendFormatted(messages, kBuildSettingsMessageSlopeTooSteep, static_cast<double>(kMaximumAdvisedSlope));

    // The climb rule's message speaks of its clamp only: a replaced climb goes through it as any.
    if (!std::isfinite(s.agentClimb))
        s.agentClimb = defaults.agentClimb;
    if (!(s.agentClimb < s.agentHeight))
    {
        AppendFormatted(messages, kBuildSettingsMessageClimbNotBelowHeight, static_cast<double>(s.agentHeight));
        s.agentClimb = s.agentHeight - kClimbBelowHeight;
    }
}

void ValidateCellSize(NavMeshBuildSettings& s, dynamic_array<String>* messages)
{
    if (s.manualCellSize == 0)
    {
        // Six cells span the agent's diameter, whatever cell size was given: a radius of 0.5 gives
        // 1 / 6. The advice further down is for manual cells only.
        const float diameter = 2.0f * s.agentRadius;
        s.cellSize = diameter / 6.0f;
        return;
    }
    if (!std::isfinite(s.cellSize))
    {
        s.cellSize = NavMeshBuildSettings().cellSize;
        AppendFormatted(messages, kBuildSettingsMessageCellSizeTooSmall, static_cast<double>(kMinimumCellSize));
    }
    else if (s.cellSize < kMinimumCellSize)
    {
        s.cellSize = kMinimumCellSize;
        AppendFormatted(messages, kBuildSettingsMessageCellSizeTooSmall, static_cast<double>(kMinimumCellSize));
    }
    const float cellsPerRadius = s.cellSize > 0.0f ? s.agentRadius / s.cellSize : 0.0f;
    // A voxel is half a cell high. Height 2 with cells of 0.01 takes about 400 layers, over 250,
    // and the advised cell size is 2 / 250 * 2 = 0.016.
    const float halfCell = s.cellSize * 0.5f;
    const float heightCells = std::floor(s.agentHeight / halfCell);
    if (TruncateToInt(heightCells) > 250)
    {
        const float advised = s.agentHeight / 250.0f * 2.0f;
        AppendFormatted(messages, kBuildSettingsMessageTooManyVoxelsPerHeight, static_cast<double>(advised));
    }
    // Half the radius as cell size gives two cells per radius, an eighth gives eight. With radius
    // 0.5, cells of 0.05 make ten, and the advice is 0.0625. The cell size itself stays as it is.
    if (cellsPerRadius < 1.0f)
    {
        const float advised = s.agentRadius * 0.5f;
        AppendFormatted(messages, kBuildSettingsMessageTooFewVoxelsPerRadius, static_cast<double>(advised));
    }
    else if (cellsPerRadius > 8.0f)
    {
        const float advised = s.agentRadius * 0.125f;
        AppendFormatted(messages, kBuildSettingsMessageTooManyVoxelsPerRadius, static_cast<double>(advised));
    }
}

void ValidateTileSize(NavMeshBuildSettings& s, dynamic_array<String>* messages)
{
    if (s.manualTileSize == 0)
    {
        s.tileSize = kAutomaticTileSize;
        return;
    }
    // 8 becomes 16 and 2000 becomes 1024; both sides share one message that names both limits.
    if (s.tileSize < kMinimumTileSize || s.tileSize > kMaximumTileSize)
    {
        s.tileSize = s.tileSize < kMinimumTileSize ? kMinimumTileSize : kMaximumTileSize;
        AppendFormatted(messages, kBuildSettingsMessageTileSizeOutOfRange, kMinimumTileSize, kMaximumTileSize);
    }
}

void CheckVoxels(const NavMeshBuildSettings& s, const NavMeshBuildSettings& given, const AABB& bounds, dynamic_array<String>* messages)
{
    const float cs = s.cellSize;
    const float ch = cs * 0.5f;
    // Compares the climb with the slope's rise over two cells, both in half-cell layers rounded
    // up. With cells of 0.25, climb 0.5 and slope 60, the climb takes 4 layers and the rise of
    // 0.866 takes 7, so the message fires, naming a slope of 45 degrees and a climb of 6 * 0.125 =
    // 0.75.
    const int32_t climbCells = TruncateToInt(std::ceil(s.agentClimb / ch));
    const float slopeRadians = s.agentSlope / 180.0f * kPi;
    const float slopeRise = std::tan(slopeRadians) * cs * 2.0f;
    const int32_t slopeCells = TruncateToInt(std::ceil(slopeRise / ch));
    if (climbCells < slopeCells)
    {
        const float climbRise = static_cast<float>(climbCells) * ch;
        const float advisedSlope = std::atan(climbRise / (2.0f * cs)) / kPi * 180.0f;
        const float advisedClimb = static_cast<float>(slopeCells - 1) * ch;
        AppendFormatted(messages, kBuildSettingsMessageClimbConflictsWithSlope, static_cast<double>(advisedSlope),
                        static_cast<double>(advisedClimb));
    }
    // The test uses the corrected record, the advice the sizes as given. Height 2 and climb 0.4
    // with cells of 0.01 take about 480 layers, and the advised cell size is 2.4 / 255 * 2, about
    // 0.019.
    const float agentSize = s.agentHeight + s.agentClimb;
    if (TruncateToInt(std::ceil(agentSize / ch)) > 255)
    {
        const float givenSize = given.agentClimb + given.agentHeight;
        const float advised = givenSize / 255.0f * 2.0f;
        AppendFormatted(messages, kBuildSettingsMessageAgentToVoxelRatioTooLarge, static_cast<double>(advised));
    }
    // The extent is half the box, hence the doubling. The advised figure is a scene height: cells
    // of 0.25 give floor(0.125 * 65535) = 8191.
    const float verticalSize = 2.0f * bounds.GetExtent().y;
    if (TruncateToInt(std::ceil(verticalSize / ch)) >= 65535)
    {
        const float advised = std::floor(ch * 65535.0f);
        AppendFormatted(messages, kBuildSettingsMessageSceneTooTall, static_cast<double>(advised));
    }
}
} // namespace

const char* GetBuildSettingsMessageFormat(BuildSettingsMessage message)
{
    // The unsigned cast makes negative values huge, so one comparison rejects both ends.
    return static_cast<uint32_t>(message) < static_cast<uint32_t>(kBuildSettingsMessageCount) ? kMessageFormats[message] : nullptr;
}

void ValidateBuildSettings(NavMeshBuildSettings& validated, dynamic_array<String>* messages, const NavMeshBuildSettings& given,
                           const AABB& bounds)
{
    // Through a local: the validated record may be the given one.
    const NavMeshBuildSettings original = given;
    NavMeshBuildSettings s = given;
    const bool skipVoxelChecks = ValidateRadius(s, messages);
    ValidateHeightSlopeClimb(s, messages);
    ValidateCellSize(s, messages);
    ValidateTileSize(s, messages);
    if (!skipVoxelChecks)
        CheckVoxels(s, original, bounds, messages);
    validated = s;
}
} // namespace morix
