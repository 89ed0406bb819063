/*
 * Writes the files a local HTTP server hands out for a listed scene and attaches to one cube the
 * script that requests them. The table at the end gives the builder three hooks, which share their
 * state through the level. The scripts hook registers the script if a cube shows the "web"
 * texture, and the cube hook does nothing until that script can be found, so scripts have to be
 * added before cubes. The texture hook writes the served files and gives "web" a placeholder
 * texture. Both it and the cube hook dereference the scene's ListedWebRequests entry, which must
 * therefore exist.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Runtime/ImageCodecs/ImageEncoders.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/WebRequests/WebRequestsEntry.h"

namespace morix
{
namespace WebRequestsLevel
{
namespace fs = std::filesystem;

// Decides whether the level gets the script at all: with no cube set to "web" there is nothing to
// show the download on.
bool ShowsTexture(const ListedScene& listed)
{
    return std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.kindTexture == "web"; });
}

void WriteBytes(const fs::path& path, const void* data, size_t size)
{
    // An older file of the same name is replaced, and binary mode keeps line-end bytes as they
    // are.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A file that did not open ends up here too, since the stream's failed state lasts through the
    // write.
    if (!out)
        Fail("cannot write the served file " + path.string());
}

// The PNG: flat blocks, rows top first, written as RGB (the image's rows run from its bottom).
void WriteTexture(const ListedWebTexture& texture, const fs::path& path)
{
    const int32_t size = texture.size;
    const int32_t columns = texture.columns;
    // The row count follows from the list: 16 blocks in 4 columns make 4 rows. The division drops
    // an incomplete last row, and columns must not be zero.
    const int32_t rows = static_cast<int32_t>(texture.blocks.size()) / columns;
    // Three bytes a pixel with no padding between rows, which is the stride of size * 3 given to
    // the image below.
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 3);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
        {
            // With size 256 and 4 by 4 blocks, y = 0 gives 255 * 4 / 256 = 3, the last listed row,
            // and x = 64 gives column 1, so the pixel takes blocks[3 * 4 + 1] = blocks[13]. The
            // division by size has to come before the multiplication by columns, or the row would
            // not be a whole number of blocks.
            const std::array<uint8_t, 3>& block =
                texture.blocks[static_cast<size_t>((size - 1 - y) * rows / size * columns + x * columns / size)];
            std::copy(block.begin(), block.end(), pixels.begin() + (static_cast<size_t>(y) * size + x) * 3);
        }
    ImageBuffer image;
    image.InitView(size, size, size * 3, kTexFormatRGB24, pixels.data());
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    // An encoder that reports success but yields no bytes counts as a failure as well.
    if (!EncodeImageToPNG(image, encoded) || encoded.empty())
        Fail("cannot encode the served PNG " + path.string());
    WriteBytes(path, encoded.data(), encoded.size());
}

// The bundle: one material of the colour, under the bundle's name.
void WriteBundle(const ListedWebRequests& web, const fs::path& path)
{
    Material* material = Make<Material>();
    material->SetName(web.materialName.c_str());
    MorixPropertySheet& saved = material->GetSavedProperties();
    // Cleared before the colour is set; in the other order the colour would be lost with the rest.
    saved.Clear();
    saved.m_Colors[FastPropertyName("_Color").GetId()] = web.materialColor;
    // Kept outside the block so that the writer is gone before the material it refers to is
    // deleted, and the result is still there to check afterwards.
    bool written = false;
    {
        AssetBundleWriter writer("CAB-webmaterial");
        writer.GetBundle().SetAssetBundleName(web.bundleName.c_str());
        writer.AddAsset(("assets/web/" + web.materialName + ".mat").c_str(), *material, {material});
        written = writer.Write(path.string().c_str(), kCompressionLz4, AssetBundleWriter::kDefaultChunkSize, nullptr);
    }
    // Deleted before the result is looked at, so a failed write releases the material too.
    Object::Delete(material);
    if (!written)
        Fail("cannot write the served bundle " + path.string());
}

// The server's root in the data folder, the files the script asks for.
void WriteServedFiles(const ListedWebRequests& web, const BuilderOptions& options)
{
    const fs::path folder = options.dataFolder / web.folder;
    std::error_code error;
    fs::create_directories(folder, error);
    // The error code is checked and not the return value, which is also false when the folder
    // already exists.
    if (error)
        Fail("cannot make the served folder " + folder.string() + ": " + error.message());
    WriteTexture(web.texture, folder / web.texture.file);
    const std::string text = WebRequestsTextOf(web.textBytes, web.textSeed);
    WriteBytes(folder / web.textFile, text.data(), text.size());
    const std::vector<uint8_t> body = WebRequestsBodyOf(web.streamBytes, web.streamSeed);
    WriteBytes(folder / web.streamFile, body.data(), body.size());
    WriteBundle(web, folder / web.bundleFile);
}

// AddRequests finds the script by this same name, so the two strings must stay equal.
void AddScripts(ListedLevel& level)
{
    if (ShowsTexture(level.listed))
        level.AddScript("SampleWebRequests", "web-requests");
}

// The cube shows the white texel until the script gives it the downloaded texture.
void AddTexture(ListedLevel& level)
{
    // The files are written even if no cube shows the texture, because this step does not ask
    // ShowsTexture.
    WriteServedFiles(*level.listed.Find<ListedWebRequests>(), level.options);
    level.cubeTextures["web"] = level.white;
}

// The script on the first cube that shows the download, told what to ask for.
void AddRequests(ListedLevel& level, size_t index, GameObject& cubeObject)
{
    // One behaviour serves the whole level: if cubes 2 and 5 both show "web", cube 2 gets it and
    // cube 5 returns here because the list is no longer empty.
    if (level.listed.cubes[index].kindTexture != "web" || level.ScriptOf("SampleWebRequests") == nullptr ||
        !level.BehavioursOf("SampleWebRequests").empty())
        return;
    // File names get a leading slash in the settings, while the hops, the POST paths and the slow
    // path go in as listed and must bring their own. A line break inside a value would split its
    // setting in two.
    const ListedWebRequests& web = *level.listed.Find<ListedWebRequests>();
    MonoBehaviour* behaviour = level.AddBehaviour(cubeObject, "SampleWebRequests", "web-requests script");
    // One line a setting, "name value".
    const std::string settings = "texture /" + web.texture.file + "\ntext /" + web.textFile + "\nfirstHop " + web.firstHop + "\npost " +
                                 web.postPath + "\npostRedirected " + web.postRedirected + "\npostBody " + web.postBody + "\npostHeader " +
                                 web.postHeader + "\npostValue " + web.postValue + "\nbundle /" + web.bundleFile + "\nbundleName " +
                                 web.bundleName + "\nbundleHash " + web.bundleHash + "\nmaterial " + web.materialName + "\nstream /" +
                                 web.streamFile + "\nbuffer " + std::to_string(web.streamBuffer) + "\nslow " + web.slowPath + "\nclosed " +
                                 web.closedUrl;
    ManagedMethodCall configure = ConfigurationCall("ConfigureWebRequests");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddString(settings.c_str());
    RunConfiguration(configure, "ConfigureWebRequests");
}
} // namespace WebRequestsLevel

const SceneKindWriting kWebRequestsWriting = {
    .scripts = WebRequestsLevel::AddScripts,
    .textures = WebRequestsLevel::AddTexture,
    .cube = WebRequestsLevel::AddRequests,
    .assembly = "MorixEngine.MorixWebRequestModule.dll",
};
} // namespace morix
