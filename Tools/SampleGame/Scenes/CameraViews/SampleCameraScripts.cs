using MorixEngine;

// In a listed scene, on the main camera: when the scene starts, finds that camera through
// Camera.main and gives it its viewport, finds the other camera among the listed cameras and
// gives it its viewport, field of view and culling mask (two views side by side), and gives one
// cube's renderer a copy of its material in another colour.
public class SampleCameraScripts : MonoBehaviour
{
    // Written by the builder (see the scene file's "cameraViews"): x, y, width, height each.
    public float[] mainRect;
    public float[] secondRect;
    public float secondFieldOfView;
    public int secondCullingMask;
    public Renderer swapped;
    public Color swapColor;

    static Rect RectOf(float[] values) { return new Rect(values[0], values[1], values[2], values[3]); }

    void Start()
    {
        Camera main = Camera.main;
        if (main == null || mainRect == null || mainRect.Length != 4 || secondRect == null || secondRect.Length != 4)
        {
            Debug.LogError("SampleGame: " + name + " finds no main camera or has no views to set");
            return;
        }
        main.rect = RectOf(mainRect);
        Camera second = null;
        foreach (Camera listed in Camera.allCameras)
            if (listed != main)
                second = listed;
        if (second == null)
        {
            Debug.LogError("SampleGame: " + name + " finds no second camera");
            return;
        }
        second.rect = RectOf(secondRect);
        second.fieldOfView = secondFieldOfView;
        second.cullingMask = secondCullingMask;

        if (swapped != null)
        {
            Material copy = new Material(swapped.sharedMaterial);
            copy.name = "Swapped " + swapped.name;
            copy.color = swapColor;
            swapped.sharedMaterials = new Material[] { copy };
        }
        Debug.Log("SampleGame: " + main.name + " views " + main.rect + ", " + second.name + " views " + second.rect + " at " +
                  second.fieldOfView + " degrees, mask " + second.cullingMask + "; " +
                  (swapped != null ? swapped.name + " draws with " + swapped.sharedMaterial.name : "no material swapped"));
    }
}
