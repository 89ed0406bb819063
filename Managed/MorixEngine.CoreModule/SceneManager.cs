using System;

namespace MorixEngine.SceneManagement
{
    // A loaded scene as scripts see it: the engine's handle of the scene.
    public struct Scene
    {
        int m_Handle;

        internal Scene(int handle)
        {
            m_Handle = handle;
        }

        public int handle
        {
            get { return m_Handle; }
        }
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    // The engine tells scripts of scene loads, unloads and changes of the active scene.
    public static class SceneManager
    {
        public static event Action<Scene, LoadSceneMode> sceneLoaded;
        public static event Action<Scene> sceneUnloaded;
        public static event Action<Scene, Scene> activeSceneChanged;

        static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode)
        {
            if (sceneLoaded != null)
                sceneLoaded(scene, mode);
        }

        static void Internal_SceneUnloaded(Scene scene)
        {
            if (sceneUnloaded != null)
                sceneUnloaded(scene);
        }

        static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene)
        {
            if (activeSceneChanged != null)
                activeSceneChanged(previousActiveScene, newActiveScene);
        }
    }
}
