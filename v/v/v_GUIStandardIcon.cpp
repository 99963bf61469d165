/*
 * Draws the standard icons as vector shapes, one switch case per kind. The drawing box is the
 * frame less the insets, which are multiplied by scale. Its shorter side s sets the stroke width,
 * a tenth of s, and most proportions, so icons keep their shape in frames that are not square. The
 * colour comes from the theme and loses half its alpha while the view is disabled. The spinner
 * reads time from a clock that SetClock can replace; with none set, it uses the elapsed
 * milliseconds.
 */
#include "v/v_GUIStandardIcon.h"

#include "v/v_GUIFactory.h"
#include "v/v_GUITheme.h"
#include "v/v_Graphics2D.h"
#include "v/v_Time.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace v {

namespace {

using P = Graphics2DPoint;
using R = Rectangle<float>;

// A function-local static gives every icon one shared clock, which is empty until SetClock fills
// it.
std::function<double()>& Clock() {
    static std::function<double()> clock;
    return clock;
}

// The bar of a plus or minus sign: at least one device pixel thick and with its long edges on
// the device pixel grid, so that the thin bar of a small icon neither falls between pixel
// centres (and vanishes) nor blurs over two rows.
R PixelBar(const Graphics2D& g, float x, float y, float w, float h, bool horizontal) {
    // A scale of 0 or less counts as 1. Worked case: scale 2, a horizontal bar 1.5 high at y = 10.
    // Thickness is 3 device pixels and the centre 10.75, so the start is round(21.5 - 1.5) / 2 =
    // 10 and the bar covers 10 to 11.5.
    const float px = g.GetScale() > 0.0f ? g.GetScale() : 1.0f;
    const float thickness = std::max(1.0f, std::round((horizontal ? h : w) * px));
    const float centre = horizontal ? y + 0.5f * h : x + 0.5f * w;
    const float start = std::round(centre * px - 0.5f * thickness) / px;
    return horizontal ? R(x, start, w, thickness / px) : R(start, y, thickness / px, h);
}

// The speaker body is a rectangle on the left plus a cone that widens to the right from the centre
// line.
void Speaker(Graphics2D& g, float x, float y, float w, float h, float cy, float b, const Color& c) {
    g.FillRect(R(x + 0.05f * w, y + 0.33f * h, 0.33f * w, 0.33f * h), c);
    g.FillTriangle(P{x + 0.1f * w, cy}, P{x + 0.45f * w, y + 0.16f * h}, P{x + 0.45f * w, b - 0.16f * h}, c);
}

} // namespace

GUIStandardIcon::GUIStandardIcon(int kind_) : kind(kind_) {
    foregroundColor = GUITheme::GetInstance()->GetColor("icon.color");
    backgroundColor = Color(0, 0, 0, 0);
}

void GUIStandardIcon::SetClock(std::function<double()> clock) { Clock() = std::move(clock); }

void GUIStandardIcon::DrawContent(Graphics2D& g) {
    // Kinds of 0 or less, or above 36, draw nothing.
    if (kind <= 0 || kind > 36) return;
    const float k = scale;
    const float x = frame.x + insetLeft * k;
    const float y = frame.y + insetTop * k;
    const float w = frame.width - (insetLeft + insetRight) * k;
    const float h = frame.height - (insetTop + insetBottom) * k;
    const float s = std::min(w, h);
    const float cx = x + 0.5f * w;
    const float cy = y + 0.5f * h;
    const float r = x + w;
    const float b = y + h;
    // Worked case: a 24 by 20 box gives s = 20, lw = 2, rho = 6, q = 0.5 and e = 1.
    const float lw = 0.1f * s;
    Color c = foregroundColor;
    // A disabled icon keeps its colour but is drawn at half opacity.
    if (!HasFlag(Enabled)) c.a *= 0.5f;
    const R rect(x, y, w, h);
    const float rho = 0.5f * s - 2.0f * lw;
    const float q = 0.25f * lw;
    const float e = 0.5f * lw;

    switch (kind) {
    case RECT: g.DrawRect(rect, c, lw); break;
    case RECT_FILLED: g.FillRect(rect, c); break;
    case CIRCLE: g.DrawCircle(P{cx, cy}, c, 0, 0, 0.5f * s, lw); break;
    case CIRCLE_FILLED: g.FillCircle(P{cx, cy}, c, 0, 0, 0.5f * s); break;
    case PLUS:
        // The two bars cross at the box's centre; PixelBar snaps each to the pixel grid.
        g.FillRect(PixelBar(g, x, cy - 0.5f * lw, w, lw, true), c);
        g.FillRect(PixelBar(g, cx - 0.5f * lw, y, lw, h, false), c);
        break;
    case MINUS: g.FillRect(PixelBar(g, x, cy - 0.5f * lw, w, lw, true), c); break;
    case CROSS:
        g.DrawLine(P{x, y}, P{r, b}, c, 1, lw);
        g.DrawLine(P{x, b}, P{r, y}, c, 1, lw);
        break;
    case CHECK: g.DrawQuadraticCurve(P{x, cy}, P{cx, b}, P{r, y}, c, 1, lw, 1, 0); break;
    case TRIANGLE_UP: g.FillTriangle(P{x, b}, P{cx, y}, P{r, b}, c); break;
    case TRIANGLE_DOWN: g.FillTriangle(P{x, y}, P{r, y}, P{cx, b}, c); break;
    case TRIANGLE_LEFT: g.FillTriangle(P{x, cy}, P{r, y}, P{r, b}, c); break;
    case TRIANGLE_RIGHT: g.FillTriangle(P{x, y}, P{r, cy}, P{x, b}, c); break;
    case BOX_PLUS:
    case BOX_MINUS: {
        // The box outline has thickness t = 0.11 s, and the sign's bars stop 2t short of each
        // side.
        const float t = 0.11f * s;
        g.DrawRect(rect, c, t);
        g.FillRect(PixelBar(g, x + 2 * t, cy - 0.5f * t, w - 4 * t, t, true), c);
        if (kind == BOX_PLUS) g.FillRect(PixelBar(g, cx - 0.5f * t, y + 2 * t, t, h - 4 * t, false), c);
        break;
    }
    case REFRESH:
        // Two arcs on radius rho, each with an arrowhead on the centre line, at the circle's right
        // and left points.
        g.DrawArc(P{cx, cy}, c, true, rho, e, 220, 130);
        g.DrawArc(P{cx, cy}, c, true, rho, e, 40, 140);
        g.FillTriangle(P{cx + rho - q, cy + e}, P{cx + rho - lw - q, cy - e}, P{cx + rho + lw - q, cy - e}, c);
        g.FillTriangle(P{cx - rho + q, cy - e}, P{cx - rho - lw + q, cy + e}, P{cx - rho + lw + q, cy + e}, c);
        break;
    case SPEAKER:
    case SPEAKER_1:
    case SPEAKER_2:
    case SPEAKER_3: {
        // kind - SPEAKER picks how many arcs are drawn. An offset of 0 starts i at 3 and draws
        // none; 1 draws only the 0.1 w arc; 3 draws all three.
        static const float radii[] = {0.4f, 0.25f, 0.1f};
        for (int i = 3 - (kind - SPEAKER); i < 3; ++i) g.DrawArc(P{cx, cy}, c, true, radii[i] * w, 1.0f, 300, 120);
        Speaker(g, x, y, w, h, cy, b, c);
        break;
    }
    case WARNING:
        // The triangle outline sits lw above the bottom edge, with a stroke and a dot inside it
        // for the mark.
        g.DrawSmoothPolyline({P{x, b - lw}, P{cx, y}, P{r, b - lw}, P{x + 1, b - lw}}, c, 2, 2, lw);
        g.DrawLine(P{cx, y + 3.5f * lw}, P{cx, y + 3.5f * lw + 0.23f * h}, c, 2, 0.5f * lw);
        g.FillCircle(P{cx, y + 3.5f * lw + 0.25f * h + 1.3f * lw}, c, 0, 0, 0.33f * lw);
        break;
    case DOCUMENT: {
        const float x1 = x + 0.15f * w, w1 = 0.7f * w, y1 = y + 0.05f * h, h1 = 0.9f * h;
        const float m = x1 + 0.5f * w1, f = y1 + 0.33f * h1, r1 = x1 + w1, b1 = y1 + h1;
        g.DrawSmoothPolyline({P{m, y1}, P{x1, y1}, P{x1, b1}, P{r1, b1}, P{r1, f}, P{m, y1}, P{m, f}, P{r1, f}}, c, 0, 1,
                       0.04f * s);
        break;
    }
    case FOLDER: {
        const float x1 = x + 0.05f * w, w1 = 0.9f * w, y1 = y + 0.25f * h, h1 = 0.5f * h;
        const float r1 = x1 + w1, b1 = y1 + h1, gy = y1 - 0.1875f * h + 0.04f * s;
        g.DrawSmoothPolyline(
                       {P{x1, y1}, P{x1, b1}, P{r1, b1}, P{r1, y1}, P{x1 + 0.4f * w1, y1}, P{x1 + 0.2f * w1, gy},
                        P{x1, gy}, P{x1, y1}, P{x1 + 0.4f * w1, y1}},
                       c, 0, 1, 0.04f * s);
        break;
    }
    case SPINNER: {
        // The ring radius is 0.35 h and the dot 0.075 h.
        const float ring = 0.2f * h + 0.5f * 0.3f * h;
        const float dot = 0.25f * 0.3f * h;
        const double ms = Clock() ? Clock()() : GetElapsedMilliseconds();
        // The phase t advances by one every 800 ms, one full turn of the fade.
        const float t = static_cast<float>(ms * 0.00125);
        for (int i = 0; i < 8; ++i) {
            const float theta = static_cast<float>(i) * 0.7853982f;
            // Each dot lags its neighbour by an eighth of a cycle, so the brightest dot steps
            // around the ring.
            const float u = t - 0.125f * static_cast<float>(i);
            const float f = u - std::floor(u);
            const float a = 1.0f - f;
            Color dc = c;
            dc.a *= a;
            const float v = a + 0.25f;
            // Worked case: f = 0.5 gives alpha 0.5 and v = 0.75, so the radius is 0.75 dot. Below
            // v = 0.5 the radius holds at half a dot; above 1 it is a full dot.
            const float radius = v < 0.5f ? 0.5f * dot : (v > 1.0f ? dot : v * dot);
            g.FillCircle(P{cx + ring * std::cos(theta), cy + ring * std::sin(theta)}, dc, 0, 0, radius);
        }
        break;
    }
    case LOCK: {
        const float x1 = x + 0.15f * w, w1 = 0.7f * w, a = 0.33f * w1, d = 0.04f * s;
        // The lock body fills the lower half; an arc above it and two thin legs form the shackle.
        g.FillRoundedRect(R(x1, cy, w1, 0.5f * h), c, 1);
        g.DrawArc(P{cx, cy - 0.25f * h}, c, true, a, d, 180, 180);
        g.DrawLine(P{cx - a + 0.25f, cy - 0.25f * h}, P{cx - a + 0.25f, cy}, c, 0, 0.5f * d);
        g.DrawLine(P{cx + a - 0.25f, cy - 0.25f * h}, P{cx + a - 0.25f, cy}, c, 0, 0.5f * d);
        break;
    }
    case ROTATE_CCW:
        g.DrawArc(P{cx, cy}, c, true, rho, e, 180, 270);
        g.FillTriangle(P{cx - rho + q, cy + e}, P{cx - rho - lw + q, cy - e}, P{cx - rho + lw + q, cy - e}, c);
        break;
    case ROTATE_CW:
        g.DrawArc(P{cx, cy}, c, true, rho, e, 90, 270);
        g.FillTriangle(P{cx + rho - q, cy + e}, P{cx + rho - lw - q, cy - e}, P{cx + rho + lw - q, cy - e}, c);
        break;
    case SEARCH:
        g.DrawCircle(P{x + 0.33f * w, y + 0.33f * h}, c, 0, 0, 0.33f * s, lw);
        g.DrawLine(P{x + 0.6f * w, y + 0.6f * h}, P{x + 0.9f * w, y + 0.9f * h}, c, 2, lw);
        break;
    case EYE:
        g.FillCircle(P{cx, cy}, c, 0, 0, 0.165f * s);
        // The eye's outline spans the whole frame width, insets ignored, while the pupil stays
        // centred in the box.
        g.DrawEllipse(R(frame.x, cy - 0.33f * s, frame.width, 0.66f * s), c, 0, 0, 0.05f * s);
        break;
    case MENU: {
        // Three bars, each h/5 high, with gaps of h/5 between them.
        const float d = h / 5;
        g.FillRect(R(x, y, w, d), c);
        g.FillRect(R(x, y + 2 * d, w, d), c);
        g.FillRect(R(x, y + 4 * d, w, d), c);
        break;
    }
    case ALIGN_LEFT:
    case ALIGN_RIGHT: {
        // The lines run full, two-thirds and one-third width. ALIGN_RIGHT shifts the shorter two
        // so they end at the right edge.
        const float d = h / 5, n = w / 3;
        const bool right = kind == ALIGN_RIGHT;
        g.FillRect(R(x, y, 3 * n, d), c);
        g.FillRect(R(right ? x + n : x, y + 2 * d, 2 * n, d), c);
        g.FillRect(R(right ? x + 2 * n : x, y + 4 * d, n, d), c);
        break;
    }
    case CHEVRON_DOWN:
    case CHEVRON_UP: {
        // The sign of kk flips the chevron: the point sits at cy + kk, below centre for
        // CHEVRON_DOWN.
        const float kk = kind == CHEVRON_DOWN ? 0.2f * h : -0.2f * h;
        g.DrawSmoothPolyline({P{x, cy - kk}, P{cx, cy + kk}, P{r, cy - kk}}, c, 2, 2, 0.04f * s);
        break;
    }
    case CHEVRON_LEFT:
    case CHEVRON_RIGHT: {
        const float kk = kind == CHEVRON_LEFT ? 0.2f * h : -0.2f * h;
        g.DrawSmoothPolyline({P{cx + kk, y}, P{cx - kk, cy}, P{cx + kk, b}}, c, 2, 2, 0.04f * s);
        break;
    }
    case BLUETOOTH:
        g.DrawSmoothPolyline(
                       {P{cx - 0.3f * h, cy + 0.25f * h}, P{cx + 0.3f * h, cy - 0.25f * h}, P{cx, y}, P{cx, b},
                        P{cx + 0.3f * h, cy + 0.25f * h}, P{cx - 0.3f * h, cy - 0.25f * h}},
                       c, 1, 0, 0.04f * s);
        break;
    // Kinds in range that have no case draw nothing.
    default: break;
    }
}

V_GUI_VIEW_FACTORY(standardIcon, GUIStandardIcon)

void LinkGUIStandardIconUnit() {}

} // namespace v
