// The sample game's web-request scene run end to end (Fixtures/SampleGameRuns.h) against nginx and
// the Python echo server on 127.0.0.1 (web_servers.py) serving a copy of the files the builder
// wrote: the scene played twice on one download cache, the first time drawn on OpenGL with its
// screenshot, the second headless; both runs pass check_web_requests_log.py (bodies, redirects,
// POST headers, the cache, the stream, the failures) and the screenshot shows the downloaded PNG;
// the two runs' request lines agree but for the cache and the timing; and the served text changed
// by one byte after the runs fails the bodies; and the engine broken on purpose (a 307 that drops
// the body, the version header left out, the script handler dropping its last chunk, the cache
// skipped) fails the check that names it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Player/Tests/Fixtures/SampleGameRuns.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/WebRequests/WebRequestsEntry.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace test::sample_game;
namespace fs = std::filesystem;

const std::string kWebFolder = MORIX_SAMPLE_GAME_SOURCE_FOLDER "/Scenes/WebRequests";

// The servers of a run folder, stopped when the test ends.
struct WebServers
{
    explicit WebServers(const fs::path& folder_, const fs::path& served) : folder(folder_)
    {
        const ScreenshotReport started =
            ReportOf("/usr/bin/python3 " + kWebFolder + "/web_servers.py start " + folder.string() + " " + served.string() + " 2>&1");
        if (started.status == 0)
            base = started.text.substr(0, started.text.find('\n'));
        else
            failure = started.text;
    }
    ~WebServers() { ReportOf("/usr/bin/python3 " + kWebFolder + "/web_servers.py stop " + folder.string() + " 2>&1"); }

    fs::path folder;
    std::string base;
    std::string failure;
};

// The scene's request lines, the bundle's (the cache) and the timing left out.
std::string RequestLinesOutsideTheCache(const std::string& log)
{
    std::string kept;
    std::istringstream lines(LinesStartingWith(log, "SampleGame: web request"));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SampleGame: web request bundle:", 0) != 0 && line.rfind("SampleGame: web requests: done in ", 0) != 0)
        {
            // How many pieces the stream came in follows the transfer's timing, not its content.
            const std::string stream = "SampleGame: web request stream: pieces ";
            if (line.rfind(stream, 0) == 0)
                line.replace(0, line.find(';'), stream + "(timing)");
            kept += line + "\n";
        }
    return kept;
}

ScreenshotReport CheckWebLogs(const ListedScene& scene, const fs::path& servers, const std::vector<fs::path>& logs)
{
    std::string command =
        "/usr/bin/python3 " + kWebFolder + "/check_web_requests_log.py " MORIX_SAMPLE_SCENE_FILE " " + scene.name + " " + servers.string();
    for (const fs::path& log : logs)
        command += " " + log.string();
    return ReportOf(command + " 2>&1");
}

TEST_F(SampleGame, TheWebRequestSceneReceivesWhatItsLocalServersServeAndTheSecondRunTakesTheBundleFromTheCache)
{
    if (access("/usr/sbin/nginx", X_OK) != 0)
        GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kWebRequests);
    ASSERT_NE(scene, nullptr) << "no listed scene has web requests";
    const ListedWebRequests& web = *scene->Find<ListedWebRequests>();
    // A copy of the served folder, which the negative control may change.
    const fs::path served = root / "served";
    fs::copy(fs::path(kGameData) / web.folder, served, fs::copy_options::recursive);
    const WebServers servers(root / "servers", served);
    ASSERT_FALSE(servers.base.empty()) << servers.failure;
    const Environment cache = {{"XDG_CACHE_HOME", (root / "cache").string()}};
    fs::create_directories(root / "cache");

    // The first run drawn on OpenGL, its screenshot taken once the requests are done; the second
    // headless. Both on the one cache root.
    const fs::path stem = root / "web.png";
    std::vector<std::string> drawn = WithLog({"-force-glcore", "-force-gfx-without-build", "-screen-width", "320", "-screen-height", "240",
                                              "-quit-after-frames", "150", "-sample-windowed", "-sample-scene", scene->name, "-screenshot",
                                              stem.string(), "-sample-scene-shots", "-sample-web-requests", servers.base});
    const GameRun first = PlayOnOpenGL(kGame, drawn, cache);
    const fs::path firstLog = root / "web-1.log";
    const std::string firstText = ReadFile(log);
    std::ofstream(firstLog, std::ios::binary) << firstText;
    EXPECT_EQ(first.exitCode, 0) << first.output << firstText;
    const GameRun second = Play(
        kGame, WithLog({"-nographics", "-quit-after-frames", "150", "-sample-scene", scene->name, "-sample-web-requests", servers.base}),
        cache);
    const fs::path secondLog = root / "web-2.log";
    const std::string secondText = ReadFile(log);
    std::ofstream(secondLog, std::ios::binary) << secondText;
    EXPECT_EQ(second.exitCode, 0) << second.output << secondText;

    const ScreenshotReport checked = CheckWebLogs(*scene, servers.folder, {firstLog, secondLog});
    EXPECT_EQ(checked.status, 0) << checked.text;
    for (const char* line : {"run 1: cache: the first run downloaded the bundle (nginx logged it) and loaded ",
                             "run 2: cache: the later run took the bundle from the download cache without a connection",
                             "run 2: streaming: ", "run 2: failures: ", "passed\n"})
        EXPECT_NE(checked.text.find("check_web_requests_log: " + scene->name + ": " + line), std::string::npos) << checked.text;
    // The runs agree but for the cache's lines and the timing.
    EXPECT_FALSE(RequestLinesOutsideTheCache(firstText).empty()) << firstText;
    EXPECT_EQ(RequestLinesOutsideTheCache(firstText), RequestLinesOutsideTheCache(secondText));

    // The log check of the first run hands the screenshot checker the served PNG, which the cube shows.
    const fs::path arguments = root / "web.arguments";
    const ScreenshotReport logs =
        ReportOf("MORIX_WEB_REQUESTS_SERVERS=" + servers.folder.string() +
                 " /usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                 firstLog.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
    EXPECT_NE(logs.status, 0) << "the servers' logs hold the second run too: the first run's check alone must refuse them\n" << logs.text;
    fs::remove(arguments);
    const ScreenshotReport both =
        ReportOf("MORIX_WEB_REQUESTS_SERVERS=" + servers.folder.string() + " MORIX_WEB_REQUESTS_EARLIER_LOGS=" + firstLog.string() +
                 " /usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_scene_logs.py " MORIX_SAMPLE_SCENE_FILE " " +
                 secondLog.string() + " --phase before --screenshot-arguments " + arguments.string() + " 2>&1");
    EXPECT_EQ(both.status, 0) << both.text;
    const fs::path shot = root / ("web-" + scene->name + ".png");
    ASSERT_TRUE(fs::exists(shot)) << firstText;
    const std::string shown = (served / web.texture.file).string();
    const ScreenshotReport picture =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + " --web-requests " + scene->name + "=" + shown + " 2>&1");
    EXPECT_EQ(picture.status, 0) << picture.text;
    EXPECT_NE(picture.text.find("web texture probes per block"), std::string::npos) << picture.text;
    // Without the PNG the model puts the white texel on the cube: the picture is refused.
    const ScreenshotReport white =
        ReportOf("/usr/bin/python3 " MORIX_SAMPLE_GAME_SOURCE_FOLDER "/check_screenshot.py " MORIX_SAMPLE_SCENE_FILE " " + shot.string() +
                 " " + scene->name + " " + std::to_string(scene->frames) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(white.status), 1) << white.text;

    // The served text one byte other than what the runs received: the bodies fail.
    {
        std::fstream text(served / web.textFile, std::ios::in | std::ios::out | std::ios::binary);
        text.seekp(10);
        text.put('#');
    }
    const ScreenshotReport changed = CheckWebLogs(*scene, servers.folder, {firstLog, secondLog});
    EXPECT_EQ(WEXITSTATUS(changed.status), 1) << changed.text;
    EXPECT_NE(changed.text.find("check_web_requests_log: " + scene->name + ": FAIL: run 1 (" + firstLog.string() +
                                "): the text's body (SHA-256 "),
              std::string::npos)
        << changed.text;
}

// The engine broken on purpose (MORIX_TEST_ENGINE_FAULTS), each fault in runs of its own through
// fresh servers and a fresh cache: the check names what the fault breaks.
TEST_F(SampleGame, TheWebRequestChecksFailTheEngineBrokenOnPurpose)
{
    if (access("/usr/sbin/nginx", X_OK) != 0)
        GTEST_SKIP() << "nginx is not installed (scripts/install-deps)";
    const std::vector<ListedScene> listed = ListedScenes();
    const ListedScene* scene = ListedSceneWithKind(listed, SampleSceneKind::kWebRequests);
    ASSERT_NE(scene, nullptr) << "no listed scene has web requests";
    const ListedWebRequests& web = *scene->Find<ListedWebRequests>();
    struct Control
    {
        const char* fault;
        int runs;
        std::string failure;
    };
    const std::vector<Control> controls = {
        {"redirect-307-drops-body", 1, "the echo server saw the post307 request with the body's SHA-256 "},
        {"version-header-left-out", 1, "the echo server saw the post request with no X-Morix-Version"},
        {"script-handler-drops-last-chunk", 1, "the stream's body (SHA-256 "},
        {"bundle-cache-skipped", 2, "run 2 ("},
    };
    for (const Control& control : controls)
    {
        SCOPED_TRACE(control.fault);
        const fs::path folder = root / control.fault;
        const WebServers servers(folder / "servers", fs::path(kGameData) / web.folder);
        ASSERT_FALSE(servers.base.empty()) << servers.failure;
        fs::create_directories(folder / "cache");
        const Environment settings = {{"XDG_CACHE_HOME", (folder / "cache").string()}, {"MORIX_TEST_ENGINE_FAULTS", control.fault}};
        std::vector<fs::path> logs;
        for (int run = 0; run < control.runs; ++run)
        {
            const GameRun played = Play(
                kGame,
                WithLog({"-nographics", "-quit-after-frames", "150", "-sample-scene", scene->name, "-sample-web-requests", servers.base}),
                settings);
            const std::string text = ReadFile(log);
            EXPECT_EQ(played.exitCode, 0) << played.output << text;
            EXPECT_NE(text.find(std::string("Planting the test fault ") + control.fault), std::string::npos) << text;
            logs.push_back(folder / ("web-" + std::to_string(run + 1) + ".log"));
            std::ofstream(logs.back(), std::ios::binary) << text;
        }
        const ScreenshotReport checked = CheckWebLogs(*scene, servers.folder, logs);
        EXPECT_EQ(WEXITSTATUS(checked.status), 1) << checked.text;
        EXPECT_NE(checked.text.find("check_web_requests_log: " + scene->name + ": FAIL: "), std::string::npos) << checked.text;
        EXPECT_NE(checked.text.find(control.failure), std::string::npos) << checked.text;
        if (std::string(control.fault) == "bundle-cache-skipped")
            EXPECT_NE(checked.text.find("the later run's bundle request connected"), std::string::npos) << checked.text;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
