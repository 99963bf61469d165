#version 410

layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_texcoord;

layout(location = 0) out vec4 fragColor;

void main()
{
    // Hue along u, lightness along v, full saturation.
    float h = v_texcoord.x * 3.0 / 3.1415927;
    float s = 1.0;
    float l = v_texcoord.y;
    vec3 rgb = clamp(abs(mod(h * 6.0 + vec3(0.0, 4.0, 2.0), 6.0) - 3.0) - 1.0, 0.0, 1.0);
    vec3 c = l + (rgb - 0.5) * s * (1.0 - abs(2.0 * l - 1.0));
    fragColor = vec4(c, 1.0);
}
