using System;
using System.Text;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // Resources and text assets as scripts use them; objects are described as
    // "<class>:<name>", a missing one as "null".
    public static class ResourceScripts
    {
        static ResourceRequest s_Request;
        static AsyncOperation s_Collection;

        static string Describe(Object found) { return found == null ? "null" : found.GetType().Name + ":" + found.name; }

        static Type TypeNamed(string name)
        {
            switch (name)
            {
                case "Object": return typeof(Object);
                case "TextAsset": return typeof(TextAsset);
                case "GameObject": return typeof(GameObject);
                case "Transform": return typeof(Transform);
                case "Component": return typeof(Component);
                case "null": return null;
            }
            throw new ArgumentException(name);
        }

        public static string Load(string path, string typeName)
        {
            return Outcome.Value(() => Describe(Resources.Load(path, TypeNamed(typeName))));
        }

        public static string LoadAll(string path, string typeName)
        {
            return Outcome.Value(() =>
            {
                Object[] all = Resources.LoadAll(path, TypeNamed(typeName));
                StringBuilder text = new StringBuilder(all.GetType().GetElementType().Name + "[" + all.Length + "]");
                foreach (Object found in all)
                    text.Append(" ").Append(Describe(found));
                return text.ToString();
            });
        }

        public static string Builtin(string typeName, string path)
        {
            return Outcome.Value(() => Describe(Resources.GetBuiltinResource(TypeNamed(typeName), path)));
        }

        public static string FindAll(string typeName)
        {
            return Outcome.Value(() =>
            {
                Object[] all = Resources.FindObjectsOfTypeAll(TypeNamed(typeName));
                return all == null ? "null" : all.Length.ToString();
            });
        }

        public static string Unload(string path)
        {
            return Outcome.Of(() => Resources.UnloadAsset(Resources.Load(path)));
        }

        public static string UnloadNull() { return Outcome.Of(() => Resources.UnloadAsset(null)); }

        // "<text>|<byte count>|<first bytes>".
        public static string Text(string path)
        {
            TextAsset asset = (TextAsset)Resources.Load(path, typeof(TextAsset));
            byte[] bytes = asset.bytes;
            StringBuilder text = new StringBuilder(asset.text + "|" + bytes.Length + "|");
            foreach (byte b in bytes)
                text.Append(b.ToString("x2"));
            return text.ToString();
        }

        public static string StartLoad(string path)
        {
            s_Request = Resources.LoadAsync(path, typeof(TextAsset));
            return s_Request.GetType().Name + " " + s_Request.isDone;
        }

        public static string HeldRequest() { return s_Request.isDone + " " + Describe(s_Request.asset); }

        public static string StartCollection()
        {
            s_Collection = Resources.UnloadUnusedAssets();
            return s_Collection.GetType().Name + " " + s_Collection.isDone;
        }

        public static string HeldCollection() { return s_Collection.isDone.ToString(); }

        public static void Release()
        {
            s_Request = null;
            s_Collection = null;
        }

        // A text asset made by a script: its native side exists, named and empty.
        public static string MadeTextAsset()
        {
            TextAsset made = new TextAsset();
            made.name = "made";
            string result = Describe(made) + " [" + made.text + "] " + made.bytes.Length;
            Object.DestroyImmediate(made);
            return result;
        }

        public static string DestroyedTextAsset()
        {
            TextAsset made = new TextAsset();
            Object.DestroyImmediate(made);
            return Outcome.Value(() => made.text) + " / " + Outcome.Value(() => made.bytes);
        }
    }
}
