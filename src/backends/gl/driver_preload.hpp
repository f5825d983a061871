// Loads the GL driver on a thread of its own while the window system starts, so that the window's
// context need not wait for the driver's libraries (a software driver brings a whole compiler).
#pragma once
#include <thread>

class DriverPreload {
 public:
  DriverPreload() = default;
  ~DriverPreload() { release(); }
  DriverPreload(const DriverPreload&) = delete;
  DriverPreload& operator=(const DriverPreload&) = delete;

  // Starts the thread: it opens a display of its own through EGL, which loads the system's driver
  // and keeps it loaded. Does nothing where EGL is not offered. Needs no window or context.
  void start();
  // Lets the preloaded display go, waiting for the thread first. Best called once the window's
  // context is made: the driver then stays loaded for it.
  void release();

 private:
  std::thread thread_;
  void* display_ = nullptr;  // the EGLDisplay the thread opened, null for none
};
