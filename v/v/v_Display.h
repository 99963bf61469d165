#pragma once

struct GLFWwindow;

namespace v {

class RenderContext;

// The window icon: 8-bit RGBA rows, set by the process entry before any window exists.
struct IconImage {
    int width = 0;
    int height = 0;
    unsigned char* pixels = nullptr;
};
IconImage& GetWindowIcon();

// A window of the program. This is the small form the application object needs; pointer, key
// and touch input come with the full window layer.
class Display {
public:
    virtual ~Display();

    // A new window with its own render context from the current render device; owned by the caller.
    static Display* Create(int width, int height);

    static void SetCurrent(Display* display);
    static Display* GetCurrent();

    virtual void Show();
    virtual void Hide();
    virtual float GetScale() const { return 1.0f; }

    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    RenderContext* GetRenderContext() const { return renderContext; }
    GLFWwindow* GetWindow() const { return window; }

    // The display's render context; null while the display has none.
    RenderContext* renderContext = nullptr;

protected:
    Display(int width, int height);

    int width = 0;
    int height = 0;
    GLFWwindow* window = nullptr;
};

// The window-system display.
class PdrDisplay : public Display {
public:
    PdrDisplay(int width, int height);
    ~PdrDisplay() override;

    void Show() override;
    void Hide() override;
};

} // namespace v
