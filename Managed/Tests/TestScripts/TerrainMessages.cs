using MorixEngine;

// Logs every change its terrain data announces: its game object's name and the flags.
public class TerrainChangeLogScript : MonoBehaviour
{
    void OnTerrainChanged(int flags) { ScriptLog.Add(name + " " + flags); }
}
