#version 450
// A kernel with a storage buffer at set 0 binding 2 (written: values[i] = 3i + 7) and a storage
// image at set 0 binding 5 (declared only).
layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 2) buffer Output
{
    uint values[];
};
layout(set = 0, binding = 5, rgba8) uniform writeonly image2D target;
void main()
{
    uint i = gl_GlobalInvocationID.x;
    values[i] = 3u * i + 7u;
}
