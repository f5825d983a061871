#include "backends/gl/driver_preload.hpp"

#include <epoxy/egl.h>

namespace {

// A display with no window system: it needs no X connection of its own, and loading the driver
// is all that is wanted of it.
EGLDisplay openSurfaceless() {
  if (!epoxy_has_egl() || !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless") ||
      !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base"))
    return EGL_NO_DISPLAY;
  EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d == EGL_NO_DISPLAY) return d;
  EGLint major = 0, minor = 0;
  if (eglInitialize(d, &major, &minor)) return d;
  return EGL_NO_DISPLAY;
}

}  // namespace

void DriverPreload::start() {
  if (thread_.joinable() || display_) return;
  thread_ = std::thread([this] { display_ = openSurfaceless(); });
}

void DriverPreload::release() {
  if (thread_.joinable()) thread_.join();
  if (!display_) return;
  eglTerminate(static_cast<EGLDisplay>(display_));
  display_ = nullptr;
}
