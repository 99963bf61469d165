// The body of a back-end's native window context. Included inside the back-end's namespace by
// its source file, after GLFW and these constants of the back-end:
//   kNativeLoggerName  the logger name
//   kClientApi         GLFW_OPENGL_API or GLFW_OPENGL_ES_API
//   kProfile           GLFW_OPENGL_CORE_PROFILE, GLFW_OPENGL_ANY_PROFILE, or -1 for none
//   kVersions          the context versions to try, in order: {major, minor} pairs

PdrNativeRenderContext::PdrNativeRenderContext(const Options& options,
                                               PdrNativeRenderContext* share)
    : logger(&v::GetLogger(kNativeLoggerName)) {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("CONSTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    V_LOG_NOTICE(*logger, "Init...");

    const std::string title = v::gl::GetApplicationName();
    auto option = [&options](const char* key) -> const Poco::Dynamic::Var* {
        auto it = options.find(key);
        return it == options.end() ? nullptr : &it->second;
    };
    bool undecorated = false;
    int stencil = 0;
    int depth = 0;
    int multisample = 0;
    if (const Poco::Dynamic::Var* v = option("undecorated")) undecorated = v->convert<bool>();
    if (const Poco::Dynamic::Var* v = option("stencil")) stencil = v->convert<int>();
    if (const Poco::Dynamic::Var* v = option("depth")) depth = v->convert<int>();
    if (const Poco::Dynamic::Var* v = option("multisample")) multisample = v->convert<int>();

    glfwWindowHint(GLFW_DECORATED, undecorated ? GLFW_FALSE : GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_STENCIL_BITS, stencil);
    glfwWindowHint(GLFW_DEPTH_BITS, depth);
    glfwWindowHint(GLFW_SAMPLES, multisample);
    glfwWindowHint(GLFW_CLIENT_API, kClientApi);
    if (kProfile >= 0) glfwWindowHint(GLFW_OPENGL_PROFILE, kProfile);

    GLFWwindow* shareWindow = share ? share->window : nullptr;
    for (const auto& version : kVersions) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version[0]);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version[1]);
        window = glfwCreateWindow(2, 2, title.c_str(), nullptr, shareWindow);
        if (window) break;
    }
    if (!window) V_LOG_ERROR(*logger, "ERROR: glfwCreateWindow() failed!");

    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    V_LOG_NOTICE(*logger, "Init... DONE!");
}

PdrNativeRenderContext::~PdrNativeRenderContext() {
    if (logger->getLevel() >= Poco::Message::PRIO_DEBUG) {
        V_LOG_DEBUG(*logger, Poco::format("DESTRUCT: ID[%?d]", reinterpret_cast<std::uintptr_t>(this)));
    }
    if (window) glfwDestroyWindow(window);
}

void PdrNativeRenderContext::MakeCurrent() { glfwMakeContextCurrent(window); }

void PdrNativeRenderContext::SwapBuffers() { glfwSwapBuffers(window); }
