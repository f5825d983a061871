#include "platform/log.hpp"

#include <atomic>
#include <cstdio>

#include "platform/errors.hpp"

namespace {
std::atomic<Log::Sink> sink{nullptr};
}

void Log::setSink(Sink s) { sink.store(s); }

void Log::write(LogLevel level, const std::string& line) {
  if (level == LogLevel::Error) ++errors_;
  if (echo_) {
    const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
    // Lines carry names from files and the store: no byte of theirs may drive the terminal.
    const std::string text = prefix + printableText(line);
    if (const Sink to = sink.load()) to(level, text);
    else std::fprintf(stderr, "%s\n", text.c_str());
  }
  // Bounded so a step that fails every frame cannot grow memory without end.
  if (entries_.size() >= maxKept_) entries_.erase(entries_.begin(), entries_.begin() + maxKept_ / 2);
  entries_.push_back({level, line});
}

bool Log::contains(const std::string& fragment) const {
  for (const auto& e : entries_)
    if (e.text.find(fragment) != std::string::npos) return true;
  return false;
}
