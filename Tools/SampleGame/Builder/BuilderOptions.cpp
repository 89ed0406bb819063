/*
 * Turns the command line into a BuilderOptions. ParseOptions takes the data folder first, then
 * looks up each further argument in a table of switches and, failing that, hands it with the
 * argument after it to ReadValuedOption. Checks that involve two options, and defaults that derive
 * from the data folder, wait until the whole line is read, so the order of the options does not
 * matter to them. A bad command line ends the process through Fail, so no caller sees half-read
 * options.
 */
#include "Tools/SampleGame/Builder/BuilderOptions.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "Tools/SampleGame/Builder/BuilderSupport.h"

namespace morix
{
namespace
{
// Printed when the data folder is missing; an unknown option gets a message that names it instead.
constexpr const char kUsage[] =
    "usage: SampleGameBuilder <data folder> [--player <path>] [--template <data folder>] [--graphics-apis 17,21] "
    "[--company <name>] [--product <name>] [--no-splash] [--screen-selector] [--scene <scene json>] [--streamed-textures] "
    "[--linear-color-space] [--physics2d-body] [--physics-bodies] [--physics-joints] [--vehicles] [--disable-audio] "
    "[--physics2d-contacts] [--animator] [--managers-probe] [--without-manager <class>] [--network-prefab <name>] [--no-echo] "
    "[--unit-fader] [--damaged-shader-blob lz4|length] [--smol-stats] "
    "[--realtime-gi-cpu-usage <percent>] [--realtime-gi-scene <patch scene>] [--realtime-gi-light-changes] "
    "[--realtime-gi-surface-changes] [--realtime-gi-debug-view]";

// The options without a value: each sets its member.
struct BuilderSwitch
{
    const char* name;
    bool BuilderOptions::*member;
    // What the member is set to when the switch is given: "--no-splash" turns a default of true
    // off, while the others turn a default of false on.
    bool value;
};

constexpr BuilderSwitch kSwitches[] = {
    {"--no-splash", &BuilderOptions::splash, false},
    {"--screen-selector", &BuilderOptions::screenSelector, true},
    {"--streamed-textures", &BuilderOptions::streamedTextures, true},
    {"--linear-color-space", &BuilderOptions::linearColorSpace, true},
    {"--realtime-gi-bundle", &BuilderOptions::realtimeGIBundle, true},
    {"--realtime-gi-light-changes", &BuilderOptions::realtimeGILightChanges, true},
    {"--realtime-gi-surface-changes", &BuilderOptions::realtimeGISurfaceChanges, true},
    {"--realtime-gi-debug-view", &BuilderOptions::realtimeGIDebugView, true},
    {"--smol-stats", &BuilderOptions::smolStats, true},
    {"--physics2d-body", &BuilderOptions::physics2DBody, true},
    {"--physics-bodies", &BuilderOptions::physicsBodies, true},
    {"--disable-audio", &BuilderOptions::disableAudio, true},
    {"--physics-mesh-ground", &BuilderOptions::physicsMeshGround, true},
    {"--physics-joints", &BuilderOptions::physicsJoints, true},
    {"--vehicles", &BuilderOptions::vehicles, true},
    {"--physics2d-contacts", &BuilderOptions::physics2DContacts, true},
    {"--animator", &BuilderOptions::animator, true},
    {"--managers-probe", &BuilderOptions::managersProbe, true},
    {"--no-echo", &BuilderOptions::noEcho, true},
    {"--unit-fader", &BuilderOptions::unitFader, true},
};

// Splits at the commas and skips empty items: "17,21" gives 17 from positions 0 to 2, then starts
// at 3 and gives 21. The result replaces the default list, even when it is empty.
std::vector<int32_t> GraphicsAPIsOf(const std::string& list)
{
    std::vector<int32_t> apis;
    for (size_t start = 0; start <= list.size();)
    {
        // Without a further comma, find returns npos; the size of the list then serves as the end
        // of the last item, and start moves past it, which ends the loop.
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
            apis.push_back(std::atoi(list.substr(start, comma - start).c_str()));
        start = comma + 1;
    }
    return apis;
}

// An option with a value: true when it is one (the value taken), false when it is none.
bool ReadValuedOption(const std::string& option, const char* value, BuilderOptions& options)
{
    // Paths are made absolute here, against the working directory at parse time. Given twice, a
    // single-valued option keeps the last value, while managers, prefabs and GI scenes add up in
    // the order given.
    if (option == "--player")
        options.player = std::filesystem::absolute(value);
    else if (option == "--template")
        options.templateFolder = std::filesystem::absolute(value);
    else if (option == "--company")
        options.companyName = value;
    else if (option == "--product")
        options.productName = value;
    else if (option == "--graphics-apis")
        options.graphicsAPIs = GraphicsAPIsOf(value);
    else if (option == "--scene")
        options.sceneFile = std::filesystem::absolute(value);
    else if (option == "--realtime-gi-cpu-usage")
        options.realtimeGICPUUsage = std::atoi(value);
    else if (option == "--without-manager")
        options.withoutManagers.push_back(value);
    else if (option == "--network-prefab")
    {
        if (*value == '\0')
            Fail("--network-prefab names a prefab");
        options.networkPrefabs.push_back(value);
    }
    else if (option == "--realtime-gi-scene")
    {
        // Checked before the push, so two scenes pass and a third one fails.
        if (options.realtimeGIScenes.size() == 2)
            Fail("--realtime-gi-scene is given at most twice");
        options.realtimeGIScenes.push_back(std::filesystem::absolute(value));
    }
    else if (option == "--damaged-shader-blob")
    {
        const std::string damage = value;
        if (damage == "lz4")
            options.shaderBlobDamage = BuilderOptions::ShaderBlobDamage::kLz4Block;
        else if (damage == "length")
            options.shaderBlobDamage = BuilderOptions::ShaderBlobDamage::kLength;
        else
            Fail("unknown shader blob damage " + damage);
    }
    else
        return false;
    return true;
}
} // namespace

// "/games/Demo_Data" and "/games/Demo/Data" both give "Demo". A folder named just "_Data" keeps
// its name, since cutting the suffix would leave nothing, and so does "/Data", which has no named
// folder above it.
std::string GameNameOf(const std::filesystem::path& dataFolder)
{
    std::string name = dataFolder.filename().string();
    const std::string suffix = "_Data";
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    if (name == "Data" && !dataFolder.parent_path().filename().empty())
        return dataFolder.parent_path().filename().string();
    return name;
}

BuilderOptions ParseOptions(int argc, char** argv)
{
    BuilderOptions options;
    if (argc < 2)
        Fail(kUsage);
    options.dataFolder = std::filesystem::absolute(argv[1]);
    for (int i = 2; i < argc; ++i)
    {
        const std::string option = argv[i];
        const auto found =
            std::find_if(std::begin(kSwitches), std::end(kSwitches), [&](const BuilderSwitch& s) { return option == s.name; });
        // A switch uses up one argument. A valued option uses two, hence the extra step of i
        // below; it takes the next argument whatever that looks like. As the last argument, with
        // no value after it, it is reported as unknown.
        if (found != std::end(kSwitches))
            options.*(found->member) = found->value;
        else if (i + 1 >= argc || !ReadValuedOption(option, argv[i + 1], options))
            Fail("unknown option " + option);
        else
            ++i;
    }
    // The bundle takes exactly one GI scene, whereas the debug view below accepts one or two.
    if (options.realtimeGIBundle && options.realtimeGIScenes.size() != 1)
        Fail("--realtime-gi-bundle needs one --realtime-gi-scene");
    if (options.realtimeGIDebugView && options.realtimeGIScenes.empty())
        Fail("--realtime-gi-debug-view needs a --realtime-gi-scene");
    // Without a template of its own, the build uses the data folder as the template.
    if (options.templateFolder.empty())
        options.templateFolder = options.dataFolder;
    // Each name falls back separately: with only "--company" given, the product still takes the
    // game's name.
    const std::string gameName = GameNameOf(options.dataFolder);
    if (options.companyName.empty())
        options.companyName = gameName;
    if (options.productName.empty())
        options.productName = gameName;
    return options;
}
} // namespace morix
