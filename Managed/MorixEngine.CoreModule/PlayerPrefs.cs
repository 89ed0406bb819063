using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public sealed class PlayerPrefsException : Exception
    {
        public PlayerPrefsException(string error) : base(error)
        {
        }
    }

    // Small settings kept for the user between runs, typed values under string keys, written
    // to the preferences file by Save and when the player quits.
    public class PlayerPrefs
    {
        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PlayerPrefsException("Could not store preference value");
        }

        public static void SetFloat(string key, float value)
        {
            if (!TrySetFloat(key, value))
                throw new PlayerPrefsException("Could not store preference value");
        }

        public static void SetString(string key, string value)
        {
            if (!TrySetSetString(key, value))
                throw new PlayerPrefsException("Could not store preference value");
        }

        public static int GetInt(string key) { return GetInt(key, 0); }
        public static float GetFloat(string key) { return GetFloat(key, 0f); }
        public static string GetString(string key) { return GetString(key, ""); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetInt(string key, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetFloat(string key, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool TrySetSetString(string key, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetInt(string key, int defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetFloat(string key, float defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetString(string key, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteKey(string key);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeleteAll();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Save();
    }
}
