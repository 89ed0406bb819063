using System;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.CompilerServices;
using MorixEngine;
using Outcome = Morix.Tests.Outcome;

namespace Morix.ParticleSystemTests
{
    // Scripts driving particle systems and their renderers; results as text (Outcome for calls
    // that may throw).
    public static class ParticleSystemScripts
    {
        // Every internal call the module assembly declares, one "MorixEngine.Class::member" per
        // line (nested classes as Outer/Inner).
        public static string InternalCallNames()
        {
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            List<string> names = new List<string>();
            foreach (System.Type type in typeof(ParticleSystem).Assembly.GetTypes())
            {
                string path = type.Name;
                for (System.Type outer = type.DeclaringType; outer != null; outer = outer.DeclaringType)
                    path = outer.Name + "/" + path;
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add(type.Namespace + "." + path + "::" + method.Name);
            }
            return string.Join("\n", names.ToArray());
        }

        static string V(Vector3 v) { return "(" + v.x + "," + v.y + "," + v.z + ")"; }

        // The direct properties written with values past their limits and read back.
        public static string Properties(ParticleSystem system)
        {
            system.simulationSpace = (ParticleSystemSimulationSpace)(-3);
            string text = (int)system.simulationSpace + " ";
            system.simulationSpace = (ParticleSystemSimulationSpace)7;
            text += (int)system.simulationSpace + " ";
            system.scalingMode = (ParticleSystemScalingMode)(-1);
            text += (int)system.scalingMode + " ";
            system.playbackSpeed = 500;
            text += system.playbackSpeed + " ";
            system.maxParticles = -10;
            text += system.maxParticles + " ";
            system.time = -4;
            text += system.time + " ";
            system.startDelay = -2;
            text += system.startDelay + " ";
            system.randomSeed = 1234;
            text += system.randomSeed + " " + system.useAutoRandomSeed + " ";
            system.startLifetime = 3;
            system.startSpeed = -7;
            system.startSize = 0.25f;
            system.startRotation = 1.5f;
            system.gravityModifier = 0.5f;
            system.startRotation3D = new Vector3(0.1f, 0.2f, 0.3f);
            system.startColor = new Color(0.5f, 0.25f, 1, 0.75f);
            system.loop = false;
            Color c = system.startColor;
            text += system.startLifetime + " " + system.startSpeed + " " + system.startSize + " " + system.startRotation + " " + system.gravityModifier + " " +
                    V(system.startRotation3D) + " (" + c.r + "," + c.g + "," + c.b + "," + c.a + ") " + system.loop + " " + system.duration;
            return text;
        }

        // A system made by the test, seen from a script after it is destroyed, or null.
        public static string NullSystem(ParticleSystem system)
        {
            return Outcome.Of(() => system.Play()) + " " + Outcome.Of(() => system.GetParticles(new ParticleSystem.Particle[1])) + " " +
                   Outcome.Value(() => system.playbackSpeed) + " " + Outcome.Of(() => system.GetSafeCollisionEventSize());
        }

        // Three particles read into an array of ten whose entries are marked: the count, then
        // the x of each entry (3 to 9 keep their marks).
        public static string ReadIntoLargerArray(ParticleSystem system)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[10];
            for (int i = 0; i < particles.Length; ++i)
                particles[i].position = new Vector3(-100 - i, 0, 0);
            int count = system.GetParticles(particles);
            string text = count.ToString();
            foreach (ParticleSystem.Particle p in particles)
                text += " " + p.position.x;
            return text;
        }

        // The records set, then read back into a new array of the same length.
        public static ParticleSystem.Particle[] RoundTrip(ParticleSystem system, ParticleSystem.Particle[] particles, int size)
        {
            system.SetParticles(particles, size);
            ParticleSystem.Particle[] back = new ParticleSystem.Particle[particles.Length];
            int count = system.GetParticles(back);
            Array.Resize(ref back, count);
            return back;
        }

        // The system's particles as a late script reads them each frame.
        public static ParticleSystem.Particle[] ReadAll(ParticleSystem system)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[system.particleCount];
            system.GetParticles(particles);
            return particles;
        }

        public static string CustomData(ParticleSystem system)
        {
            List<Vector4> data = new List<Vector4>();
            string text = Outcome.Of(() => system.GetCustomParticleData(data, (ParticleSystemCustomData)2)) + "\n";
            text += Outcome.Of(() => system.SetCustomParticleData(data, (ParticleSystemCustomData)(-1))) + "\n";
            text += Outcome.Of(() => system.GetCustomParticleData(null, ParticleSystemCustomData.Custom1)) + "\n";
            // No stream yet: zeros, one per particle.
            int count = system.GetCustomParticleData(data, ParticleSystemCustomData.Custom2);
            text += count + " " + data.Count + " " + data[0].x + "\n";
            List<Vector4> values = new List<Vector4>();
            for (int i = 0; i < count + 2; ++i)
                values.Add(new Vector4(i, i * 2, i * 3, i * 4));
            system.SetCustomParticleData(values, ParticleSystemCustomData.Custom2);
            List<Vector4> back = new List<Vector4>();
            back.Add(new Vector4(9, 9, 9, 9));
            count = system.GetCustomParticleData(back, ParticleSystemCustomData.Custom2);
            text += count + " " + back.Count;
            foreach (Vector4 v in back)
                text += " (" + v.x + "," + v.y + "," + v.z + "," + v.w + ")";
            return text;
        }

        public static string CurrentSize3D(ParticleSystem system)
        {
            ParticleSystem.Particle particle = new ParticleSystem.Particle();
            particle.startSize3D = new Vector3(2, 3, 4);
            particle.startLifetime = 1;
            particle.remainingLifetime = 0.5f;
            return V(particle.GetCurrentSize3D(system)) + " " + particle.GetCurrentSize(system);
        }

        // The collider of an event that names no collider, then of the instance ID given, by class.
        public static string ColliderOfInstanceID(int instanceID)
        {
            ParticleCollisionEvent collision = new ParticleCollisionEvent();
            MethodInfo lookup = typeof(ParticleCollisionEvent).GetMethod("InstanceIDToColliderComponent", BindingFlags.NonPublic | BindingFlags.Static);
            object found = lookup.Invoke(null, new object[] { instanceID });
            return (collision.colliderComponent == null ? "null" : "found") + " " + (found == null ? "null" : found.GetType().Name);
        }

        // Playback through the hierarchy, each state after a call.
        public static string Playback(ParticleSystem parent, ParticleSystem child)
        {
            string text = "";
            parent.Play();
            text += parent.isPlaying + "," + child.isPlaying + " ";
            parent.Pause(false);
            text += parent.isPaused + "," + child.isPaused + " ";
            parent.Play(true);
            parent.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            text += parent.isStopped + "," + child.isStopped + " ";
            parent.Simulate(0.5f, true, true, false);
            text += parent.isPaused + "," + child.isPaused + "," + parent.time + "," + child.particleCount + " ";
            parent.Clear(false);
            text += parent.particleCount + "," + (child.particleCount > 0) + " ";
            parent.Clear();
            text += child.particleCount + " " + parent.IsAlive();
            return text;
        }

        public static int Emit(ParticleSystem system, int count)
        {
            system.Emit(count);
            return system.particleCount;
        }

        // A request past the cap emits what fits under it.
        public static int EmitPastTheCap(ParticleSystem system, int cap, int count)
        {
            system.maxParticles = cap;
            ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
            emitParams.startLifetime = 3;
            system.Emit(emitParams, count);
            system.Emit(count);
            return system.particleCount;
        }

        // A maximum of a billion particles, a dozen emitted, then a billion: the particle count after
        // each emission and the capacity the maximum did not take up front.
        public static string EmitABillion(ParticleSystem system)
        {
            ParticleSystem.MainModule main = system.main;
            main.maxParticles = 1000000000;
            system.Emit(12);
            string text = system.particleCount + " ";
            system.Emit(1000000000);
            return text + system.particleCount;
        }

        // Emit with only the position given.
        public static string EmitAt(ParticleSystem system, Vector3 position)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[4];
            system.GetParticles(particles);
            ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
            emitParams.position = position;
            system.Emit(emitParams, 1);
            int count = system.GetParticles(particles);
            ParticleSystem.Particle last = particles[count - 1];
            return count + " " + V(last.position) + " " + V(last.axisOfRotation) + " " + V(last.velocity);
        }

        public static string Collisions(ParticleSystem system, GameObject other)
        {
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            string text = system.GetSafeCollisionEventSize() + " " + Outcome.Of(() => system.GetCollisionEvents(null, events)) + " " + events.Count + " ";
            int copied = system.GetCollisionEvents(other, events);
            text += copied + " " + events.Count;
            for (int i = 0; i < copied; ++i)
                text += " " + V(events[i].intersection) + V(events[i].normal) + V(events[i].velocity) + ":" + events[i].colliderInstanceID;
            ParticleCollisionEvent[] array = new ParticleCollisionEvent[1];
            text += " " + system.GetCollisionEvents(other, array) + " " + V(array[0].intersection);
            return text;
        }

        // What a late script reads of the last step's collisions: the count, and the events of
        // the plane's game object.
        public static string LateCollisions(ParticleSystem system, GameObject plane)
        {
            List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
            int size = system.GetSafeCollisionEventSize();
            return size + " " + system.GetCollisionEvents(plane, events);
        }

        public static string Triggers(ParticleSystem system)
        {
            List<ParticleSystem.Particle> inside = new List<ParticleSystem.Particle>();
            int count = system.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside);
            string text = system.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Inside) + " " + count + " " + inside.Count;
            for (int i = 0; i < inside.Count; ++i)
            {
                ParticleSystem.Particle p = inside[i];
                text += " " + p.position.x;
                p.position = new Vector3(50 + i, 0, 0);
                inside[i] = p;
            }
            system.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, inside, 1, 5);
            text += " " + system.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Exit);
            return text;
        }

        public static string Renderer(ParticleSystemRenderer renderer, Mesh[] meshes, Material material)
        {
            renderer.SetMeshes(meshes);
            string text = renderer.meshCount + " ";
            Mesh[] back = new Mesh[6];
            text += renderer.GetMeshes(back) + " " + (back[0] == meshes[0]) + " " + (back[3] == meshes[3]) + " " + (back[4] == null) + " ";
            renderer.SetMeshes(meshes, 1);
            text += renderer.meshCount + " " + (renderer.mesh == meshes[0]) + " ";
            renderer.mesh = null;
            text += renderer.meshCount + " ";
            renderer.renderMode = ParticleSystemRenderMode.Mesh;
            renderer.alignment = ParticleSystemRenderSpace.Velocity;
            renderer.lengthScale = -3;
            renderer.pivot = new Vector3(1, 2, 3);
            renderer.maskInteraction = SpriteMaskInteraction.VisibleInsideMask;
            text += renderer.renderMode + " " + renderer.alignment + " " + renderer.lengthScale + " " + V(renderer.pivot) + " " + renderer.maskInteraction + " ";
            List<ParticleSystemVertexStream> streams = new List<ParticleSystemVertexStream>();
            streams.Add(ParticleSystemVertexStream.Color);
            streams.Add(ParticleSystemVertexStream.UV);
            renderer.SetActiveVertexStreams(streams);
            List<ParticleSystemVertexStream> read = new List<ParticleSystemVertexStream>();
            renderer.GetActiveVertexStreams(read);
            text += renderer.activeVertexStreamsCount + " " + string.Join(",", read.ConvertAll(s => s.ToString()).ToArray()) + " ";
            text += (renderer.trailMaterial == null) + " ";
            renderer.trailMaterial = material;
            text += (renderer.trailMaterial == material) + " " + renderer.sharedMaterials.Length;
            return text;
        }
    }
}
