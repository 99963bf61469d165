#ifdef GL_ES
precision mediump float;
#endif

uniform sampler2D texture0;  // luma in alpha
uniform sampler2D texture1;  // chroma (u, v) in luminance and alpha

varying vec2 v_texcoord;

void main()
{
    // BT.601
    float y = texture2D(texture0, v_texcoord).a;
    vec2 uv = texture2D(texture1, v_texcoord).ra - 0.5;
    gl_FragColor = vec4(y + 1.13983 * uv.y,
                        y - 0.39465 * uv.x - 0.58060 * uv.y,
                        y + 2.03211 * uv.x,
                        1.0);
}
