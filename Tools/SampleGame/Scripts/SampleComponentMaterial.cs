using MorixEngine;

// Gives its game object's projector, or its camera's skybox, the material the builder wrote
// here when the scene loads (the stored components have none), through the script Projector
// and Skybox classes.
public class SampleComponentMaterial : MonoBehaviour
{
    // Written by the builder.
    public Material material;

    void Awake()
    {
        Projector projector = GetComponent<Projector>();
        Skybox skybox = GetComponent<Skybox>();
        if (projector != null)
            projector.material = material;
        if (skybox != null)
            skybox.material = material;
        if (projector == null && skybox == null)
            Debug.LogError("SampleGame: " + name + " has no projector or skybox for its material");
        else if ((projector != null ? projector.material : skybox.material) != material)
            Debug.LogError("SampleGame: " + name + " does not hold the material it was given");
    }
}
