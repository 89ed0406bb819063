using MorixEngine;

// The game's scripts of the scripting manager's tests, in the global namespace as a game's
// scripts usually are.

// A script named like an engine class: still a script component.
public class Camera : MonoBehaviour
{
}

[DefaultExecutionOrder(120)]
[RequireComponent(typeof(Transform))]
public class Mover : MonoBehaviour
{
}

[DisallowMultipleComponent]
public class SingleBase : MonoBehaviour
{
}

[DisallowMultipleComponent]
[RequireComponent(typeof(Behaviour), typeof(RectTransform))]
public class SingleDerived : SingleBase
{
}

public class GameSettings : ScriptableObject
{
}

public class DerivedSettings : GameSettings
{
}

// No engine object at all.
public class PlainData
{
}

namespace Game
{
    public class Player : MonoBehaviour
    {
    }
}
