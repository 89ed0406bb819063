using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace MorixEngine.SceneManagement
{
    // A scene as scripts see it: the engine's handle of the scene, 0 for none. Every query of
    // a value that names no scene answers null, -1, 0 or false; the objects kept across loads
    // belong to the "DontDestroyOnLoad" scene, which is valid too.
    public struct Scene
    {
        int m_Handle;

        internal enum LoadingState
        {
            NotLoaded = 0,
            Loading = 1,
            Loaded = 2,
            Unloading = 3,
        }

        internal Scene(int handle)
        {
            m_Handle = handle;
        }

        public int handle
        {
            get { return m_Handle; }
        }

        public bool IsValid() { return IsValidInternal(m_Handle); }

        public string path { get { return GetPathInternal(m_Handle); } }

        // A saved scene is named after its file: only created scenes take a new name.
        public string name
        {
            get { return GetNameInternal(m_Handle); }
            set { SetNameInternal(m_Handle, value); }
        }

        internal string guid { get { return GetGUIDInternal(m_Handle); } }

        public bool isLoaded { get { return GetIsLoadedInternal(m_Handle); } }

        internal LoadingState loadingState { get { return (LoadingState)GetLoadingStateInternal(m_Handle); } }

        public bool isDirty { get { return GetIsDirtyInternal(m_Handle); } }

        public int buildIndex { get { return GetBuildIndexInternal(m_Handle); } }

        public int rootCount { get { return GetRootCountInternal(m_Handle); } }

        public GameObject[] GetRootGameObjects()
        {
            List<GameObject> roots = new List<GameObject>();
            GetRootGameObjects(roots);
            return roots.ToArray();
        }

        // Fills the list with the game objects of the scene's roots, in their order.
        public void GetRootGameObjects(List<GameObject> rootGameObjects)
        {
            if (rootGameObjects == null)
                throw new ArgumentNullException("rootGameObjects");
            rootGameObjects.Clear();
            GetRootGameObjectsInternal(m_Handle, rootGameObjects);
        }

        public static bool operator ==(Scene a, Scene b) { return a.m_Handle == b.m_Handle; }
        public static bool operator !=(Scene a, Scene b) { return a.m_Handle != b.m_Handle; }

        public override bool Equals(object other) { return other is Scene && m_Handle == ((Scene)other).m_Handle; }
        public override int GetHashCode() { return m_Handle; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool IsValidInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetPathInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetNameInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void SetNameInternal(int sceneHandle, string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string GetGUIDInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetIsLoadedInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetLoadingStateInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetIsDirtyInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetBuildIndexInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int GetRootCountInternal(int sceneHandle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void GetRootGameObjectsInternal(int sceneHandle, List<GameObject> rootGameObjects);
    }

    public enum LoadSceneMode
    {
        Single = 0,
        Additive = 1,
    }

    // The list of scenes, the active scene, and scripts' changes to them. The engine tells
    // scripts of scene loads, unloads and changes of the active scene.
    public static class SceneManager
    {
        public static event Action<Scene, LoadSceneMode> sceneLoaded;
        public static event Action<Scene> sceneUnloaded;
        public static event Action<Scene, Scene> activeSceneChanged;

        // Loading and unloading scenes count; the "DontDestroyOnLoad" scene does not.
        public static extern int sceneCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int sceneCountInBuildSettings
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Scene GetActiveScene()
        {
            Scene scene;
            INTERNAL_CALL_GetActiveScene(out scene);
            return scene;
        }

        // False when the scene is active already; an invalid or unloaded scene throws.
        public static bool SetActiveScene(Scene scene)
        {
            return INTERNAL_CALL_SetActiveScene(ref scene);
        }

        public static Scene GetSceneAt(int index)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneAt(index, out scene);
            return scene;
        }

        // No scene (handle 0) when the listed scene of that index is not loaded.
        public static Scene GetSceneByBuildIndex(int buildIndex)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByBuildIndex(buildIndex, out scene);
            return scene;
        }

        public static Scene GetSceneByName(string name)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByName(name, out scene);
            return scene;
        }

        public static Scene GetSceneByPath(string scenePath)
        {
            Scene scene;
            INTERNAL_CALL_GetSceneByPath(scenePath, out scene);
            return scene;
        }

        // A new empty loaded scene; a name taken already, in any letter case, throws.
        public static Scene CreateScene(string sceneName)
        {
            Scene scene;
            INTERNAL_CALL_CreateScene(sceneName, out scene);
            return scene;
        }

        // The source's roots join the destination after its own, and the source is unloaded.
        public static void MergeScenes(Scene sourceScene, Scene destinationScene)
        {
            INTERNAL_CALL_MergeScenes(ref sourceScene, ref destinationScene);
        }

        // A root game object becomes the scene's last root.
        public static void MoveGameObjectToScene(GameObject go, Scene scene)
        {
            INTERNAL_CALL_MoveGameObjectToScene(go, ref scene);
        }

        // Loads by build index or by name or path (a scene listed in the build settings or
        // held by a loaded asset bundle); the load completes in the next frame. A scene that
        // cannot be found logs an error.
        public static void LoadScene(int sceneBuildIndex)
        {
            LoadScene(sceneBuildIndex, LoadSceneMode.Single);
        }

        public static void LoadScene(int sceneBuildIndex, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, true);
        }

        public static void LoadScene(string sceneName)
        {
            LoadScene(sceneName, LoadSceneMode.Single);
        }

        public static void LoadScene(string sceneName, LoadSceneMode mode)
        {
            LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, true);
        }

        // The same in the background; null when the scene cannot be found. The new scene is
        // listed (as loading) at once.
        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex)
        {
            return LoadSceneAsync(sceneBuildIndex, LoadSceneMode.Single);
        }

        public static AsyncOperation LoadSceneAsync(int sceneBuildIndex, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(null, sceneBuildIndex, mode == LoadSceneMode.Additive, false);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName)
        {
            return LoadSceneAsync(sceneName, LoadSceneMode.Single);
        }

        public static AsyncOperation LoadSceneAsync(string sceneName, LoadSceneMode mode)
        {
            return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode.Additive, false);
        }

        // Unloads at once; false when the scene cannot be unloaded (the last loaded scene, the
        // "DontDestroyOnLoad" scene).
        public static bool UnloadScene(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneInternal(ref scene);
        }

        // A name with a '/' is taken as a path below "Assets/" (the extension may be left
        // out); an index or name that names no listed scene throws. Not from physics
        // callbacks: there only the asynchronous unload is allowed.
        public static bool UnloadScene(int sceneBuildIndex)
        {
            bool success;
            UnloadSceneNameIndexInternal("", sceneBuildIndex, true, out success);
            return success;
        }

        public static bool UnloadScene(string sceneName)
        {
            bool success;
            UnloadSceneNameIndexInternal(sceneName, -1, true, out success);
            return success;
        }

        // Null when the scene cannot be unloaded.
        public static AsyncOperation UnloadSceneAsync(int sceneBuildIndex)
        {
            bool success;
            return UnloadSceneNameIndexInternal("", sceneBuildIndex, false, out success);
        }

        public static AsyncOperation UnloadSceneAsync(string sceneName)
        {
            bool success;
            return UnloadSceneNameIndexInternal(sceneName, -1, false, out success);
        }

        public static AsyncOperation UnloadSceneAsync(Scene scene)
        {
            return INTERNAL_CALL_UnloadSceneAsyncInternal(ref scene);
        }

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

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetActiveScene(out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetActiveScene(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneAt(int index, out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByBuildIndex(int buildIndex, out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByName(string name, out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetSceneByPath(string scenePath, out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateScene(string sceneName, out Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MergeScenes(ref Scene sourceScene, ref Scene destinationScene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveGameObjectToScene(GameObject go, ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation LoadSceneAsyncNameIndexInternal(string sceneName, int sceneBuildIndex, bool isAdditive, bool mustCompleteNextFrame);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation UnloadSceneNameIndexInternal(string sceneName, int sceneBuildIndex, bool immediately, out bool outSuccess);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_UnloadSceneInternal(ref Scene scene);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern AsyncOperation INTERNAL_CALL_UnloadSceneAsyncInternal(ref Scene scene);
    }

    // Scenes of the build settings by path and index.
    public static class SceneUtility
    {
        // -1 for a path the build settings do not list (and for a scene of an asset bundle).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetBuildIndexByScenePath(string scenePath);

        // "" for an index outside the build settings.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetScenePathByBuildIndex(int buildIndex);
    }
}
