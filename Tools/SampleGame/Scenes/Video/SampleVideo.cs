using System.Text;
using MorixEngine;
using MorixEngine.Video;

// In the video scene: plays the cube's two VideoPlayers when the scene starts (A from the clip
// into the cube's render texture with its sound, B from a file URL onto the camera's far plane),
// then logs, for scripts/run's check against an independent decode (check_video_log.py):
//   SampleGame: video <A|B>: frame <engine frame> time <wall seconds> <event>
//   SampleGame: video <A|B>: frame <f> time <t> presented <index>[ texels x,y=r,g,b ...]
//   SampleGame: video A: frame <f> time <t> held <index> texels x,y=r,g,b ...
//   SampleGame: video A: frame 0 time <t> readBack <true|false: headless, no texels>
//   SampleGame: video B: frame 0 time <t> url <file URL>
// the texels of A's render texture read back at each presented frame (x and y from the
// picture's top left). Once A has looped and the scene has played the pause frame, A pauses and
// seeks to the seek frame; the picture it holds is logged for kHeldFrames frames after the seek.
public class SampleVideo : MonoBehaviour
{
    // Set while the scene still waits for what it logs (the driver holds its last frame).
    internal static bool s_Busy;

    const int kHeldFrames = 10;
    const double kGiveUpSeconds = 30.0;
    const double kHeardSeconds = 4.0;
    // The scene's frames are paced so that its wall-clock seconds take a bounded number of the
    // run's frames (the clip loops after three seconds, some 100 frames). At 20 frames a second the
    // playback skips frames and their sound.
    const int kSceneFrameRate = 30;

    // Written by the builder's configuration: the pause frame, the seek target and the texels.
    public int pauseFrame = 60;
    public int seekFrame = 45;
    public int[] texelX = new int[0];
    public int[] texelY = new int[0];

    VideoPlayer m_Clip;
    VideoPlayer m_Url;
    Texture2D m_ReadBack;
    readonly System.Diagnostics.Stopwatch m_Wall = System.Diagnostics.Stopwatch.StartNew();
    int m_Frames;
    bool m_ClipLooped;
    bool m_UrlLooped;
    bool m_Paused;
    bool m_Sought;
    int m_Held;
    int m_PreviousFrameRate;
    bool m_Paced;
    // Without a graphics device (headless) nothing is drawn: no texels are read back.
    bool m_ReadsBack;
    // Set until the players start (after the game's own sound).
    bool m_Waiting;

    void Start()
    {
        foreach (VideoPlayer player in GetComponents<VideoPlayer>())
        {
            if (player.source == VideoSource.VideoClip)
                m_Clip = player;
            else
                m_Url = player;
        }
        if (m_Clip == null || m_Url == null || m_Clip.targetTexture == null)
        {
            Debug.LogError("SampleGame: " + name + " has not the two video players (clip into a render texture, URL)");
            return;
        }
        s_Busy = true;
        m_PreviousFrameRate = Application.targetFrameRate;
        Application.targetFrameRate = kSceneFrameRate;
        m_Paced = true;
        Watch(m_Clip, "A");
        Watch(m_Url, "B");
        m_Clip.waitForFirstFrame = true;
        m_Url.waitForFirstFrame = true;
        m_Clip.sendFrameReadyEvents = true;
        m_Url.sendFrameReadyEvents = true;
        m_ReadBack = new Texture2D(m_Clip.targetTexture.width, m_Clip.targetTexture.height, TextureFormat.RGBA32, false);
        const int nullDeviceType = 4;
        m_ReadsBack = SystemInfo.graphicsDeviceType != nullDeviceType;
        Log("A", "readBack " + (m_ReadsBack ? "true" : "false"));
        // The file B plays is the clip's copy in the data folder the game runs from (the builder
        // may have written it elsewhere, a variant's build folder, before it was moved): the log's
        // checks decode it themselves.
        m_Url.url = "file://" + Application.dataPath + "/" + System.IO.Path.GetFileName(m_Url.url);
        Log("B", "url " + m_Url.url);
        m_Waiting = true;
    }

    // The players start once the game's own sound is over: the sound check holds that to its
    // model alone, and the video's track to the peer's decode.
    void StartPlaying()
    {
        m_Waiting = false;
        m_Wall.Reset();
        m_Wall.Start();
        m_Clip.Play();
        m_Url.Play();
        SampleDriver.HoldSoundUntil(AudioSettings.dspTime + kHeardSeconds);
    }

    void Watch(VideoPlayer player, string which)
    {
        player.prepareCompleted += source => Log(which, "prepareCompleted");
        player.started += source => Log(which, "started");
        player.seekCompleted += source =>
        {
            Log(which, "seekCompleted");
            if (source == m_Clip)
                m_Sought = true;
        };
        player.loopPointReached += source =>
        {
            Log(which, "loopPointReached");
            if (source == m_Clip)
                m_ClipLooped = true;
            else
                m_UrlLooped = true;
        };
        player.errorReceived += (source, message) => Log(which, "errorReceived " + message);
        player.frameReady += (source, index) =>
            Log(which, "presented " + index + (source == m_Clip ? Texels() : ""));
    }

    string Prefix(string which)
    {
        return "SampleGame: video " + which + ": frame " + m_Frames + " time " +
               (m_Wall.ElapsedTicks / (double)System.Diagnostics.Stopwatch.Frequency).ToString("F4", System.Globalization.CultureInfo.InvariantCulture) + " ";
    }

    void Log(string which, string what) { Debug.Log(Prefix(which) + what); }

    // The texels of A's render texture, read back from the target (its rows run from the bottom).
    string Texels()
    {
        if (!m_ReadsBack)
            return "";
        RenderTexture target = m_Clip.targetTexture;
        RenderTexture previous = RenderTexture.active;
        RenderTexture.active = target;
        m_ReadBack.ReadPixels(new Rect(0, 0, target.width, target.height), 0, 0, false);
        m_ReadBack.Apply(false);
        RenderTexture.active = previous;
        Color32[] texels = m_ReadBack.GetPixels32();
        var text = new StringBuilder(" texels");
        for (int i = 0; i < texelX.Length && i < texelY.Length; ++i)
        {
            Color32 texel = texels[(target.height - 1 - texelY[i]) * target.width + texelX[i]];
            text.Append(" " + texelX[i] + "," + texelY[i] + "=" + texel.r + "," + texel.g + "," + texel.b);
        }
        return text.ToString();
    }

    void Update()
    {
        if (m_Clip == null)
            return;
        if (m_Waiting)
        {
            if (SampleDriver.GameSoundIsOver())
                StartPlaying();
            return;
        }
        ++m_Frames;
        if (!m_Paused && m_ClipLooped && m_Frames >= pauseFrame)
        {
            m_Paused = true;
            m_Clip.Pause();
            Log("A", "paused, seeking to " + seekFrame);
            m_Clip.frame = seekFrame;
        }
    }

    void LateUpdate()
    {
        if (m_Clip == null || !s_Busy)
            return;
        // The picture A holds while paused, once the seek has landed and presented.
        if (m_Sought && m_Held < kHeldFrames && m_Frames > 0)
        {
            ++m_Held;
            Log("A", "held " + m_Clip.frame + Texels());
        }
        double seconds = m_Wall.ElapsedTicks / (double)System.Diagnostics.Stopwatch.Frequency;
        if ((m_Held >= kHeldFrames && m_UrlLooped) || seconds > kGiveUpSeconds)
        {
            s_Busy = false;
            Log("A", "done");
            Unpace();
        }
    }

    void Unpace()
    {
        if (m_Paced)
            Application.targetFrameRate = m_PreviousFrameRate;
        m_Paced = false;
    }

    void OnDestroy() { Unpace(); }
}
