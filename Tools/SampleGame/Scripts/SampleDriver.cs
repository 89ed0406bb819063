using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Threading;
using MorixEngine;
using MorixEngine.Rendering;
using MorixEngine.SceneManagement;

// The sample game's native plug-in, in the data folder's "Plugins".
static class SampleGameNative
{
    // 42 once the engine has called the plug-in's load entry exactly once.
    [DllImport("SampleGameNative")]
    public static extern int SampleGameNativeValue();
    // The device kind of the last device initialisation the plug-in heard of through the
    // graphics interface it found in its load entry.
    [DllImport("SampleGameNative")]
    public static extern int SampleGameNativeDeviceKind();
}

// Drives the sample game: counts what the engine calls on it and on its companion, runs the
// checks once the frames are done, logs the outcome and quits. Every check holds for a run of
// any length: what is timed (the wait, the Invoke) either happened after its delay or was not
// due yet at the last chance it had.
//
// The game's options, read from the command line through Application:
//   -quit-after-frames N      the frames to run before the checks and the quit (600 without
//                             the option; 0 runs until something else quits the player)
//   -sample-quit-in-awake     quits from Awake, before the first frame
//   -sample-cancel-first-quit cancels the first quit from OnApplicationQuit, runs 10 frames
//                             more and quits again
//   -sample-force-crash       asks for the null-pointer crash in the first Update
//   -sample-exit-file PATH    at the quit, leaves work for the end of the process: a foreground
//                             thread that appends "thread" to PATH after 50 ms, a handler of
//                             the domain's ProcessExit event that appends "process exit", and an
//                             object kept alive whose finalizer appends "finalizer" (a relative
//                             PATH from the folder the player was started in)
//   -sample-windowed          expects a run outside batch mode, whose frames render the camera
//   -sample-quality-level N   sets quality level N in Awake and quits in the first Update
//   -screenshot PATH          asks for a screenshot file at PATH at the Update of the screenshot
//                             frame (written after that frame has rendered; batch mode renders
//                             none). A relative PATH is taken from the folder the player was
//                             started in (not the data folder, the engine's own current folder).
//                             Outside batch mode the checks pass only once the file is written
//                             whole; when the screenshot is of the last frame, they are said a
//                             frame later.
//   -screenshot-frame N       the frame (Time.frameCount) of the screenshot; without it, the last
//                             frame, the one that runs the checks. A frame past the last fails
//                             the checks.
//   -sample-image-conversion  once the checks have passed, takes the screen as a texture, encodes
//                             and loads it through ImageConversion and logs what the calls answered
//   -sample-frame-times       at the checks, logs the median time from one Update to the next
//                             (real time) over the frames after the first 30, in microseconds,
//                             then those frames' wall time over their count
//   -sample-frame-log SECONDS logs "SampleGame: frame F at T s" once every SECONDS of real
//                             time (Time.frameCount, Time.realtimeSinceStartup), so that a
//                             watcher of a long run sees that frames are still made
//   -sample-scene NAME        plays the listed scene NAME from the first frame on to the last
//                             instead of the list (loaded at frame 1, its line logged at its
//                             frames, no screenshot of its own)
//   -sample-scene-shots       with -sample-scene and -screenshot PATH: the scene takes its own
//                             screenshots at its frames as the list does (<stem>-<name>.png, and
//                             its earlier one), PATH naming their stem only (no picture of its
//                             own, -screenshot-frame unused)
//   -sample-without-ui        at the first frame after a listed scene loads, disables its
//                             canvases (every Canvas component) and its immediate-mode GUI (every
//                             behaviour of a class with an OnGUI method), found by component type,
//                             logging "SampleGame: disabled N canvases and M GUI behaviours"
//   -sample-bundle FILE       in Awake, loads the asset bundle FILE of the data folder and logs
//                             the scenes it holds, which then load by name as the listed ones
//                             do; a bundle that does not load is refused
//
// A kind's part of the driver may read options of its own (Scenes/<Kind>/<Kind>Driving.cs).
//
// An option value the game cannot use (a number of frames that is not a number or below 0, a
// screenshot frame below 0, a scene it does not list) is an error, after which the game quits
// in Awake with the exit status 2; failed checks end the player with the status 1
// (Environment.ExitCode, which the player ends with).
//
// Awake logs the current quality level; "OnApplicationPause" and "OnApplicationFocus" log
// their value with what Application.isFocused answers then.
//
// The scenes the builder lists (sceneNames) play after the first: the driver (kept across
// loads, with its companion) loads them one by one with SceneManager.LoadScene after the first
// scene's screenshot frame (frame 300 when no screenshot is asked for; none play when the
// screenshot is of the last frame), each under its own quality level and graphics tier when it
// has them. A scene runs its frames counted from its load; at its last it logs a line naming it
// and the frame and, in a run that renders with a screenshot asked for, asks for its screenshot
// beside the first one's as "<stem>-<name>.png", which must be whole by the next frame; then the
// next scene loads. After the last one the first scene's quality level and tier come back and
// the run goes on to its last frame. A scene that is not the active one at its last frame or is
// empty there (its file did not open), or whose screenshot is not written, fails the checks
// naming it and ends the list. The checks of the first scene's own objects (its camera, cube and
// spawned object) are made when it is left.
public partial class SampleDriver : MonoBehaviour
{
    // A kind's part of the driver (Scenes/<Kind>/<Kind>Driving.cs, a part of this class): what the
    // driver does for the kind while the game runs. A part joins with a static field of its own,
    //     internal static readonly bool s_<Kind>Joins = JoinKind(new <Kind>Driving());
    // so that the driver names no kind; the parts act in the order they joined.
    internal abstract class KindDriving
    {
        // In Awake, after the driver's own options: whether an option was refused, this far or here.
        public virtual bool ReadOptions(SampleDriver driver, bool refused) { return refused; }
        // At each Update before the last frame: true when the kind plays the run's scenes itself
        // this run, in place of the list.
        public virtual bool PlaysScenes(SampleDriver driver) { return false; }
        // When a listed scene loads.
        public virtual void Loading(SampleDriver driver, int index) { }
        // At each Update of a listed scene from its first frame to its last.
        public virtual void Playing(SampleDriver driver, int index) { }
        // At a listed scene's last frame, before it is counted: true while the kind's work in the
        // scene is still under way, which holds the scene's count of frames until it ends.
        public virtual bool Holds(SampleDriver driver, int index) { return false; }
        // At each LateUpdate.
        public virtual void LateFrame(SampleDriver driver) { }
        // At a listed scene's last frame, once it is the active scene: null, or the failure that
        // ends the list.
        public virtual string FailureAtEnd(SampleDriver driver, int index) { return null; }
    }

    // Set by the parts' static fields, all of which run before any static field is read.
    static List<KindDriving> s_KindDrivings;

    internal static bool JoinKind(KindDriving driving)
    {
        if (s_KindDrivings == null)
            s_KindDrivings = new List<KindDriving>();
        s_KindDrivings.Add(driving);
        return true;
    }

    static List<KindDriving> KindDrivings() { return s_KindDrivings ?? new List<KindDriving>(); }

    bool KindPlaysScenes()
    {
        foreach (KindDriving driving in KindDrivings())
            if (driving.PlaysScenes(this))
                return true;
        return false;
    }

    const int kDefaultFrames = 600;
    const int kFramesAfterCancelledQuit = 10;
    const float kInvokeDelay = 0.1f;
    const float kWaitSeconds = 0.25f;
    const int kScreenshotWaitMilliseconds = 60000;
    const int kScreenshotPollMilliseconds = 10;
    const int kFailedChecksExitCode = 1;
    const int kRefusedOptionsExitCode = 2;

    // Written by the builder.
    public string expectedNotes = "";
    public TextAsset notes;
    // The seconds of the game's sound (its clip and the echoes' tail). The driver's child
    // "Speaker", stored inactive, is activated (its source playing on awake) once the sound clock
    // has run a tenth of a second past the first update, when the mixer's faders stand at their
    // levels; with SDL's disk driver the quit waits until the clock has passed the sound's seconds
    // from then, so that the whole of it is written however fast the frames go. 0: no sound.
    public float soundSeconds;
    // The sound clock's time until which a listed scene's own sound must be written too (the
    // movie scene's, HoldSoundUntil): the held quit waits for it as for the game's sound.
    static double s_SoundHeldUntil = -1.0;
    // The sound clock's time the game's own sound has ended by (-1 until it starts).
    static double s_SoundEndsAt = -1.0;
    double m_SoundStart = -1.0;
    double m_FirstUpdateDspTime = -1.0;
    bool m_QuitHeld;
    float m_QuitHeldSince;
    // The scenes played after the first, with the frames each runs from its load, the frame of
    // its earlier screenshot (0: none) and the quality level and graphics tier it plays under
    // (-1: the first scene's).
    public string[] sceneNames = new string[0];
    public int[] sceneFrames = new int[0];
    public int[] sceneEarlierShots = new int[0];
    public int[] sceneQualityLevels = new int[0];
    public int[] sceneTiers = new int[0];
    // The Time.captureFramerate each listed scene plays under (0 or absent: the one the game had
    // before the list, restored when such a scene ends).
    public int[] sceneCaptureFramerates = new int[0];
    int m_StartCaptureFramerate = -1;
    // The first scene's screenshot frame of scripts/run, after which the listed scenes play in a
    // run that asks for no screenshot.
    const int kSceneListFrame = 300;

    internal SampleCompanion companion;
    internal bool awoke;
    int m_QuitAfterFrames = kDefaultFrames;
    bool m_CancelFirstQuit;
    string m_ExitFilePath = "";
    bool m_ForceCrash;
    bool m_Windowed;
    SampleCameraWatcher m_CameraWatcher;
    SampleSpinner m_Spinner;
    string m_ScreenshotPath = "";
    int m_ScreenshotFrame = -1;
    int m_ScreenshotTakenAt = -1;
    bool m_QuitAfterSettingQuality;
    int m_Updates;
    const int kWarmUpFrames = 30;
    // Real time at each Update, with -sample-frame-times.
    List<float> m_UpdateTimes;
    float m_FrameLogSeconds;
    float m_NextFrameLog;
    int m_LateUpdates;
    int m_FixedUpdates;
    int m_FirstUpdateFrame = -1;
    int m_StartFrame = -1;
    // The first scene's director (on its "Director" object), and whether pausing, seeking and
    // resuming it did what they say.
    MorixEngine.Playables.PlayableDirector m_Director;
    bool m_DirectorCallsHeld;
    const int kDirectorCallsUpdate = 3;
    string m_GraphicsFromScripts = "the graphics calls of Start did not run";
    int m_FrameAfterYieldNull = -1;
    float m_WaitBegan = -1.0f;
    float m_WaitEnded = -1.0f;
    float m_InvokeAskedAt = -1.0f;
    // Time.time at this Update and at the one before (the last frame whose coroutines and
    // invokes ran before this Update).
    float m_TimeAtThisUpdate = float.NegativeInfinity;
    float m_TimeAtLastUpdate = float.NegativeInfinity;
    float m_InvokedAt = -1.0f;
    int m_Invocations;
    SampleSpawned m_Spawned;
    SampleSpawned m_Clone;
    bool m_CloneAwokeAtOnce;
    bool m_CloneDestroyedNextFrame;
    SampleCompanion m_FoundInChildren;
    SampleCompanion m_FoundOnChild;
    bool m_Finished;
    // The checks' outcome at the last frame, said once the screenshot of that frame is written.
    bool m_AwaitingScreenshot;
    string m_FailedCheck;
    int m_UpdatesAtChecks;
    int m_QuitRequests;
    int m_UpdatesAtCancelledQuit = -1;
    // Every record other than a plain message that reached the scripts, written out only when a
    // failed check names them: naming the record's type at once would look it up by reflection.
    sealed class UnexpectedRecord
    {
        public readonly LogType type;
        public readonly string message;
        public UnexpectedRecord(LogType type, string message)
        {
            this.type = type;
            this.message = message;
        }
        // A message that names its type already (the sound layer's "Error: Cannot create ...")
        // says it once.
        public override string ToString()
        {
            string prefix = type + ": ";
            return message.StartsWith(prefix, StringComparison.Ordinal) ? message : prefix + message;
        }
    }
    // Records of every thread (the screenshot's file is written on a thread of its own).
    readonly List<UnexpectedRecord> m_UnexpectedRecords = new List<UnexpectedRecord>();
    const string kNoDeviceAlbedoError = "Error: Global Illumination requires a graphics device to render albedo.";
    // Set in Awake: the log callback may run on any thread.
    volatile bool m_NullDevice;
    int m_NoDeviceAlbedoErrors;
    // The listed scenes: the frame after which they play (-1: none), the one playing (-1: none),
    // the frame of its load, its screenshot's path once asked for, whether they have all run, and
    // the first failure, which ends the list.
    int m_SceneListFrom = -1;
    int m_CurrentScene = -1;
    int m_SceneLoadFrame = -1;
    bool m_SceneFramesDone;
    string m_SceneShotPath;
    // The earlier screenshot of a scene that takes two, once asked for.
    string m_EarlierShotPath;
    bool m_ScenesRan;
    string m_SceneFailure;
    int m_StartQualityLevel = -1;
    // With -sample-scene, the one listed scene played from the first frame on (-1: the list);
    // with -sample-scene-shots it takes its own screenshots.
    int m_StayScene = -1;
    bool m_StaySceneShots;
    // With -sample-without-ui, the listed scenes' canvases and GUI behaviours are disabled.
    bool m_WithoutUI;
    // The bundle of -sample-bundle, held for the run.
    static AssetBundle s_Bundle;
    GraphicsTier m_StartTier;
    // The first failed check of the first scene's objects, made when it was left.
    bool m_LeftFirstScene;
    int m_FrameLeftFirstScene = -1;
    string m_FirstSceneFailure;

    int UnexpectedRecordCount()
    {
        lock (m_UnexpectedRecords)
            return m_UnexpectedRecords.Count;
    }

    string UnexpectedRecordsText()
    {
        lock (m_UnexpectedRecords)
        {
            var texts = new string[m_UnexpectedRecords.Count];
            for (int i = 0; i < texts.Length; ++i)
                texts[i] = m_UnexpectedRecords[i].ToString();
            return string.Join("; ", texts);
        }
    }

    bool HasUnexpectedRecordAbout(string text)
    {
        lock (m_UnexpectedRecords)
            foreach (UnexpectedRecord record in m_UnexpectedRecords)
                if (record.message.Contains(text))
                    return true;
        return false;
    }

    // A named check; a class, so that its list shares the core library's compiled list code.
    sealed class Check
    {
        public readonly string name;
        public readonly Func<bool> passes;
        public Check(string name, Func<bool> passes)
        {
            this.name = name;
            this.passes = passes;
        }
    }

    // The driver kept across loads. The first scene loaded again brings a driver of its own,
    // which gives way to it: two would both drive the game, and every load would keep one more.
    static SampleDriver s_Kept;

    void Awake()
    {
        awoke = true;
        if (s_Kept != null)
        {
            Debug.Log("SampleGame: Awake");
            enabled = false;
            Destroy(gameObject);
            return;
        }
        const int nullDeviceType = 4;
        m_NullDevice = SystemInfo.graphicsDeviceType == nullDeviceType;
        Application.logMessageReceivedThreaded += OnLogMessage;
        bool refused = !ReadRunOptions();
        refused = ReadSceneOptions(refused);
        Debug.Log("SampleGame: Awake");
        if (refused)
        {
            // A run that cannot do what it was asked ends at once, and not as a success.
            Debug.Log("SampleGame: quitting in Awake, since an option was refused (exit status " + kRefusedOptionsExitCode + ")");
            Environment.ExitCode = kRefusedOptionsExitCode;
            Application.Quit();
            return;
        }
        Debug.Log("SampleGame: quality level " + QualitySettings.GetQualityLevel());
        string quality = Application.GetValueForARGV("sample-quality-level");
        int level;
        if (quality.Length > 0 && int.TryParse(quality, out level))
        {
            QualitySettings.SetQualityLevel(level, true);
            Debug.Log("SampleGame: quality level set to " + QualitySettings.GetQualityLevel());
            m_QuitAfterSettingQuality = true;
        }
        if (Application.HasARGV("sample-quit-in-awake"))
        {
            Debug.Log("SampleGame: quitting in Awake");
            Application.Quit();
        }
    }

    // The options of the run: its frames, its frame log and its screenshot. False when one is
    // refused.
    bool ReadRunOptions()
    {
        bool refused = false;
        string frames = Application.GetValueForARGV("quit-after-frames");
        if (frames.Length > 0 && (!int.TryParse(frames, out m_QuitAfterFrames) || m_QuitAfterFrames < 0))
        {
            Debug.LogError("SampleGame: -quit-after-frames needs a number of frames, not \"" + frames + "\"");
            m_QuitAfterFrames = kDefaultFrames;
            refused = true;
        }
        m_CancelFirstQuit = Application.HasARGV("sample-cancel-first-quit");
        m_ExitFilePath = Application.GetValueForARGV("sample-exit-file");
        if (m_ExitFilePath.Length > 0)
            m_ExitFilePath = Path.GetFullPath(m_ExitFilePath);
        m_ForceCrash = Application.HasARGV("sample-force-crash");
        m_Windowed = Application.HasARGV("sample-windowed");
        m_StaySceneShots = Application.HasARGV("sample-scene-shots");
        m_WithoutUI = Application.HasARGV("sample-without-ui");
        if (Application.HasARGV("sample-frame-times"))
            m_UpdateTimes = new List<float>();
        string frameLog = Application.GetValueForARGV("sample-frame-log");
        if (frameLog.Length > 0 && (!float.TryParse(frameLog, out m_FrameLogSeconds) || m_FrameLogSeconds <= 0.0f))
        {
            Debug.LogError("SampleGame: -sample-frame-log needs a number of seconds, not \"" + frameLog + "\"");
            m_FrameLogSeconds = 0.0f;
            refused = true;
        }
        m_NextFrameLog = m_FrameLogSeconds;
        // The process's working folder is still the one the player was started in.
        m_ScreenshotPath = Application.GetValueForARGV("screenshot");
        if (m_ScreenshotPath.Length > 0)
            m_ScreenshotPath = Path.GetFullPath(m_ScreenshotPath);
        string screenshotFrame = Application.GetValueForARGV("screenshot-frame");
        if (screenshotFrame.Length > 0 && (!int.TryParse(screenshotFrame, out m_ScreenshotFrame) || m_ScreenshotFrame < 0))
        {
            Debug.LogError("SampleGame: -screenshot-frame needs a frame number, not \"" + screenshotFrame + "\"");
            m_ScreenshotFrame = -1;
            refused = true;
        }
        if (sceneNames.Length > 0 && (m_ScreenshotFrame >= 0 || m_ScreenshotPath.Length == 0))
        {
            m_SceneListFrom = m_ScreenshotFrame >= 0 ? m_ScreenshotFrame : kSceneListFrame;
            DontDestroyOnLoad(gameObject);
            s_Kept = this;
        }
        return !refused;
    }

    // The options that choose the scenes played: the bundle, the scene to stay in, the kinds' own.
    // Whether an option was refused, this far or here.
    bool ReadSceneOptions(bool refused)
    {
        string bundleFile = Application.GetValueForARGV("sample-bundle");
        if (bundleFile.Length > 0)
        {
            s_Bundle = AssetBundle.LoadFromFile(Path.Combine(Application.dataPath, bundleFile));
            if (s_Bundle == null)
            {
                Debug.LogError("SampleGame: -sample-bundle: the bundle " + bundleFile + " did not load");
                refused = true;
            }
            else
                Debug.Log("SampleGame: loaded the bundle " + bundleFile + " with the scenes " + string.Join(", ", s_Bundle.GetAllScenePaths()));
        }
        string stay = Application.GetValueForARGV("sample-scene");
        if (stay.Length > 0)
        {
            m_StayScene = Array.IndexOf(sceneNames, stay);
            if (m_StayScene < 0)
            {
                Debug.LogError("SampleGame: -sample-scene names no listed scene: \"" + stay + "\" (the game lists " +
                               (sceneNames.Length > 0 ? string.Join(", ", sceneNames) : "none") + ")");
                refused = true;
            }
            else
            {
                m_SceneListFrom = 0;
                DontDestroyOnLoad(gameObject);
                s_Kept = this;
            }
        }
        foreach (KindDriving driving in KindDrivings())
            refused = driving.ReadOptions(this, refused);
        return refused;
    }

    IEnumerator Start()
    {
        m_StartFrame = Time.frameCount;
        GameObject directorObject = GameObject.Find("Director");
        m_Director = directorObject != null ? directorObject.GetComponent<MorixEngine.Playables.PlayableDirector>() : null;
        m_InvokeAskedAt = Time.time;
        Invoke("Invoked", kInvokeDelay);
        m_Spawned = new GameObject("Spawned").AddComponent<SampleSpawned>();
        GameObject camera = GameObject.Find("Main Camera");
        m_CameraWatcher = camera != null ? camera.GetComponent<SampleCameraWatcher>() : null;
        GameObject cube = GameObject.Find("Cube");
        m_Spinner = cube != null ? cube.GetComponent<SampleSpinner>() : null;
        m_FoundInChildren = GetComponentInChildren<SampleCompanion>();
        m_FoundOnChild = transform.childCount > 0 ? transform.GetChild(0).GetComponent<SampleCompanion>() : null;
        if (m_FoundOnChild != null)
            m_FoundOnChild.SendMessage("OnSampleMessage", 42);
        m_GraphicsFromScripts = GraphicsFromScripts();
        m_Clone = Instantiate(m_Spawned);
        m_CloneAwokeAtOnce = m_Clone != null && m_Clone.awoke;
        Destroy(m_Clone.gameObject);
        yield return null;
        m_FrameAfterYieldNull = Time.frameCount;
        m_CloneDestroyedNextFrame = !m_Clone;
        m_WaitBegan = Time.time;
        yield return new WaitForSeconds(kWaitSeconds);
        m_WaitEnded = Time.time;
    }

    // The quality levels, screen, dynamic resolution, frame timing, a property block, a line
    // renderer and blits as scripts use them: null when every answer is the one this player
    // gives, else what differed.
    string GraphicsFromScripts()
    {
        string[] names = QualitySettings.names;
        int level = QualitySettings.GetQualityLevel();
        if (level < 0 || level >= names.Length)
            return "quality level " + level + " of " + names.Length;
        if (ScalableBufferManager.widthScaleFactor != 1.0f || ScalableBufferManager.heightScaleFactor != 1.0f)
            return "dynamic resolution scales " + ScalableBufferManager.widthScaleFactor + ", " + ScalableBufferManager.heightScaleFactor;
        if (FrameTimingManager.GetLatestTimings(1, new FrameTiming[1]) != 0)
            return "frame timings where the player has none";
        var block = new MaterialPropertyBlock();
        block.SetColor("_Color", new Color(0.25f, 0.5f, 0.75f, 1.0f));
        Color color = block.GetColor("_Color");
        if (Mathf.Abs(color.g - 0.5f) > 1e-4f || block.isEmpty)
            return "a property block's colour read back as " + color.r + ", " + color.g + ", " + color.b;
        var lineObject = new GameObject("Sample line");
        LineRenderer line = lineObject.AddComponent<LineRenderer>();
        // A new line holds two points; setting points keeps the count.
        line.SetPositions(new[] { Vector3.zero, Vector3.up, Vector3.right });
        int points = line.GetPositions(new Vector3[4]);
        Destroy(lineObject);
        if (points != 2)
            return "a line renderer's " + points + " points of 2";
        string blits = BlitsFromScripts();
        if (blits != null)
            return blits;
        Debug.Log("SampleGame: graphics from scripts: quality " + names[level] + " (" + level + " of " + names.Length + "), screen " +
                  Screen.width + "x" + Screen.height + ", gamut " + Graphics.activeColorGamut + ", " + points + " line points");
        return null;
    }

    // Graphics.Blit of a seeded 8 x 8 texture into a render texture, both linear (so that either
    // colour space copies the bytes as they are), read back with ReadPixels: the copy equals the
    // source, the copy with scale (0.5, 0.25) and offset (0.5, 0.25) the texel that point sampling
    // at each pixel's moved centre finds (4 + x / 2 across, 2 + y / 4 up), and, in the gamma
    // colour space, a blit through the image-effect material with scale -1 and offset 1 the
    // complement 255 - c. Null when all hold, else the first difference; null without blitting
    // on the null device, which draws nothing, and in a game whose shared assets (with the copy
    // shader) failed to load.
    static string BlitsFromScripts()
    {
        const int nullDeviceType = 4;
        if (SystemInfo.graphicsDeviceType == nullDeviceType || Shader.Find("Hidden/BlitCopy") == null)
            return null;
        const int size = 8;
        var random = new System.Random(197);
        var texels = new Color32[size * size];
        for (int i = 0; i < texels.Length; ++i)
            texels[i] = new Color32((byte)random.Next(256), (byte)random.Next(256), (byte)random.Next(256), (byte)random.Next(256));
        var source = new Texture2D(size, size, TextureFormat.RGBA32, false, true);
        source.filterMode = FilterMode.Point;
        source.wrapMode = TextureWrapMode.Clamp;
        source.SetPixels32(texels);
        source.Apply(false);
        var target = new RenderTexture(size, size, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Linear);
        target.filterMode = FilterMode.Point;
        var readBack = new Texture2D(size, size, TextureFormat.RGBA32, false, true);
        RenderTexture active = RenderTexture.active;
        Func<string, Func<int, int, Color32>, string> compare = (what, expected) => {
            RenderTexture.active = target;
            readBack.ReadPixels(new Rect(0, 0, size, size), 0, 0, false);
            RenderTexture.active = active;
            Color32[] drawn = readBack.GetPixels32();
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    Color32 e = expected(x, y), d = drawn[y * size + x];
                    if (e.r != d.r || e.g != d.g || e.b != d.b || e.a != d.a)
                        return what + " read back " + d.r + " " + d.g + " " + d.b + " " + d.a + " at " + x + ", " + y + " for " + e.r + " " + e.g +
                               " " + e.b + " " + e.a;
                }
            return null;
        };
        string failure = null;
        Graphics.Blit(source, target);
        failure = compare("a blit", (x, y) => texels[y * size + x]);
        if (failure == null)
        {
            Graphics.Blit(source, target, new Vector2(0.5f, 0.25f), new Vector2(0.5f, 0.25f));
            failure = compare("a scaled and offset blit", (x, y) => texels[(2 + y / 4) * size + 4 + x / 2]);
        }
        bool inverted = failure == null && QualitySettings.activeColorSpace == ColorSpace.Gamma;
        if (inverted)
        {
            Shader shader = Shader.Find("Sample/ImageEffect");
            if (shader == null)
                failure = "no image-effect shader to invert a blit with";
            else
            {
                var invert = new Material(shader);
                invert.SetColor("_EffectScale", new Color(-1.0f, -1.0f, -1.0f, -1.0f));
                invert.SetColor("_EffectOffset", new Color(1.0f, 1.0f, 1.0f, 1.0f));
                Graphics.Blit(source, target, invert);
                failure = compare("an inverting blit", (x, y) => {
                    Color32 c = texels[y * size + x];
                    return new Color32((byte)(255 - c.r), (byte)(255 - c.g), (byte)(255 - c.b), (byte)(255 - c.a));
                });
                Destroy(invert);
            }
        }
        target.Release();
        Destroy(target);
        Destroy(readBack);
        Destroy(source);
        if (failure == null)
            Debug.Log("SampleGame: blits from scripts read back as predicted (copy, scaled and offset" + (inverted ? ", inverted)" : ")"));
        return failure;
    }

    void Invoked()
    {
        ++m_Invocations;
        m_InvokedAt = Time.time;
    }

    void FixedUpdate()
    {
        ++m_FixedUpdates;
    }

    void Update()
    {
        if (m_FirstUpdateFrame < 0)
            m_FirstUpdateFrame = Time.frameCount;
        StartSound();
        if (m_QuitHeld)
        {
            // A sound clock that stands still (audio off) holds the quit for five seconds at most.
            if (!SoundStillPlaying() || Time.realtimeSinceStartup > m_QuitHeldSince + soundSeconds + 5.0f)
            {
                m_QuitHeld = false;
                Application.Quit();
            }
            return;
        }
        m_TimeAtLastUpdate = m_TimeAtThisUpdate;
        m_TimeAtThisUpdate = Time.time;
        if (m_AwaitingScreenshot && Time.frameCount > m_ScreenshotTakenAt)
        {
            m_AwaitingScreenshot = false;
            Report();
        }
        ++m_Updates;
        // Once the graph's first callbacks are noted: paused, sought to where it is and resumed.
        if (m_Updates == kDirectorCallsUpdate && m_Director && !m_LeftFirstScene)
        {
            m_Director.Pause();
            bool paused = m_Director.state == MorixEngine.Playables.PlayState.Paused;
            m_Director.time = m_Director.time;
            m_Director.Resume();
            m_DirectorCallsHeld = paused && m_Director.state == MorixEngine.Playables.PlayState.Playing;
        }
        if (m_UpdateTimes != null)
            m_UpdateTimes.Add(Time.realtimeSinceStartup);
        if (m_FrameLogSeconds > 0.0f && Time.realtimeSinceStartup >= m_NextFrameLog)
        {
            float now = Time.realtimeSinceStartup;
            Debug.Log("SampleGame: frame " + Time.frameCount + " at " + (int)now + " s");
            while (m_NextFrameLog <= now)
                m_NextFrameLog += m_FrameLogSeconds;
        }
        if (m_ForceCrash)
            Application.ForceCrash(0);
        if (m_QuitAfterSettingQuality)
        {
            m_QuitAfterSettingQuality = false;
            m_Finished = true;
            Application.Quit();
        }
        bool finishing = !m_Finished && m_QuitAfterFrames > 0 && m_Updates >= m_QuitAfterFrames;
        if (FirstScreenshotAsked() && m_ScreenshotTakenAt < 0 &&
            (m_ScreenshotFrame == Time.frameCount || (m_ScreenshotFrame < 0 && finishing)))
            RequestScreenshot();
        if (!m_Finished && !finishing)
        {
            if (!KindPlaysScenes())
                PlayListedScenes();
        }
        if (finishing && m_UpdateTimes != null)
            LogFrameTimes();
        if (finishing)
            Finish();
        if (m_UpdatesAtCancelledQuit >= 0 && m_Updates == m_UpdatesAtCancelledQuit + kFramesAfterCancelledQuit)
        {
            Debug.Log("SampleGame: " + kFramesAfterCancelledQuit + " frames after the cancelled quit");
            Application.Quit();
        }
    }

    void LateUpdate()
    {
        ++m_LateUpdates;
        foreach (KindDriving driving in KindDrivings())
            driving.LateFrame(this);
    }

    void OnApplicationQuit()
    {
        ++m_QuitRequests;
        if (m_CancelFirstQuit && m_QuitRequests == 1)
        {
            m_UpdatesAtCancelledQuit = m_Updates;
            Application.CancelQuit();
            Debug.Log("SampleGame: quit cancelled after " + m_Updates + " frames");
            return;
        }
        Debug.Log("SampleGame: OnApplicationQuit after " + m_Updates + " frames");
        if (m_ExitFilePath.Length > 0)
            ExitWork.Leave(m_ExitFilePath);
        // Where the run's sound ends: a capture goes on past it with the silence of the teardown,
        // which takes as long as the machine makes it.
        if (soundSeconds > 0.0f && AudioSettings.dspTime > 0.0)
            Debug.Log("SampleGame: the sound clock read " + AudioSettings.dspTime.ToString("F3", System.Globalization.CultureInfo.InvariantCulture) +
                      " s at the quit");
    }

    void OnApplicationPause(bool paused)
    {
        Debug.Log("SampleGame: OnApplicationPause " + (paused ? "true" : "false") + ", focused " + (Application.isFocused ? "true" : "false"));
    }

    void OnApplicationFocus(bool focused)
    {
        Debug.Log("SampleGame: OnApplicationFocus " + (focused ? "true" : "false") + ", focused " + (Application.isFocused ? "true" : "false"));
    }

    // The engine's teardown at quit, while the scripting runtime still runs.
    void OnDestroy()
    {
        if (s_Kept != this && s_Kept != null)
            return;
        s_Kept = null;
        // The event is static: a handler left on it would keep this driver alive.
        Application.logMessageReceivedThreaded -= OnLogMessage;
        Debug.Log("SampleGame: OnDestroy");
    }

    void OnLogMessage(string message, string stackTrace, LogType type)
    {
        if (type == LogType.Log)
            return;
        // On the null device the realtime GI cannot draw its systems' albedo and says so for each
        // system it tries: a run without a device expects it.
        if (m_NullDevice && type == LogType.Error && message == kNoDeviceAlbedoError)
        {
            Interlocked.Increment(ref m_NoDeviceAlbedoErrors);
            return;
        }
        lock (m_UnexpectedRecords)
            m_UnexpectedRecords.Add(new UnexpectedRecord(type, message));
    }

    // Whether the coroutine step after yield return null has run.
    bool ResumedAfterYieldNull() { return m_FrameAfterYieldNull >= 0; }

    // Each check names what it exercised: one line per check.
    List<Check> Checks()
    {
        var checks = new List<Check>();
        Action<string, Func<bool>> add = (name, check) => checks.Add(new Check(name, check));
        add("Update once per frame", () => m_Updates == m_QuitAfterFrames && Time.frameCount - m_FirstUpdateFrame + 1 == m_Updates);
        add("LateUpdate after every Update", () => m_LateUpdates == m_Updates - 1);
        add("FixedUpdate steps", () => m_FixedUpdates > 0);
        add("Start as a coroutine", () => m_StartFrame >= 0 && m_StartFrame <= m_FirstUpdateFrame);
        // Coroutines resume after the frame's Updates: the frame after Start has not seen it yet.
        add("yield return null resumes the next frame",
            () => ResumedAfterYieldNull() ? m_FrameAfterYieldNull == m_StartFrame + 1 : Time.frameCount <= m_StartFrame + 1);
        add("WaitForSeconds", () => m_WaitEnded >= 0.0f ? m_WaitEnded - m_WaitBegan >= kWaitSeconds
                                                        : (m_WaitBegan >= 0.0f ? m_TimeAtLastUpdate - m_WaitBegan < kWaitSeconds
                                                                               : !ResumedAfterYieldNull()));
        add("Invoke once, after its delay", () => m_Invocations == 1 ? m_InvokedAt - m_InvokeAskedAt >= kInvokeDelay
                                                                      : m_Invocations == 0 && m_TimeAtLastUpdate - m_InvokeAskedAt < kInvokeDelay);
        // The first frame does not advance the time.
        add("Time", () => (Time.time > 0.0f || m_Updates == 1) && Time.deltaTime >= 0.0f && Time.fixedDeltaTime > 0.0f);
        add("companion awoke after the driver", () => companion != null && companion.startedAfterDriverAwake);
        // The companion's Update of this frame may still be to come.
        add("companion updates", () => companion != null && companion.updates >= m_Updates - 1 && companion.updates <= m_Updates);
        add("int field", () => companion != null && companion.count == 7);
        add("string field", () => companion != null && companion.label == "companion");
        add("array field", () => companion != null && companion.values != null && companion.values.Length == 3 && companion.values[0] == 2 &&
                                 companion.values[1] == 3 && companion.values[2] == 5);
        add("reference to the driver", () => companion != null && companion.driver == this);
        add("GetComponent and GetComponentInChildren", () => companion != null && m_FoundInChildren == companion && m_FoundOnChild == companion &&
                                                             companion.transform.parent == transform);
        add("SendMessage with an argument", () => companion != null && companion.lastMessage == 42);
        add("Instantiate keeps the script and wakes the copy", () => m_CloneAwokeAtOnce);
        add("TextAsset through the preload data", () => notes != null && notes.text == expectedNotes);
        add("math", () => (Quaternion.Euler(0.0f, 90.0f, 0.0f) * Vector3.forward - Vector3.right).magnitude < 1e-5f);
        add("native plug-in", () => SampleGameNative.SampleGameNativeValue() == 42);
        add("the native plug-in heard the device's initialisation with its kind",
            () => SampleGameNative.SampleGameNativeDeviceKind() == SystemInfo.graphicsDeviceType);
        add(m_Windowed ? "not in batch mode" : "batch mode", () => Application.isBatchmode != m_Windowed);
        // The first scene's objects are gone once the listed scenes play: their checks were made
        // when it was left.
        if (m_LeftFirstScene)
            add(m_FirstSceneFailure != null ? m_FirstSceneFailure + " (when the first scene was left at frame " + m_FrameLeftFirstScene + ")"
                                            : "the first scene's checks when it was left",
                () => m_FirstSceneFailure == null);
        else
            checks.AddRange(FirstSceneChecks());
        add(m_SceneFailure ?? "the listed scenes loaded and ran their frames", () => m_SceneFailure == null);
        if (FirstScreenshotAsked())
            add("the screenshot frame is within the run", () => m_ScreenshotTakenAt >= 0);
        add(m_GraphicsFromScripts ?? "quality, screen, dynamic resolution, frame timing, a property block, a line renderer and blits from scripts",
            () => m_GraphicsFromScripts == null);
        add("focused", () => Application.isFocused);
        // The graph's Update phase comes after this Update: this frame's is still to come.
        add("the script playables' callbacks in order, once per frame",
            () => SamplePlayables.processedFrames <= m_Updates &&
                  (SamplePlayables.processedFrames == 0 || SamplePlayables.Started() == SamplePlayables.kExpectedStart));
        add("no error or warning logged", () => UnexpectedRecordCount() == 0);
        return checks;
    }

    // The checks of the first scene's own objects, which the next scene's load destroys.
    List<Check> FirstSceneChecks()
    {
        var checks = new List<Check>();
        Action<string, Func<bool>> add = (name, check) => checks.Add(new Check(name, check));
        add("the scene's director plays its asset's graph, paused and resumed by the driver",
            () => m_Director && (m_DirectorCallsHeld || m_Updates < kDirectorCallsUpdate) &&
                  m_Director.state == MorixEngine.Playables.PlayState.Playing && m_Director.playableGraph.IsValid() &&
                  m_Director.playableAsset is SamplePlayableAsset);
        // Added in Start, it updates from the next frame on.
        add("AddComponent on a game object made from code",
            () => m_Spawned != null && m_Spawned.awoke && (m_Spawned.updates > 0 || Time.frameCount == m_StartFrame));
        add("Destroy takes the copy by the next frame",
            () => (ResumedAfterYieldNull() ? m_CloneDestroyedNextFrame : Time.frameCount == m_StartFrame || !m_Clone) && m_Spawned);
        // The camera renders after the frame's Update, so this frame's render is still to come.
        if (m_Windowed)
            add("the camera renders once per frame", () => m_CameraWatcher != null && !m_CameraWatcher.outOfOrder &&
                                                           m_CameraWatcher.preRenders >= m_Updates - 1 && m_CameraWatcher.preRenders <= m_Updates);
        else
            add("the camera is in the scene and batch mode renders nothing", () => m_CameraWatcher != null && m_CameraWatcher.preCulls == 0 &&
                                                                                 m_CameraWatcher.postRenders == 0);
        // The culling group hears of its spheres only from the camera's culls, the first of them
        // with the first render.
        add("the culling group's sphere in front became visible " + (m_Windowed ? "once, with the camera's first cull" : "never, in batch mode") +
                " and the one behind never",
            () => m_CameraWatcher != null && m_CameraWatcher.behindBecameVisible == 0 && (m_Windowed || m_CameraWatcher.groupEvents == 0) &&
                  m_CameraWatcher.frontBecameVisible == (m_Windowed && m_CameraWatcher.postRenders > 0 ? 1 : 0));
        // The cube becomes visible with the first frame that draws it, and stays in view.
        add("the cube became visible " + (m_Windowed ? "once, with the camera's first render" : "never, in batch mode"),
            () => m_Spinner != null && m_Spinner.becameVisible == (m_Windowed && m_CameraWatcher != null && m_CameraWatcher.postRenders > 0 ? 1 : 0));
        add("the drawn cube's spinner with its turn from the builder", () => m_Spinner != null && m_Spinner.degreesPerFrame > 0.0f);
        return checks;
    }

    // One step of the listed scenes, at each Update before the last frame.
    void PlayListedScenes()
    {
        if (m_SceneListFrom < 0 || m_ScenesRan || m_SceneFailure != null)
            return;
        if (m_CurrentScene < 0)
        {
            // The first scene's screenshot was taken after its frame rendered: it can be left.
            if (Time.frameCount <= m_SceneListFrom)
                return;
            m_LeftFirstScene = true;
            m_FrameLeftFirstScene = Time.frameCount;
            m_FirstSceneFailure = FirstFailedCheckOf(FirstSceneChecks());
            m_StartQualityLevel = QualitySettings.GetQualityLevel();
            m_StartTier = Graphics.activeTier;
            LoadListedScene(m_StayScene >= 0 ? m_StayScene : 0);
            return;
        }
        string name = sceneNames[m_CurrentScene];
        int frames = m_CurrentScene < sceneFrames.Length ? sceneFrames[m_CurrentScene] : 1;
        if (!m_SceneFramesDone)
        {
            int sinceLoad = Time.frameCount - m_SceneLoadFrame;
            if (sinceLoad >= 1)
                foreach (KindDriving driving in KindDrivings())
                    driving.Playing(this, m_CurrentScene);
            if (sinceLoad == 1 && m_WithoutUI)
                DisableUI();
            int earlier = m_CurrentScene < sceneEarlierShots.Length ? sceneEarlierShots[m_CurrentScene] : 0;
            if (sinceLoad == earlier && sinceLoad < frames && ScenesTakeScreenshots())
            {
                // What the scene shows before its scripts change it (a door that closes later).
                m_EarlierShotPath = SceneShotPath(name + "-frame" + sinceLoad);
                RemoveEarlierFile(m_EarlierShotPath);
                ScreenCapture.CaptureScreenshot(m_EarlierShotPath);
                Debug.Log("SampleGame: scene " + name + ": frame " + sinceLoad + " of the scene (frame " + Time.frameCount +
                          "): screenshot requested: " + m_EarlierShotPath);
            }
            if (sinceLoad < frames)
                return;
            foreach (KindDriving driving in KindDrivings())
                if (driving.Holds(this, m_CurrentScene))
                {
                    ++m_SceneLoadFrame;
                    return;
                }
            m_SceneFramesDone = true;
            // A scene file that does not open still becomes the active scene, empty.
            Scene active = SceneManager.GetActiveScene();
            if (active.name != name || !active.isLoaded || active.rootCount == 0)
            {
                EndListedScenes("the listed scene " + name + " loaded within its " + frames + " frames");
                return;
            }
            foreach (KindDriving driving in KindDrivings())
            {
                string kindFailure = driving.FailureAtEnd(this, m_CurrentScene);
                if (kindFailure != null)
                {
                    EndListedScenes(kindFailure);
                    return;
                }
            }
            string line = "SampleGame: scene " + name + ": frame " + sinceLoad + " of the scene (frame " + Time.frameCount + ")";
            if (ScenesTakeScreenshots())
            {
                m_SceneShotPath = SceneShotPath(name);
                RemoveEarlierFile(m_SceneShotPath);
                ScreenCapture.CaptureScreenshot(m_SceneShotPath);
                line += ": screenshot requested: " + m_SceneShotPath;
            }
            Debug.Log(line);
            return;
        }
        // The frame after the last: its screenshots are due whole.
        foreach (string shot in new string[] { m_EarlierShotPath, m_SceneShotPath })
            if (shot != null && !WaitForScreenshotFile(shot))
            {
                EndListedScenes("the listed scene " + name + "'s screenshot " + shot + " was not written");
                return;
            }
        // The one scene asked for plays on to the run's end (its screenshots checked once).
        if (m_StayScene >= 0)
        {
            m_EarlierShotPath = null;
            m_SceneShotPath = null;
            return;
        }
        if (m_CurrentScene + 1 < sceneNames.Length)
        {
            LoadListedScene(m_CurrentScene + 1);
            return;
        }
        m_ScenesRan = true;
        EndListedScenes(null);
        Debug.Log("SampleGame: the " + sceneNames.Length + " listed scenes ran (frame " + Time.frameCount + ")");
    }

    // The listed scenes' screenshots are taken in a run that draws and asks for one, when the
    // whole list plays or the one scene played takes its own (-sample-scene-shots).
    bool ScenesTakeScreenshots()
    {
        return m_ScreenshotPath.Length > 0 && !Application.isBatchmode && (m_StayScene < 0 || !FirstScreenshotAsked());
    }

    // The screenshot of -screenshot's own path: asked for unless the one scene played takes its
    // own (-sample-scene-shots), the path then naming their stem.
    bool FirstScreenshotAsked() { return m_ScreenshotPath.Length > 0 && !(m_StayScene >= 0 && m_StaySceneShots); }

    // <stem>-<suffix>.png beside the first scene's screenshot.
    string SceneShotPath(string suffix)
    {
        return Path.Combine(Path.GetDirectoryName(m_ScreenshotPath), Path.GetFileNameWithoutExtension(m_ScreenshotPath) + "-" + suffix + ".png");
    }

    void LoadListedScene(int index)
    {
        m_CurrentScene = index;
        m_SceneLoadFrame = Time.frameCount;
        m_SceneFramesDone = false;
        m_SceneShotPath = null;
        m_EarlierShotPath = null;
        foreach (KindDriving driving in KindDrivings())
            driving.Loading(this, index);
        int level = index < sceneQualityLevels.Length ? sceneQualityLevels[index] : -1;
        int tier = index < sceneTiers.Length ? sceneTiers[index] : -1;
        SetQualityLevelIfOther(level >= 0 ? level : m_StartQualityLevel);
        Graphics.activeTier = tier >= 0 ? (GraphicsTier)tier : m_StartTier;
        Debug.Log("SampleGame: loading the scene " + sceneNames[index] + " at frame " + Time.frameCount);
        SceneManager.LoadScene(sceneNames[index]);
        SetCaptureFramerateFor(index);
    }

    // The loaded scene's canvases and immediate-mode GUI behaviours, by their component types
    // (the UI module's Canvas, when the game has it; any behaviour whose class has OnGUI).
    void DisableUI()
    {
        int canvases = 0, guis = 0;
        Type canvas = Type.GetType("MorixEngine.Canvas, MorixEngine.UIModule");
        if (canvas != null)
            foreach (MorixEngine.Object found in FindObjectsOfType(canvas))
            {
                Behaviour behaviour = found as Behaviour;
                if (behaviour != null && behaviour.enabled)
                {
                    behaviour.enabled = false;
                    ++canvases;
                }
            }
        const BindingFlags kAnyInstanceMethod = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
        foreach (MonoBehaviour behaviour in FindObjectsOfType<MonoBehaviour>())
            if (behaviour.enabled && behaviour.GetType().GetMethod("OnGUI", kAnyInstanceMethod) != null)
            {
                behaviour.enabled = false;
                ++guis;
            }
        Debug.Log("SampleGame: disabled " + canvases + " canvases and " + guis + " GUI behaviours");
    }

    int CaptureFramerateOf(int index) { return index >= 0 && index < sceneCaptureFramerates.Length ? sceneCaptureFramerates[index] : 0; }

    // A scene's capture frame rate from its load on (-1: the one the game had before the list).
    void SetCaptureFramerateFor(int index)
    {
        if (m_StartCaptureFramerate < 0)
            m_StartCaptureFramerate = Time.captureFramerate;
        int framerate = CaptureFramerateOf(index);
        Time.captureFramerate = framerate > 0 ? framerate : m_StartCaptureFramerate;
    }

    // Setting a level stores it as a preference: only a change is set.
    static void SetQualityLevelIfOther(int level)
    {
        if (QualitySettings.GetQualityLevel() != level)
            QualitySettings.SetQualityLevel(level, false);
    }

    // The first scene's quality level and tier back; a failure ends the list.
    void EndListedScenes(string failure)
    {
        if (failure != null && m_SceneFailure == null)
            m_SceneFailure = failure;
        // The one scene asked for plays on to the run's end under its own.
        if (m_StayScene < 0)
            SetCaptureFramerateFor(-1);
        if (m_StartQualityLevel >= 0)
        {
            SetQualityLevelIfOther(m_StartQualityLevel);
            Graphics.activeTier = m_StartTier;
        }
        m_CurrentScene = -1;
    }

    // An earlier run's file must not pass for this one's.
    static void RemoveEarlierFile(string path)
    {
        try
        {
            if (File.Exists(path))
                File.Delete(path);
        }
        catch (Exception exception)
        {
            Debug.LogError("SampleGame: the earlier screenshot " + path + " cannot be removed: " + exception.Message);
        }
    }

    void RequestScreenshot()
    {
        m_ScreenshotTakenAt = Time.frameCount;
        RemoveEarlierFile(m_ScreenshotPath);
        ScreenCapture.CaptureScreenshot(m_ScreenshotPath);
        Debug.Log("SampleGame: screenshot requested at frame " + m_ScreenshotTakenAt + ": " + m_ScreenshotPath);
    }

    // A screenshot was asked for in a run that renders, so its file is due.
    bool ScreenshotIsDue() { return m_ScreenshotPath.Length > 0 && m_ScreenshotTakenAt >= 0 && !Application.isBatchmode; }

    static readonly byte[] kPngEnd = {0, 0, 0, 0, (byte)'I', (byte)'E', (byte)'N', (byte)'D', 0xAE, 0x42, 0x60, 0x82};

    // The file ends with the PNG's last chunk: the screenshot thread has written all of it.
    static bool EndsAsAPng(string path)
    {
        try
        {
            using (var file = new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
            {
                if (file.Length < kPngEnd.Length)
                    return false;
                file.Seek(-kPngEnd.Length, SeekOrigin.End);
                var tail = new byte[kPngEnd.Length];
                return file.Read(tail, 0, tail.Length) == tail.Length && SameBytes(tail, kPngEnd);
            }
        }
        catch (IOException)
        {
            return false;
        }
        catch (UnauthorizedAccessException)
        {
            return false;
        }
    }

    // Waits for the screenshot thread: true once the file is whole, false when the engine reports
    // that it could not store (or take) it, or when nothing is written in a long while.
    bool WaitForScreenshotFile(string path)
    {
        for (int waited = 0; waited < kScreenshotWaitMilliseconds; waited += kScreenshotPollMilliseconds)
        {
            if (EndsAsAPng(path))
                return true;
            if (HasUnexpectedRecordAbout("screen shot"))
                return false;
            Thread.Sleep(kScreenshotPollMilliseconds);
        }
        return false;
    }

    static bool SameBytes(byte[] a, byte[] b)
    {
        if (a == null || b == null || a.Length != b.Length)
            return false;
        for (int i = 0; i < a.Length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    static string ExceptionOf(Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (Exception exception)
        {
            return exception.GetType().Name + " \"" + exception.Message + "\"";
        }
    }

    // One line: whether the screen texture encodes to PNG, whether JPEG qualities outside 0..100
    // encode as the nearest end, what loading the PNG back answers, and the exceptions of a null
    // and of an unreadable texture.
    void LogImageConversion()
    {
        Texture2D shot = ScreenCapture.CaptureScreenshotAsTexture();
        if (shot == null)
        {
            Debug.Log("SampleGame: image conversion: no screen texture");
            return;
        }
        byte[] png = ImageConversion.EncodeToPNG(shot);
        bool isPng = png != null && png.Length > 8 && png[0] == 0x89 && png[1] == (byte)'P';
        bool highClamped = SameBytes(ImageConversion.EncodeToJPG(shot, 150), ImageConversion.EncodeToJPG(shot, 100));
        bool lowClamped = SameBytes(ImageConversion.EncodeToJPG(shot, -5), ImageConversion.EncodeToJPG(shot, 0));
        bool exr = ImageConversion.EncodeToEXR(shot) == null;
        bool loaded = ImageConversion.LoadImage(shot, png, true);
        string nullTexture = ExceptionOf(() => ImageConversion.EncodeToPNG(null));
        string unreadable = ExceptionOf(() => ImageConversion.EncodeToPNG(shot));
        Debug.Log("SampleGame: image conversion: png " + isPng + ", jpg clamped " + highClamped + " " + lowClamped + ", exr refused " + exr +
                  ", loaded " + loaded + ", null " + nullTexture + ", unreadable " + unreadable);
        Destroy(shot);
    }

    void LogFrameTimes()
    {
        List<float> periods = new List<float>();
        for (int i = kWarmUpFrames; i < m_UpdateTimes.Count; ++i)
            periods.Add(m_UpdateTimes[i] - m_UpdateTimes[i - 1]);
        if (periods.Count == 0)
        {
            Debug.Log("SampleGame: frame times: no frames after the first " + kWarmUpFrames);
            return;
        }
        periods.Sort();
        int middle = periods.Count / 2;
        float median = periods.Count % 2 == 1 ? periods[middle] : (periods[middle - 1] + periods[middle]) * 0.5f;
        Debug.Log("SampleGame: frame time median " + (int)Math.Round(median * 1e6) + " us over " + periods.Count + " frames");
        // The same frames' wall time over their count: short and blocked frames alike.
        float total = m_UpdateTimes[m_UpdateTimes.Count - 1] - m_UpdateTimes[kWarmUpFrames - 1];
        Debug.Log("SampleGame: frame time end to end " + (int)Math.Round(total / periods.Count * 1e6) + " us over " + periods.Count + " frames");
    }

    void Finish()
    {
        m_Finished = true;
        // A list cut short by the run's end is no failure; the first scene's level and tier come back.
        EndListedScenes(null);
        if (FirstScreenshotAsked() && m_ScreenshotTakenAt < 0)
            Debug.LogError("SampleGame: the screenshot frame " + m_ScreenshotFrame + " is past the last frame " + Time.frameCount);
        m_FailedCheck = FirstFailedCheck();
        m_UpdatesAtChecks = m_Updates;
        // This frame's screenshot is taken after it renders: the outcome waits for the next frame.
        if (ScreenshotIsDue() && m_ScreenshotTakenAt == Time.frameCount)
        {
            m_AwaitingScreenshot = true;
            return;
        }
        Report();
    }

    string FirstFailedCheck() { return FirstFailedCheckOf(Checks()); }

    string FirstFailedCheckOf(List<Check> checks)
    {
        string failed = null;
        foreach (Check check in checks)
        {
            bool passed;
            try
            {
                passed = check.passes();
            }
            catch (Exception exception)
            {
                Debug.LogException(exception);
                passed = false;
            }
            if (!passed)
            {
                failed = check.name;
                break;
            }
        }
        return failed;
    }

    // Says the checks' outcome (with the screenshot's file, when one is due) and quits.
    void Report()
    {
        string failed = m_FailedCheck;
        if (failed == null && ScreenshotIsDue() && !WaitForScreenshotFile(m_ScreenshotPath))
            failed = "the screenshot " + m_ScreenshotPath + " was not written";
        if (failed == null)
        {
            Debug.Log("SampleGame: " + m_UpdatesAtChecks + " frames, checks passed");
            if (Application.HasARGV("sample-image-conversion"))
                LogImageConversion();
        }
        else
        {
            Environment.ExitCode = kFailedChecksExitCode;
            Debug.LogError("SampleGame: check failed: " + failed + " (frame " + Time.frameCount + ", time " + Time.time + ", waited from " +
                           m_WaitBegan + " to " + m_WaitEnded + ", invoked " + m_Invocations + " times at " + m_InvokedAt + ", notes " +
                           (notes == null ? "missing" : "\"" + notes.text + "\"") + ", records: " +
                           UnexpectedRecordsText() + ")");
        }
        // A run whose sound SDL's disk driver writes to a file waits for the whole of it.
        if (Environment.GetEnvironmentVariable("SDL_AUDIODRIVER") == "disk" && SoundStillPlaying())
        {
            m_QuitHeld = true;
            m_QuitHeldSince = Time.realtimeSinceStartup;
            return;
        }
        Application.Quit();
    }

    void StartSound()
    {
        if (soundSeconds <= 0.0f || m_SoundStart >= 0.0)
            return;
        double now = AudioSettings.dspTime;
        if (m_FirstUpdateDspTime < 0.0)
            m_FirstUpdateDspTime = now;
        Transform speaker = transform.Find("Speaker");
        if (speaker == null || now < m_FirstUpdateDspTime + 0.1)
            return;
        m_SoundStart = now;
        s_SoundEndsAt = now + soundSeconds;
        speaker.gameObject.SetActive(true);
    }

    // Whether a scene may sound now without falling under the game's own sound, which the sound
    // check holds to its model alone: after it ended, or with no sound to wait for (audio off,
    // or none asked for).
    public static bool GameSoundIsOver()
    {
        double now = AudioSettings.dspTime;
        return now <= 0.0 || (s_SoundEndsAt >= 0.0 && now >= s_SoundEndsAt);
    }

    // With audio off the sound clock stays at 0: nothing is waited for.
    bool SoundStillPlaying()
    {
        double now = AudioSettings.dspTime;
        return soundSeconds > 0.0f && now > 0.0 && (m_SoundStart < 0.0 || now < m_SoundStart + soundSeconds || now < s_SoundHeldUntil);
    }

    // A scene's script whose sound the run's capture must hold until the sound clock's time.
    public static void HoldSoundUntil(double dspTime)
    {
        if (dspTime > s_SoundHeldUntil)
            s_SoundHeldUntil = dspTime;
    }
}

// The work a quit leaves to the end of the process (-sample-exit-file): what the scripting
// runtime's end must still do when the player returns, however it ends.
sealed class ExitWork
{
    static ExitWork s_Kept;
    readonly string m_Path;

    ExitWork(string path) { m_Path = path; }

    ~ExitWork() { File.AppendAllText(m_Path, "finalizer\n"); }

    public static void Leave(string path)
    {
        if (s_Kept != null)
            return;
        File.WriteAllText(path, "");
        AppDomain.CurrentDomain.ProcessExit += (sender, arguments) => File.AppendAllText(path, "process exit\n");
        s_Kept = new ExitWork(path);
        var thread = new System.Threading.Thread(() =>
        {
            System.Threading.Thread.Sleep(50);
            File.AppendAllText(path, "thread\n");
        });
        thread.IsBackground = false;
        thread.Start();
    }
}
