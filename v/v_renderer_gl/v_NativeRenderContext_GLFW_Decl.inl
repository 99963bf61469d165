// The class of a back-end's native window context. Included inside the back-end's namespace
// (v::es2, v::es3, v::gl2, v::gl3) by its header; needs <Poco/Dynamic/Var.h>, <Poco/Logger.h>,
// <string>, <unordered_map> and a declaration of GLFWwindow.

// A hidden 2 x 2 window with a GL or GL ES context of the back-end's API and version.
class PdrNativeRenderContext {
public:
    using Options = std::unordered_map<std::string, Poco::Dynamic::Var>;

    // Creates the window (sharing objects with share's context when given) and makes its context
    // current on the calling thread. A window that cannot be created leaves window null.
    PdrNativeRenderContext(const Options& options, PdrNativeRenderContext* share);
    ~PdrNativeRenderContext();

    PdrNativeRenderContext(const PdrNativeRenderContext&) = delete;
    PdrNativeRenderContext& operator=(const PdrNativeRenderContext&) = delete;

    void MakeCurrent();
    void SwapBuffers();

    // The GL framebuffer that stands for the window itself (always the default framebuffer).
    int framebuffer = 0;
    GLFWwindow* window = nullptr;
    Poco::Logger* logger = nullptr;
};
