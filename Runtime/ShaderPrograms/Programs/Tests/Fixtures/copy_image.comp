#version 450
// Copies the texture at set 0 binding 0 into the storage image at binding 1, texel for texel.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform writeonly image2D target;
void main()
{
    const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, p, texelFetch(source, p, 0));
}
