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
