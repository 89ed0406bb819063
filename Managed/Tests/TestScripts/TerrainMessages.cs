using MorixEngine;

// Logs every change its terrain data announces, with the flags.
public class TerrainChangeLogScript : MonoBehaviour
{
    void OnTerrainChanged(int flags) { ScriptLog.Add("terrain " + flags); }
}
