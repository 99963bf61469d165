/*
 * Creates the process-wide factory map on first use, under a mutex that guards only that creation,
 * and never frees it. The returned reference therefore stays valid until the process ends.
 */
#include "v_renderer_gl/v_RenderCore_Local.h"

#include <mutex>

namespace v {

RenderDeviceFactoryMap& GetRenderDeviceFactoryMap() {
    static std::mutex mutex;
    static RenderDeviceFactoryMap* map = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!map) map = new RenderDeviceFactoryMap();
    return *map;
}

} // namespace v
