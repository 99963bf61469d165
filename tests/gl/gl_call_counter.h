#pragma once

// Counts the calls that go through the GL3 back-end's entry-point table.

#include "v_renderer_gl3/v_GLFunctions_GL3.h"

#include <map>
#include <string>

namespace gltest {

class GL3CallCounter {
public:
    // Puts a counting shim in front of every loaded entry point.
    GL3CallCounter();
    // Restores the table.
    ~GL3CallCounter();

    GL3CallCounter(const GL3CallCounter&) = delete;
    GL3CallCounter& operator=(const GL3CallCounter&) = delete;

    void Reset();
    int Count(v::gl3::GLEntryPointIndex index) const;
    // Every entry point called since the last reset, with its count.
    std::map<std::string, int> Calls() const;

private:
    v::gl3::GLEntryPoints saved_;
};

} // namespace gltest
