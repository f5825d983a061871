// The debug log: one line at a time, kept in memory for tests and echoed to stderr (or to the sink
// the program sets: SDL_Log, so that a phone's system log gets the lines too).
#pragma once
#include <string>
#include <vector>

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  void write(LogLevel level, const std::string& line);
  void info(const std::string& line) { write(LogLevel::Info, line); }
  void warn(const std::string& line) { write(LogLevel::Warning, line); }
  void error(const std::string& line) { write(LogLevel::Error, line); }

  struct Entry {
    LogLevel level;
    std::string text;
  };
  const std::vector<Entry>& entries() const { return entries_; }
  size_t errorCount() const { return errors_; }
  bool contains(const std::string& fragment) const;
  void clear() {
    entries_.clear();
    errors_ = 0;
  }
  void setEcho(bool echo) { echo_ = echo; }
  void setMaxKept(size_t n) { maxKept_ = n; }
  // Where every log echoes its lines, each with its "error: " or "warning: " prefix; null for stderr.
  using Sink = void (*)(LogLevel level, const std::string& line);
  static void setSink(Sink sink);

 private:
  std::vector<Entry> entries_;
  size_t errors_ = 0;
  size_t maxKept_ = 10000;
  bool echo_ = true;
};
