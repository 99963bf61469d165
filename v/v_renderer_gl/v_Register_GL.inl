// Registration of a back-end. Included inside the back-end's namespace by its source file,
// after GLFW and these constants of the back-end:
//   kWord, kKey          "gl3" / "GL3" and so on
//   kProbeProfile        GLFW_OPENGL_PROFILE of the probe, or -1 to leave the hint unchanged
//   kProbeClientApi      GLFW_CLIENT_API of the probe
//   kProbeMajor, kProbeMinor   the context version of the probe
// and the back-end's factory class Factory.

namespace {

// Opens and at once closes a hidden 2 x 2 window with a context of the back-end's API.
bool Probe() {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    if (kProbeProfile >= 0) glfwWindowHint(GLFW_OPENGL_PROFILE, kProbeProfile);
    glfwWindowHint(GLFW_CLIENT_API, kProbeClientApi);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, kProbeMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, kProbeMinor);
    GLFWwindow* window = glfwCreateWindow(2, 2, "", nullptr, nullptr);
    if (!window) return false;
    glfwDestroyWindow(window);
    return true;
}

bool Register() {
    // One factory per back-end for the whole process, never destroyed.
    FactoryBase<RenderDevice>* factory = new Factory();
    v::RenderDeviceFactoryMap& map = v::GetRenderDeviceFactoryMap();
    map[kKey] = factory;
    return true;
}

} // namespace

bool CheckAndRegisterRenderDevice(bool noprobe) {
    Poco::Logger& log = v::GetFrameworkLogger();
    const std::string prefix = std::string("v.") + kWord + ".CheckAndRegisterRenderDevice...";
    V_LOG_INFO(log, prefix);
    if (noprobe) {
        V_LOG_INFO(log, prefix + " Not probing!");
    } else if (!Probe()) {
        return false;
    }
    static const bool registered = Register();
    (void)registered;
    V_LOG_INFO(log, prefix + " SUCCESS!");
    return true;
}
