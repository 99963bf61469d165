#version 150

uniform sampler2D texture0;

in vec4 v_color;
in vec2 v_texcoord;

out vec4 fragColor;

void main()
{
    // Single-channel (red) coverage texture.
    fragColor = vec4(v_color.rgb, v_color.a * texture(texture0, v_texcoord).r);
}
