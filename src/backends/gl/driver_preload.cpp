#include "backends/gl/driver_preload.hpp"

#include <epoxy/egl.h>

#include <string>

#include "backends/gl/gl_shaders.hpp"

namespace {

// A display with no window system: it needs no connection of its own to the X server.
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

// A context with no surface, of the kind the window asks for; EGL_NO_CONTEXT when there is none.
EGLContext makeContext(EGLDisplay d, bool gles) {
  if (!epoxy_has_egl_extension(d, "EGL_KHR_surfaceless_context") ||
      !eglBindAPI(gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
    return EGL_NO_CONTEXT;
  // No surface is ever made: any kind of config serves.
  const EGLint configAttrs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
                                EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (!eglChooseConfig(d, configAttrs, &config, 1, &found) || found < 1) return EGL_NO_CONTEXT;
  const EGLint es[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  const EGLint core[] = {EGL_CONTEXT_MAJOR_VERSION,
                         3,
                         EGL_CONTEXT_MINOR_VERSION,
                         3,
                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                         EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                         EGL_TRUE,
                         EGL_NONE};
  EGLContext c = eglCreateContext(d, config, EGL_NO_CONTEXT, gles ? es : core);
  if (c == EGL_NO_CONTEXT) return c;
  if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c)) return c;
  eglDestroyContext(d, c);
  return EGL_NO_CONTEXT;
}

}  // namespace

void DriverPreload::start(bool gles, const char* vertex, const char* fragment) {
  if (thread_.joinable()) return;
  releasing_ = false;
  thread_ = std::thread([this, gles, vertex, fragment] { run(gles, vertex, fragment); });
}

void DriverPreload::run(bool gles, const char* vertex, const char* fragment) {
  EGLDisplay d = openSurfaceless();
  if (d == EGL_NO_DISPLAY) return;
  if (EGLContext c = vertex ? makeContext(d, gles) : EGL_NO_CONTEXT; c != EGL_NO_CONTEXT) {
    std::string ignored;  // a program that does not build here is told by the window's own build
    if (const GLuint p = glsl::buildProgram("preload", vertex, fragment, ignored)) glDeleteProgram(p);
    // The display is held until the window's context has done its compiling: letting it go
    // sooner would unload the driver and drop what its compiler set up.
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return releasing_; });
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(d, c);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [this] { return releasing_; });
  }
  eglTerminate(d);
  eglReleaseThread();
}

void DriverPreload::release() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    releasing_ = true;
  }
  released_.notify_all();
  thread_.join();
}
