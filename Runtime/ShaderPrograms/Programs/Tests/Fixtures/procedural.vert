#version 450
// No vertex inputs: the four corners of a quad's strip from the vertex index, one flat colour.
layout(location = 0) out vec4 vertexColor;
const vec2 corners[4] = vec2[](vec2(-0.5, -0.25), vec2(0.5, -0.25), vec2(-0.5, 0.75), vec2(0.5, 0.75));
void main()
{
    vertexColor = vec4(0.2, 0.4, 0.6, 1.0);
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
