#pragma once
// A listed scene's web requests ("webRequests"): the files the builder writes for a local HTTP
// server to serve and what the scene's script asks of it.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// The served PNG: a square of flat blocks, "columns" across, rows top first, each one RGB colour
// (bytes); a cube of "texture" "web" shows it once downloaded.
struct ListedWebTexture
{
    std::string file;
    int32_t size = 256;
    int32_t columns = 4;
    std::vector<std::array<uint8_t, 3>> blocks;
};

// What the builder writes into the data folder's "folder" (the server's root) and what the
// script requests: the PNG, a text of pseudo-random lines ("bytes" long, from "seed") through
// the two redirect hops, a POST of "body" with the header "header": "value" (straight to "path",
// then again through the 307 hop "redirected" to it), an asset bundle
// holding one material through the download cache ("name", "hash" as 32 hex digits), a body of
// pseudo-random bytes streamed to a script handler with a pre-allocated buffer of "buffer"
// bytes, a request to a closed port ("closed") and one of the slow copy of the body ("slow"),
// aborted once its first bytes arrived.
struct ListedWebRequests final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kWebRequests;

    std::string folder;
    ListedWebTexture texture;
    std::string textFile;
    int32_t textBytes = 0;
    uint32_t textSeed = 0;
    std::string firstHop;
    std::string secondHop;
    std::string postPath;
    std::string postRedirected;
    std::string postBody;
    std::string postHeader;
    std::string postValue;
    std::string bundleFile;
    std::string bundleName;
    std::string bundleHash;
    std::string materialName;
    ColorRGBA materialColor;
    std::string streamFile;
    int32_t streamBytes = 0;
    uint32_t streamSeed = 0;
    int32_t streamBuffer = 0;
    std::string slowPath;
    std::string closedUrl;
};

// The served files' contents, from their seeds (the builder's and the tests' one generator).
std::string WebRequestsTextOf(int32_t bytes, uint32_t seed);
std::vector<uint8_t> WebRequestsBodyOf(int32_t bytes, uint32_t seed);
} // namespace morix
