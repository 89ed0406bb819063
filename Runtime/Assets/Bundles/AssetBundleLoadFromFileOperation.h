#pragma once
// AssetBundleLoadFromFileOperation: the load of a bundle whose archive lies in a file, at a
// byte offset inside it. The bundle name in messages is the file name (the text after the last
// '/'). The archive is opened in place; one that could only be read after converting it (its
// directory lies inside compressed data, or its blocks are streamed) ends the load with code 9,
// as data the converter cannot decode does.
//
//     AssetBundleLoadFromFileOperation* load = MORIX_NEW(AssetBundleLoadFromFileOperation, kMemTempAlloc, kMemTempAlloc);
//     load->SetPath(path);
//     load->LoadSync();                           // gives back the load's own reference
//     const InstanceID bundleID = load->GetAssetBundleInstanceID();
//     load->Release();                            // the creator's
//
// Threads: LoadSync integrates the bundle, so it belongs to the main thread.

#include <cstdint>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Assets/Bundles/AssetBundleLoadOperation.h"

namespace morix
{
class AssetBundleLoadFromFileOperation : public AssetBundleLoadOperation
{
public:
    explicit AssetBundleLoadFromFileOperation(MemoryLabel label);

    void SetPath(const String& path);
    const String& GetPath() const { return m_Path; }
    void SetOffset(uint64_t offset) { m_Offset = offset; }
    uint64_t GetOffset() const { return m_Offset; }

    // Opens the archive on the calling thread and completes the load at once.
    void LoadSync();

private:
    String m_Path;
    uint64_t m_Offset;
};
} // namespace morix
