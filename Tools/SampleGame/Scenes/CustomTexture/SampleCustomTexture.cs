using System.Collections.Generic;
using MorixEngine;

// In a listed scene: gives the custom render texture its renderer's material shows the update
// zones the builder wrote here when the scene starts, then asks for its initialisation and one
// update, which the next frame draws. It logs how many zones the texture holds after.
public class SampleCustomTexture : MonoBehaviour
{
    // Written by the builder: centre x, centre y, size x and size y of each zone, as fractions of
    // the texture.
    public float[] zones;

    void Start()
    {
        Renderer target = GetComponent<Renderer>();
        CustomRenderTexture texture = target != null ? target.sharedMaterial.mainTexture as CustomRenderTexture : null;
        if (texture == null || zones == null || zones.Length == 0 || zones.Length % 4 != 0)
        {
            Debug.LogError("SampleGame: " + name + " has no custom render texture or no zones to give it");
            return;
        }
        var set = new CustomRenderTextureUpdateZone[zones.Length / 4];
        for (int i = 0; i < set.Length; ++i)
        {
            set[i].updateZoneCenter = new Vector3(zones[4 * i], zones[4 * i + 1], 0.5f);
            set[i].updateZoneSize = new Vector3(zones[4 * i + 2], zones[4 * i + 3], 1.0f);
            set[i].rotation = 0.0f;
            set[i].passIndex = -1;
            set[i].needSwap = false;
        }
        texture.SetUpdateZones(set);
        texture.Initialize();
        texture.Update();
        var held = new List<CustomRenderTextureUpdateZone>();
        texture.GetUpdateZones(held);
        Debug.Log("SampleGame: " + name + " gave " + set.Length + " update zones to " + texture.name + ", which holds " + held.Count);
    }
}
