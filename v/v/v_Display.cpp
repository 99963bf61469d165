#include "v/v_Display.h"

#include <GLFW/glfw3.h>

namespace v {

namespace {
Display* g_current = nullptr;
IconImage g_icon;
} // namespace

IconImage& GetWindowIcon() { return g_icon; }

Display::Display(int w, int h) : width(w), height(h) {}

Display::~Display() {
    if (g_current == this) g_current = nullptr;
}

Display* Display::Create(int width, int height) { return new PdrDisplay(width, height); }

void Display::SetCurrent(Display* display) { g_current = display; }

Display* Display::GetCurrent() { return g_current; }

void Display::Show() { SetCurrent(this); }

void Display::Hide() {}

PdrDisplay::PdrDisplay(int w, int h) : Display(w, h) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(w, h, "Moniquor", nullptr, nullptr);
    glfwDefaultWindowHints();
    if (window && g_icon.width > 0 && g_icon.height > 0 && g_icon.pixels) {
        GLFWimage image{g_icon.width, g_icon.height, g_icon.pixels};
        glfwSetWindowIcon(window, 1, &image);
    }
}

PdrDisplay::~PdrDisplay() {
    if (window) glfwDestroyWindow(window);
}

void PdrDisplay::Show() {
    Display::Show();
    if (window) {
        glfwShowWindow(window);
        glfwFocusWindow(window);
    }
}

void PdrDisplay::Hide() {
    if (window) glfwHideWindow(window);
}

} // namespace v
