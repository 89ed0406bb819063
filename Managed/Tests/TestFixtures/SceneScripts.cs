using System;
using System.Reflection;
using MorixEngine;
using MorixEngine.SceneManagement;

namespace Morix.Tests
{
    // Scripts listing, querying, creating, merging, activating and unloading scenes. Scenes
    // travel to and from the test as their handles; answers are text.
    public static class SceneScripts
    {
        static unsafe Scene Of(int handle)
        {
            Scene scene = new Scene();
            *(int*)&scene = handle;
            return scene;
        }

        static object Internal(Scene scene, string property)
        {
            return typeof(Scene).GetProperty(property, BindingFlags.Instance | BindingFlags.NonPublic).GetValue(scene, null);
        }

        static string Text(object value) { return value == null ? "null" : value.ToString(); }

        public static string Describe(int handle)
        {
            Scene scene = Of(handle);
            return "valid=" + scene.IsValid() + " name=" + Text(scene.name) + " path=" + Text(scene.path) + " build=" + scene.buildIndex +
                   " loaded=" + scene.isLoaded + " state=" + Convert.ToInt32(Internal(scene, "loadingState")) + " roots=" + scene.rootCount +
                   " dirty=" + scene.isDirty + " guid=" + Text(Internal(scene, "guid"));
        }

        // The count, the listed handles, the active scene's handle, the build settings' count.
        public static string List()
        {
            string text = SceneManager.sceneCount + ":";
            for (int i = 0; i < SceneManager.sceneCount; ++i)
                text += " " + SceneManager.GetSceneAt(i).handle;
            return text + " active " + SceneManager.GetActiveScene().handle + " built " + SceneManager.sceneCountInBuildSettings;
        }

        public static string GetAt(int index) { return Outcome.Value(() => SceneManager.GetSceneAt(index).handle); }
        public static string ByBuildIndex(int index) { return Outcome.Value(() => SceneManager.GetSceneByBuildIndex(index).handle); }
        public static int ByName(string name) { return SceneManager.GetSceneByName(name).handle; }
        public static int ByPath(string path) { return SceneManager.GetSceneByPath(path).handle; }
        public static string SetActive(int handle) { return Outcome.Value(() => SceneManager.SetActiveScene(Of(handle))); }
        public static string Create(string name) { return Outcome.Value(() => SceneManager.CreateScene(name).handle); }

        public static string SetName(int handle, string name)
        {
            return Outcome.Value(() =>
            {
                Scene scene = Of(handle);
                scene.name = name;
                return scene.name;
            });
        }

        public static string Merge(int source, int destination)
        {
            return Outcome.Value(() =>
            {
                SceneManager.MergeScenes(Of(source), Of(destination));
                return "merged";
            });
        }

        public static string Move(GameObject gameObject, int handle)
        {
            return Outcome.Value(() =>
            {
                SceneManager.MoveGameObjectToScene(gameObject, Of(handle));
                return "moved";
            });
        }

        public static string Unload(int handle) { return Outcome.Value(() => SceneManager.UnloadScene(Of(handle))); }

        // The operation the last load or asynchronous unload of a script returned.
        static AsyncOperation s_Operation;

        static string Held(AsyncOperation operation)
        {
            s_Operation = operation;
            return operation == null ? "null" : "operation";
        }

        static LoadSceneMode Mode(bool additive) { return additive ? LoadSceneMode.Additive : LoadSceneMode.Single; }

        // By name unless the name is null, else by build index.
        public static string LoadAsync(string name, int index, bool additive)
        {
            return Held(name != null ? SceneManager.LoadSceneAsync(name, Mode(additive)) : SceneManager.LoadSceneAsync(index, Mode(additive)));
        }

        public static void LoadNow(string name, int index, bool additive)
        {
            if (name != null)
                SceneManager.LoadScene(name, Mode(additive));
            else
                SceneManager.LoadScene(index, Mode(additive));
        }

        public static string UnloadAsync(string name, int index)
        {
            return Outcome.Value(() => Held(name != null ? SceneManager.UnloadSceneAsync(name) : SceneManager.UnloadSceneAsync(index)));
        }

        public static string UnloadSceneAsync(int handle) { return Outcome.Value(() => Held(SceneManager.UnloadSceneAsync(Of(handle)))); }

        public static string UnloadNow(string name, int index)
        {
            return Outcome.Value(() => name != null ? SceneManager.UnloadScene(name) : SceneManager.UnloadScene(index));
        }

        public static string HeldOperation()
        {
            if (s_Operation == null)
                return "null";
            return s_Operation.GetType().FullName + " done=" + s_Operation.isDone + (s_Operation.isDone ? " progress=" + s_Operation.progress : "");
        }

        // Lets the held operation go now, through the finalizer's own call, so that no scene
        // outlives the test in an operation waiting for its finalizer.
        public static void ReleaseHeldOperation()
        {
            if (s_Operation != null)
                typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(s_Operation, null);
            s_Operation = null;
        }

        // The roots, filled into a list made with the given capacity (and one stale item), and
        // the capacity after.
        public static GameObject[] Roots(int handle, int capacity, out int capacityAfter)
        {
            System.Collections.Generic.List<GameObject> roots = new System.Collections.Generic.List<GameObject>(capacity);
            roots.Add(null);
            Of(handle).GetRootGameObjects(roots);
            capacityAfter = roots.Capacity;
            return roots.ToArray();
        }

        public static int BuildIndexOf(string path) { return SceneUtility.GetBuildIndexByScenePath(path); }
        public static string PathOf(int index) { return SceneUtility.GetScenePathByBuildIndex(index); }
    }
}
