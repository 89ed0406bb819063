using MorixEngine;

namespace Morix.Tests
{
    // The preferences as scripts use them.
    public static class PreferenceScripts
    {
        // Each typed value under its key, the defaults for the others, then the key deleted.
        public static string TypedValues()
        {
            PlayerPrefs.SetInt("count", 7);
            PlayerPrefs.SetFloat("volume", 0.25f);
            PlayerPrefs.SetString("name", "Ada Lovelace \u00e9");
            string read = PlayerPrefs.GetInt("count") + " " + PlayerPrefs.GetFloat("volume") + " " + PlayerPrefs.GetString("name") +
                          " / " + PlayerPrefs.GetInt("volume", -1) + " " + PlayerPrefs.GetFloat("count", -1f) + " " +
                          PlayerPrefs.GetString("missing", "fallback") + " " + PlayerPrefs.GetString("missing", null).Length;
            PlayerPrefs.DeleteKey("count");
            return read + " / " + PlayerPrefs.HasKey("count") + " " + PlayerPrefs.HasKey("volume");
        }

        // A null key is the empty key, a null string value the empty string.
        public static string NullKey()
        {
            PlayerPrefs.SetInt(null, 5);
            string read = PlayerPrefs.GetInt("") + " " + PlayerPrefs.HasKey(null) + " " + PlayerPrefs.HasKey("");
            PlayerPrefs.SetString("text", null);
            read += " [" + PlayerPrefs.GetString("text", "default") + "]";
            PlayerPrefs.DeleteKey(null);
            return read + " " + PlayerPrefs.HasKey("");
        }

        public static void SetAndSave(string key, int value)
        {
            PlayerPrefs.SetInt(key, value);
            PlayerPrefs.Save();
        }

        public static void DeleteAll() { PlayerPrefs.DeleteAll(); }

        public static bool HasKey(string key) { return PlayerPrefs.HasKey(key); }
    }
}
