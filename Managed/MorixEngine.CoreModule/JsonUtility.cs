using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // A script's own objects to JSON text and back: the fields the engine serializes, one member
    // each. Plain serializable classes and structs, script components and scriptable objects are
    // written and overwritten; new instances are made of plain classes and structs only.
    public static class JsonUtility
    {
        public static string ToJson(object obj)
        {
            return ToJson(obj, false);
        }

        // Indented by four blanks per level when prettyPrint is set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        // Null for a null or empty text.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        public static T FromJson<T>(string json)
        {
            return (T)FromJson(json, typeof(T));
        }

        // Only the fields the text names change.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
