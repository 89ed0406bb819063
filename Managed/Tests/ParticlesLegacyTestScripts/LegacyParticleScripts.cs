using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using MorixEngine;
using Morix.Tests;

namespace Morix.LegacyParticleTests
{
    // Scripts of old content driving legacy particle emitters, animators and renderers; results
    // as text (Outcome for calls that may throw).
    public static class LegacyParticleScripts
    {
        // The internal calls the module assembly declares on the class, one per line.
        public static string InternalCallNames(string className)
        {
            System.Type type = typeof(ParticleEmitter).Assembly.GetType("MorixEngine." + className);
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            foreach (MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    names.Add("MorixEngine." + className + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }

        static string V(Vector3 v) { return "(" + v.x + "," + v.y + "," + v.z + ")"; }

        // The clamped setters, then the unclamped ones, read back.
        public static string EmitterSettings(ParticleEmitter emitter)
        {
            emitter.minSize = -1;
            emitter.maxSize = 2;
            emitter.minEnergy = -2;
            emitter.maxEnergy = 4;
            emitter.minEmission = -5;
            emitter.maxEmission = 10;
            emitter.rndAngularVelocity = -3;
            emitter.emitterVelocityScale = -0.5f;
            emitter.angularVelocity = -45;
            emitter.worldVelocity = new Vector3(1, 2, 3);
            emitter.localVelocity = new Vector3(-1, 0, 1);
            emitter.rndVelocity = new Vector3(0.5f, 0.5f, 0.5f);
            emitter.useWorldSpace = true;
            emitter.rndRotation = true;
            emitter.emit = false;
            emitter.enabled = false;
            return emitter.minSize + " " + emitter.maxSize + " " + emitter.minEnergy + " " + emitter.maxEnergy + " " + emitter.minEmission + " " +
                   emitter.maxEmission + " " + emitter.rndAngularVelocity + " " + emitter.emitterVelocityScale + " " + emitter.angularVelocity + " " +
                   V(emitter.worldVelocity) + " " + V(emitter.localVelocity) + " " + V(emitter.rndVelocity) + " " + emitter.useWorldSpace + " " +
                   emitter.rndRotation + " " + emitter.emit + " " + emitter.enabled;
        }

        public static string AnimatorSettings(ParticleAnimator animator)
        {
            animator.doesAnimateColor = true;
            animator.worldRotationAxis = new Vector3(0, 1, 0);
            animator.localRotationAxis = new Vector3(1, 0, 0);
            animator.sizeGrow = -0.5f;
            animator.rndForce = new Vector3(1, 1, 1);
            animator.force = new Vector3(0, -9, 0);
            animator.damping = 2.5f;
            return animator.doesAnimateColor + " " + V(animator.worldRotationAxis) + " " + V(animator.localRotationAxis) + " " + animator.sizeGrow + " " +
                   V(animator.rndForce) + " " + V(animator.force) + " " + animator.damping + " " + animator.autodestruct;
        }

        public static string Autodestruct(ParticleAnimator animator, bool value)
        {
            string before = animator.autodestruct.ToString();
            animator.autodestruct = value;
            return before + " " + animator.autodestruct;
        }

        public static string RendererSettings(ParticleRenderer renderer)
        {
            renderer.particleRenderMode = ParticleRenderMode.SortedBillboard;
            renderer.lengthScale = 3;
            renderer.velocityScale = -1;
            renderer.cameraVelocityScale = 0.5f;
            renderer.maxParticleSize = 0.25f;
            renderer.uvAnimationXTile = 0;
            renderer.uvAnimationYTile = 3;
            renderer.uvAnimationCycles = -2;
            return renderer.particleRenderMode + " " + renderer.lengthScale + " " + renderer.velocityScale + " " + renderer.cameraVelocityScale + " " +
                   renderer.maxParticleSize + " " + renderer.uvAnimationXTile + " " + renderer.uvAnimationYTile + " " + renderer.uvAnimationCycles + " " +
                   renderer.uvTiles.Length;
        }

        public static string UVTiles(ParticleRenderer renderer)
        {
            renderer.uvTiles = new Rect[] {new Rect(0, 0, 0.5f, 0.5f), new Rect(0.5f, 0.5f, 0.5f, 0.5f)};
            Rect[] read = renderer.uvTiles;
            string text = read.Length + " " + read[1].x + " " + read[1].width;
            renderer.uvTiles = new Rect[0];
            return text + " " + renderer.uvTiles.Length + " " + Outcome.Of(() => renderer.uvTiles = null);
        }

        // Rotations in degrees, colours in 0..1.
        public static string ReadParticles(ParticleEmitter emitter)
        {
            Particle[] particles = emitter.particles;
            string text = particles.Length.ToString();
            foreach (Particle p in particles)
                text += " [" + V(p.position) + " " + p.rotation + " " + p.angularVelocity + " " + p.energy + " " + p.color.g + "]";
            return text;
        }

        // Read and written back as they are.
        public static int RoundTrip(ParticleEmitter emitter)
        {
            emitter.particles = emitter.particles;
            return emitter.particleCount;
        }

        public static string SetNullParticles(ParticleEmitter emitter)
        {
            return Outcome.Of(() => emitter.particles = null) + " " + emitter.particleCount;
        }

        public static string ColorAnimation(ParticleAnimator animator, int count)
        {
            Color[] colors = new Color[count];
            for (int i = 0; i < count; ++i)
                colors[i] = new Color(i / 4.0f, 1.5f, -1, 0.5f);
            string outcome = Outcome.Of(() => animator.colorAnimation = colors);
            Color[] read = animator.colorAnimation;
            return outcome + " " + read.Length + " " + (read[2].r == 128f / 255f) + " " + read[2].g + " " + read[2].b + " " + Math.Round(read[2].a * 255);
        }

        public static string NullColorAnimation(ParticleAnimator animator)
        {
            return Outcome.Of(() => animator.colorAnimation = null);
        }

        public static int Burst(ParticleEmitter emitter, int count)
        {
            emitter.Emit(count);
            return emitter.particleCount;
        }

        public static string EmitOne(ParticleEmitter emitter)
        {
            emitter.Emit(new Vector3(1, 2, 3), new Vector3(0, 1, 0), 0.5f, 2, new Color(2, 0.5f, -1, 1), 90, 180);
            return emitter.particleCount.ToString();
        }

        public static string Step(ParticleEmitter emitter, float deltaTime)
        {
            emitter.Simulate(deltaTime);
            return emitter.particleCount.ToString();
        }

        public static string Clear(ParticleEmitter emitter)
        {
            emitter.ClearParticles();
            return emitter.particleCount.ToString();
        }

        // Every call on a destroyed component: one line each.
        public static string AllCalls(ParticleEmitter emitter, ParticleAnimator animator, ParticleRenderer renderer)
        {
            Action[] calls = {
                () => emitter.emit.ToString(), () => emitter.emit = true, () => emitter.minSize.ToString(), () => emitter.minSize = 1,
                () => emitter.maxSize.ToString(), () => emitter.maxSize = 1, () => emitter.minEnergy.ToString(), () => emitter.minEnergy = 1,
                () => emitter.maxEnergy.ToString(), () => emitter.maxEnergy = 1, () => emitter.minEmission.ToString(), () => emitter.minEmission = 1,
                () => emitter.maxEmission.ToString(), () => emitter.maxEmission = 1, () => emitter.emitterVelocityScale.ToString(),
                () => emitter.emitterVelocityScale = 1, () => emitter.worldVelocity.ToString(), () => emitter.worldVelocity = Vector3.zero,
                () => emitter.localVelocity.ToString(), () => emitter.localVelocity = Vector3.zero, () => emitter.rndVelocity.ToString(),
                () => emitter.rndVelocity = Vector3.zero, () => emitter.useWorldSpace.ToString(), () => emitter.useWorldSpace = true,
                () => emitter.rndRotation.ToString(), () => emitter.rndRotation = true, () => emitter.angularVelocity.ToString(),
                () => emitter.angularVelocity = 1, () => emitter.rndAngularVelocity.ToString(), () => emitter.rndAngularVelocity = 1,
                () => emitter.particles.ToString(), () => emitter.particles = new Particle[1], () => emitter.particleCount.ToString(),
                () => emitter.ClearParticles(), () => emitter.Emit(1), () => emitter.Emit(Vector3.zero, Vector3.zero, 1, 1, new Color(1, 1, 1, 1)),
                () => emitter.Simulate(0.1f), () => emitter.enabled.ToString(), () => emitter.enabled = true,
                () => animator.doesAnimateColor.ToString(), () => animator.doesAnimateColor = true, () => animator.worldRotationAxis.ToString(),
                () => animator.worldRotationAxis = Vector3.zero, () => animator.localRotationAxis.ToString(), () => animator.localRotationAxis = Vector3.zero,
                () => animator.sizeGrow.ToString(), () => animator.sizeGrow = 1, () => animator.rndForce.ToString(), () => animator.rndForce = Vector3.zero,
                () => animator.force.ToString(), () => animator.force = Vector3.zero, () => animator.damping.ToString(), () => animator.damping = 1,
                () => animator.autodestruct.ToString(), () => animator.autodestruct = true, () => animator.colorAnimation.ToString(),
                () => animator.colorAnimation = new Color[5], () => animator.colorAnimation = new Color[4], () => animator.colorAnimation = null,
                () => renderer.particleRenderMode.ToString(), () => renderer.particleRenderMode = ParticleRenderMode.Billboard,
                () => renderer.lengthScale.ToString(), () => renderer.lengthScale = 1, () => renderer.velocityScale.ToString(), () => renderer.velocityScale = 1,
                () => renderer.cameraVelocityScale.ToString(), () => renderer.cameraVelocityScale = 1, () => renderer.maxParticleSize.ToString(),
                () => renderer.maxParticleSize = 1, () => renderer.uvAnimationXTile.ToString(), () => renderer.uvAnimationXTile = 1,
                () => renderer.uvAnimationYTile.ToString(), () => renderer.uvAnimationYTile = 1, () => renderer.uvAnimationCycles.ToString(),
                () => renderer.uvAnimationCycles = 1, () => renderer.uvTiles.ToString(), () => renderer.uvTiles = new Rect[1], () => renderer.uvTiles = null,
            };
            string text = "";
            foreach (Action call in calls)
                text += Outcome.Of(call) + "\n";
            return text;
        }
    }
}
