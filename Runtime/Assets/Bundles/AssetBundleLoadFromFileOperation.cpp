/*
 * Loads a bundle synchronously from a file that can be opened in place at the chosen offset.
 */
#include "Runtime/Assets/Bundles/AssetBundleLoadFromFileOperation.h"

#include "Runtime/Foundation/Strings/PathUtilities.h"

namespace morix
{
AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemoryLabel label)
    : AssetBundleLoadOperation(label)
    , m_Path(kMemString)
    , m_Offset(0)
{
}

void AssetBundleLoadFromFileOperation::SetPath(const String& path)
{
    m_Path.Assign(path);
    SetBundleName(LastPathComponent(m_Path));
}

void AssetBundleLoadFromFileOperation::LoadSync()
{
    if (GetResultCode() != kAssetBundleLoadCancelled && OpenArchiveAtPath(m_Path, m_Offset) == kAssetBundleOpenNeedsConversion)
        SetResult(kAssetBundleLoadDecompressionFailure);
    // Runs for a cancelled or failed load too, since LoadSync must give back the load's own
    // reference.
    FinishAndRelease();
}
} // namespace morix
