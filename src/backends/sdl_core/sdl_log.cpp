#include "backends/sdl_core/sdl_log.hpp"

#include <SDL_log.h>

#include <cstdio>

namespace {

#ifndef __ANDROID__
// SDL's own desktop output puts "INFO: " before each line; the game's lines already say what they are.
void plainLine(void*, int, SDL_LogPriority, const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
}
#endif

void setOutput() {
#ifndef __ANDROID__
  SDL_LogSetOutputFunction(&plainLine, nullptr);
#endif
}

}  // namespace

void sdlLogLine(LogLevel level, const std::string& line) {
  static const bool ready = (setOutput(), true);
  (void)ready;
  const SDL_LogPriority priority = level == LogLevel::Error     ? SDL_LOG_PRIORITY_ERROR
                                   : level == LogLevel::Warning ? SDL_LOG_PRIORITY_WARN
                                                                : SDL_LOG_PRIORITY_INFO;
  SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, priority, "%s", line.c_str());
}

void routeLogsThroughSdl() {
  setOutput();
  Log::setSink(&sdlLogLine);
}
