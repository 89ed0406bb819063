using MorixEngine;

// The component the driver adds to a game object it makes from code.
public class SampleSpawned : MonoBehaviour
{
    internal bool awoke;
    internal int updates;

    void Awake()
    {
        awoke = true;
    }

    void Update()
    {
        ++updates;
    }
}
