using System;
using System.Collections.Generic;
using MorixEngine;
using MorixEngine.SceneManagement;

// The realtime-GI scenes' part of the driver: the game's option
//   -sample-gi-loads          instead of the list, loads the realtime-GI scenes through
//                             SceneManager's asynchronous calls, each once the one before is
//                             done and 5 frames have run: "RealtimeGI" (replacing the first
//                             scene) at frame 1, "RealtimeGI2" additively, then unloads
//                             "RealtimeGI2" and loads the first listed scene in their place,
//                             logging "SampleGame: GI loads: ..." at each step; a scene the game
//                             does not list is refused, one that does not load fails the checks
public partial class SampleDriver
{
    // With -sample-gi-loads: the step of the realtime-GI loads (-1: not asked), the frame its
    // operation finished (-1: still running) and that operation.
    int m_GILoadStep = -1;
    int m_GILoadDoneFrame = -1;
    AsyncOperation m_GILoad;
    static readonly string[] kGILoadScenes = { "RealtimeGI", "RealtimeGI2" };
    const int kGILoadSettleFrames = 5;

    internal static readonly bool s_RealtimeGIJoins = JoinKind(new RealtimeGIDriving());

    sealed class RealtimeGIDriving : KindDriving
    {
        public override bool ReadOptions(SampleDriver driver, bool refused) { return driver.ReadGILoadsOption(refused); }

        public override bool PlaysScenes(SampleDriver driver)
        {
            if (driver.m_GILoadStep < 0)
                return false;
            driver.StepGILoads();
            return true;
        }
    }

    bool ReadGILoadsOption(bool refused)
    {
        if (Application.HasARGV("sample-gi-loads"))
        {
            foreach (string name in kGILoadScenes)
                if (Array.IndexOf(sceneNames, name) < 0)
                {
                    Debug.LogError("SampleGame: -sample-gi-loads needs the listed scene " + name);
                    refused = true;
                }
            if (!refused)
            {
                m_GILoadStep = 0;
                m_SceneListFrom = -1;
                DontDestroyOnLoad(gameObject);
                s_Kept = this;
            }
        }
        return refused;
    }

    // One step of -sample-gi-loads a frame: the next operation once the last is done and has
    // settled for its frames.
    void StepGILoads()
    {
        if (m_GILoadStep > 4 || m_SceneFailure != null)
            return;
        if (m_GILoad != null)
        {
            if (!m_GILoad.isDone)
                return;
            if (m_GILoadDoneFrame < 0)
            {
                m_GILoadDoneFrame = Time.frameCount;
                Debug.Log("SampleGame: GI loads: step " + m_GILoadStep + " done at frame " + Time.frameCount + "; scenes loaded: " + LoadedSceneNames());
            }
            if (Time.frameCount - m_GILoadDoneFrame < kGILoadSettleFrames)
                return;
        }
        m_GILoadDoneFrame = -1;
        ++m_GILoadStep;
        switch (m_GILoadStep)
        {
            case 1:
                m_LeftFirstScene = true;
                m_FrameLeftFirstScene = Time.frameCount;
                m_FirstSceneFailure = FirstFailedCheckOf(FirstSceneChecks());
                Debug.Log("SampleGame: GI loads: loading " + kGILoadScenes[0] + " asynchronously at frame " + Time.frameCount);
                m_GILoad = SceneManager.LoadSceneAsync(kGILoadScenes[0]);
                break;
            case 2:
                Debug.Log("SampleGame: GI loads: loading " + kGILoadScenes[1] + " additively at frame " + Time.frameCount);
                m_GILoad = SceneManager.LoadSceneAsync(kGILoadScenes[1], LoadSceneMode.Additive);
                break;
            case 3:
                Debug.Log("SampleGame: GI loads: unloading " + kGILoadScenes[1] + " at frame " + Time.frameCount);
                m_GILoad = SceneManager.UnloadSceneAsync(kGILoadScenes[1]);
                break;
            case 4:
                Debug.Log("SampleGame: GI loads: loading " + sceneNames[0] + " in their place at frame " + Time.frameCount);
                m_GILoad = SceneManager.LoadSceneAsync(sceneNames[0]);
                break;
            default:
                Debug.Log("SampleGame: GI loads: all done at frame " + Time.frameCount);
                return;
        }
        if (m_GILoad == null)
            m_SceneFailure = "the GI loads' step " + m_GILoadStep + " started";
    }

    static string LoadedSceneNames()
    {
        var names = new List<string>();
        for (int i = 0; i < SceneManager.sceneCount; ++i)
        {
            Scene scene = SceneManager.GetSceneAt(i);
            if (scene.isLoaded)
                names.Add(scene.name);
        }
        return string.Join(", ", names.ToArray());
    }
}
