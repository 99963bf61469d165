/*
 * Keeps the attachment bookkeeping of render targets and the frame, target-stack and
 * current-context bookkeeping of render contexts. A render target holds texture pointers it does
 * not own, in fixed slots, and asks the default device, when there is one, to release it when
 * destroyed. A context copies its device's capabilities and joins the device's context list at
 * construction, and leaves the list at destruction. BeginFrame restarts the stopwatch that
 * EndFrame reads, so the two go in that order.
 */
#include "v/v_RenderContext.h"

#include "v/v_Texture.h"

#include <algorithm>
#include <limits>

namespace v {

namespace {
// Each thread has its own pointer, so the destructor clears it only on the thread that destroys
// the context.
thread_local RenderContext* t_current = nullptr;
} // namespace

// RenderTarget

RenderTarget::RenderTarget() = default;

RenderTarget::~RenderTarget() {
    if (RenderDevice* device = RenderDevice::GetDefaultRenderDevice(false)) device->ReleaseRenderTarget(this);
}

// The index must lie in 0 to kMaxAttachments - 1; it is not checked.
void RenderTarget::SetColorAttachment(int index, Texture2D* texture, bool enableDrawBuffer) {
    colorAttachments[index] = texture;
    drawBuffers[index] = enableDrawBuffer;
}

void RenderTarget::SetDepthAttachment(Texture2D* texture) { depthAttachment = texture; }

void RenderTarget::SetAllDrawBuffersEnabled(bool enabled) {
    std::fill(std::begin(drawBuffers), std::end(drawBuffers), enabled);
}

bool RenderTarget::HasColorAttachment() const {
    return std::any_of(std::begin(colorAttachments), std::end(colorAttachments),
                       [](const Texture2D* t) { return t != nullptr; });
}

// Example: colour attachments of 800x600 and 1024x512 give 800x512, and a 640x480 depth attachment
// then makes it 640x480.
void RenderTarget::GetSize(int& width, int& height) const {
    int w = std::numeric_limits<int>::max();
    int h = std::numeric_limits<int>::max();
    bool sawColor = false;
    for (const Texture2D* texture : colorAttachments) {
        if (!texture) continue;
        sawColor = true;
        w = std::min(w, texture->GetWidth());
        h = std::min(h, texture->GetHeight());
    }
    // With a depth attachment alone, w and h stay at the int maximum, so the depth texture's size
    // is taken.
    if (depthAttachment) {
        width = std::min(depthAttachment->GetWidth(), w);
        height = std::min(depthAttachment->GetHeight(), h);
    } else if (sawColor) {
        width = w;
        height = h;
    } else {
        width = 0;
        height = 0;
    }
}

// RenderContext

RenderContext::RenderContext(RenderDevice* device_, const RenderOptions& options_)
    : device(device_), options(options_) {
    if (device) {
        capabilities = device->capabilities;
        device->contexts.push_back(this);
    }
}

RenderContext::~RenderContext() {
    if (device) {
        auto& list = device->contexts;
        // Erase-remove drops every entry equal to this context.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (t_current == this) t_current = nullptr;
}

TextureData* RenderContext::ReadTexture2D(TextureResource* /*texture*/) { return nullptr; }

void RenderContext::BeginFrame() {
    frameStopwatch.restart();
    vertexCounter = 0;
    drawCallCounter = 0;
    MakeCurrent();
}

void RenderContext::EndFrame() {
    BindRenderTarget();
    // The stopwatch counts microseconds, so this stores milliseconds.
    cpuFrameTime = static_cast<double>(frameStopwatch.elapsed()) / 1000.0;
}

void RenderContext::PushRenderTarget(RenderTarget* target) {
    if (!target) return;
    // A null current target is not pushed, so popping after the first push returns to null.
    if (currentRenderTarget) renderTargetStack.push_back(currentRenderTarget);
    currentRenderTarget = target;
}

void RenderContext::PopRenderTarget() {
    // Popping an empty stack leaves no target, which makes BindRenderTarget use the window's
    // framebuffer.
    if (renderTargetStack.empty()) {
        currentRenderTarget = nullptr;
        return;
    }
    currentRenderTarget = renderTargetStack.back();
    renderTargetStack.pop_back();
}

RenderContext* RenderContext::GetCurrent() { return t_current; }

void RenderContext::SetCurrent(RenderContext* context) { t_current = context; }

} // namespace v
