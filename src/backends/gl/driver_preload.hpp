// Loads the GL driver on a thread of its own while the window system starts, so that the window's
// context need not wait for the driver's libraries (a software driver brings a whole compiler),
// and compiles the first frame's program there once: the driver's shader cache and its compiler's
// set-up are then ready when the window's context compiles the same program.
#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

class DriverPreload {
 public:
  DriverPreload() = default;
  ~DriverPreload() { release(); }
  DriverPreload(const DriverPreload&) = delete;
  DriverPreload& operator=(const DriverPreload&) = delete;

  // Starts the thread: it opens a display of its own through EGL with no window system, which
  // loads the system's driver, and compiles `vertex` and `fragment` in a context like the
  // window's (OpenGL ES 3.0 when `gles`, else OpenGL 3.3 core); null sources compile nothing.
  // Does nothing where EGL or such a display is not offered. Needs no window or context.
  void start(bool gles, const char* vertex, const char* fragment);
  // Lets the thread's display go and waits for the thread. Best called once the window's
  // context has compiled its programs: the driver stays loaded for it.
  void release();

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
  void run(bool gles, const char* vertex, const char* fragment);
};
