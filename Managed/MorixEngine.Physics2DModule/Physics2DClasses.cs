using System;
using MorixEngine;

namespace MorixEngine
{
    // The global 2D physics settings and queries; their properties and methods come with the
    // module's internal calls.
    public static class Physics2D
    {
    }

    // A game object's 2D body; the engine maps the native Rigidbody2D to it.
    public sealed class Rigidbody2D : Component
    {
    }

    // What a 2D collision message carries; its fields come with the contacts.
    public class Collision2D
    {
    }
}
