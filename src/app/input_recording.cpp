/*
 * Turns the input of each frame into a line of text and back, and puts a recorder or a player
 * where the engine expects an input source. The recorder wraps another source: poll lets that
 * source fill the state and copies it, then endFrame adds what is known only after the step and
 * writes the line. Playback hands out parsed frames, one per poll. Parsing faults travel as
 * std::invalid_argument until readRecording adds the file and line; write failures after
 * construction are kept in error_ instead of being thrown.
 */
#include "app/input_recording.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/engine.hpp"
#include "platform/errors.hpp"

namespace {

// The longest results, such as -1.17549435e-38, take 15 characters, so the buffer has room to
// spare.
std::string formatFloat(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

// Fields splits a line at whitespace, so a space left in a path would make two fields of it. The
// percent sign is escaped too, which keeps the way back unambiguous: "a b%" becomes "a%20b%25".
std::string escapePath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '%' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Returns -1 for anything but a hex digit. Small letters are accepted although escapePath writes
// capitals.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string unescapePath(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: for "%2" the index test 0 + 2 < 2 fails, both values become -1 and
    // the path is refused.
    const int hi = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int lo = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
    if (hi < 0 || lo < 0) throw std::invalid_argument("button path '" + text + "' has a bad %XX escape");
    out += static_cast<char>(hi * 16 + lo);
    // Passes the two digits; the loop's own increment passes the percent sign.
    i += 2;
  }
  return out;
}

// Reads the line's fields one by one, naming the field that is wrong.
class Fields {
 public:
  explicit Fields(const std::string& line) {
    std::istringstream in(line);
    std::string t;
    while (in >> t) tokens_.push_back(t);
  }
  // The readers below all take their token through here, so each call uses up one field, and
  // `what` is the name the error message gives it.
  std::string next(const char* what) {
    if (pos_ >= tokens_.size()) throw std::invalid_argument(std::string("the line ends before ") + what);
    return tokens_[pos_++];
  }
  float real(const char* what) {
    const std::string t = next(what);
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // condemn a good number.
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(t.c_str(), &end);
    // The end pointer catches trailing text as in "1.5x", ERANGE catches "1e99", and isfinite
    // catches "inf" and "nan", which strtof reads without complaint.
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v))
      throw std::invalid_argument(std::string(what) + " '" + t + "' is not a finite number");
    return v;
  }
  float axis(const char* what) {
    const float v = real(what);
    if (v < -1.0f || v > 1.0f)
      throw std::invalid_argument(std::string(what) + " " + formatFloat(v) + " is outside -1 to 1");
    return v;
  }
  uint64_t whole(const char* what) {
    const std::string t = next(what);
    uint64_t v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // For an unsigned type from_chars takes no sign, so "-1" fails here, as do "12x" and a number
    // too big for 64 bits.
    if (ec != std::errc() || ptr != t.data() + t.size())
      throw std::invalid_argument(std::string(what) + " '" + t + "' is not a whole number");
    return v;
  }
  bool flag(const char* what) {
    const std::string t = next(what);
    if (t != "0" && t != "1") throw std::invalid_argument(std::string(what) + " '" + t + "' is not 0 or 1");
    return t == "1";
  }
  // The fixed letters between the groups show a missing or extra field near where it happened,
  // before later numbers are read as something else.
  void marker(const char* m) {
    const std::string t = next((std::string("the '") + m + "' marker").c_str());
    if (t != m) throw std::invalid_argument(std::string("expected '") + m + "', found '" + t + "'");
  }
  bool done() const { return pos_ == tokens_.size(); }

 private:
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
};

constexpr const char* kStartComment = "# start ";
constexpr uint64_t kMaxListed = 64;  // pointers or presses in one frame; more means a broken line

}  // namespace

// The order of the fields here must match the order of the reads in parseRecordedFrame. Each list
// is preceded by its count, which tells the parser how many entries to take.
std::string formatRecordedFrame(const RecordedFrame& f) {
  std::string s = std::to_string(f.frame) + ' ' + formatFloat(f.dt) + ' ' + formatFloat(f.deviceHorizontal) + ' ' +
                  formatFloat(f.deviceVertical) + ' ' + formatFloat(f.joystickHorizontal) + ' ' +
                  formatFloat(f.joystickVertical) + ' ' + (f.deviceFire ? '1' : '0');
  s += " S " + formatFloat(f.screen.x) + ' ' + formatFloat(f.screen.y);
  s += " P " + std::to_string(f.pointers.size());
  for (const Pointer& p : f.pointers)
    s += ' ' + std::to_string(p.id) + ' ' + formatFloat(p.pos.x) + ' ' + formatFloat(p.pos.y) + ' ' +
         (p.down ? '1' : '0');
  s += " B " + std::to_string(f.presses.size());
  for (const std::string& path : f.presses) s += ' ' + escapePath(path);
  return s;
}

RecordedFrame parseRecordedFrame(const std::string& line) {
  Fields in(line);
  RecordedFrame f;
  f.frame = in.whole("the frame index");
  f.dt = in.real("the frame time");
  // Zero is allowed: the desktop loop runs a zero-time frame when the app is about to be
  // suspended.
  if (f.dt < 0.0f) throw std::invalid_argument("the frame time " + formatFloat(f.dt) + " is negative");
  f.deviceHorizontal = in.axis("device Horizontal");
  f.deviceVertical = in.axis("device Vertical");
  f.joystickHorizontal = in.axis("joystick Horizontal");
  f.joystickVertical = in.axis("joystick Vertical");
  f.deviceFire = in.flag("fire");
  in.marker("S");
  f.screen.x = in.real("the screen width");
  f.screen.y = in.real("the screen height");
  if (f.screen.x < 1.0f || f.screen.y < 1.0f)
    throw std::invalid_argument("the screen size " + formatFloat(f.screen.x) + "x" + formatFloat(f.screen.y) +
                                " is empty");
  in.marker("P");
  const uint64_t pointers = in.whole("the pointer count");
  // Tested before the loop, so a wild count is reported as such and not as a missing pointer
  // field.
  if (pointers > kMaxListed) throw std::invalid_argument("pointer count " + std::to_string(pointers) + " is too large");
  for (uint64_t i = 0; i < pointers; ++i) {
    Pointer p;
    const uint64_t id = in.whole("a pointer id");
    // The limit keeps the cast to int below in range.
    if (id > 1000000) throw std::invalid_argument("pointer id " + std::to_string(id) + " is too large");
    p.id = static_cast<int>(id);
    p.pos.x = in.real("a pointer x");
    p.pos.y = in.real("a pointer y");
    p.down = in.flag("a pointer's down state");
    f.pointers.push_back(p);
  }
  in.marker("B");
  const uint64_t presses = in.whole("the press count");
  if (presses > kMaxListed) throw std::invalid_argument("press count " + std::to_string(presses) + " is too large");
  for (uint64_t i = 0; i < presses; ++i) f.presses.push_back(unescapePath(in.next("a button path")));
  // Catches a press count smaller than the list: "B 1 a b" leaves "b" unread.
  if (!in.done()) throw std::invalid_argument("unexpected text after the last button path");
  return f;
}

std::vector<RecordedFrame> readRecording(const std::filesystem::path& file, std::string* start) {
  std::ifstream in(file);
  if (!in) throw InputFileError(file.string() + ": cannot be read: " + std::strerror(errno));
  std::vector<RecordedFrame> frames;
  std::string line;
  size_t lineNo = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++lineNo;
    // Files with CRLF line ends leave the CR behind after getline, and the header comparison would
    // fail on it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto where = [&] { return file.string() + ":" + std::to_string(lineNo) + ": "; };
    // The header is compared before comments are skipped, so a blank or '#' line above it is
    // refused.
    if (!header) {
      if (line != kInputFileHeader)
        throw InputFileError(where() + "not a Starlane input recording (the first line must be \"" +
                             std::string(kInputFileHeader) + "\")");
      header = true;
      continue;
    }
    if (line.rfind(kStartComment, 0) == 0 && start) *start = line.substr(std::strlen(kStartComment));
    if (line.empty() || line[0] == '#') continue;
    try {
      RecordedFrame f = parseRecordedFrame(line);
      // The first frame may have any number; after frame 7 only 8 is accepted. A lost or doubled
      // line would otherwise shift all the input after it by a step.
      if (!frames.empty() && f.frame != frames.back().frame + 1)
        throw std::invalid_argument("frame " + std::to_string(f.frame) + " does not follow frame " +
                                    std::to_string(frames.back().frame));
      frames.push_back(std::move(f));
    } catch (const std::invalid_argument& e) {
      // Puts the place before the field's message, as in "run.txt:12: fire 'x' is not 0 or 1".
      throw InputFileError(where() + e.what());
    }
  }
  // Reached without a header only when no line could be read. A file with just the header is
  // accepted and gives no frames.
  if (!header)
    throw InputFileError(file.string() + ":1: the file is empty (no \"" + std::string(kInputFileHeader) + "\" line)");
  return frames;
}

InputFileError::InputFileError(const std::string& what) : std::runtime_error(printableText(what)) {}

// Opening with "w" empties a file that already exists.
InputRecorder::InputRecorder(const std::filesystem::path& file, const std::string& start)
    : path_(file), out_(std::fopen(file.c_str(), "w")) {
  if (!out_) throw InputFileError(file.string() + ": cannot be written: " + std::strerror(errno));
  std::string head = std::string(kInputFileHeader) + '\n';
  if (!start.empty()) head += kStartComment + start + '\n';
  check(std::fputs(head.c_str(), out_) >= 0);
  if (!flush()) {
    // A constructor that throws does not get its destructor run, so the file is closed here by
    // hand.
    const std::string why = error_;
    std::fclose(out_);
    out_ = nullptr;
    throw InputFileError(why);
  }
}

InputRecorder::~InputRecorder() { close(); }

// Keeps the first failure only, since later ones tend to follow from it. Call it straight after
// the operation it judges, before another call can change errno; EIO stands in when errno is zero.
void InputRecorder::check(bool ok) {
  if (ok || !error_.empty()) return;
  error_ = path_.string() + ": cannot be written: " + std::strerror(errno ? errno : EIO);
}

bool InputRecorder::flush() {
  // ferror stays set after a failed write, so an earlier loss is noticed even when this fflush
  // succeeds.
  if (out_) check(std::fflush(out_) == 0 && !std::ferror(out_));
  return error_.empty();
}

std::string InputRecorder::close() {
  if (out_) {
    flush();
    // fclose can fail by itself. The stream is gone either way, so the pointer is cleared, and a
    // second close, such as the destructor's, just returns the stored message.
    check(std::fclose(out_) == 0);
    out_ = nullptr;
  }
  return error_;
}

void InputRecorder::poll(InputFrame& frame, InputState& state) {
  // The inner source goes first, because what is copied below is the state it leaves behind.
  if (inner_) inner_->poll(frame, state);
  // The presses are taken by the engine right after this poll: keep them now.
  pending_ = RecordedFrame{};
  pending_.frame = frame.step;
  pending_.deviceHorizontal = state.deviceHorizontal;
  pending_.deviceVertical = state.deviceVertical;
  pending_.deviceFire = state.deviceFire;
  pending_.screen = frame.screenSize;
  pending_.pointers = state.pointers;
  pending_.presses = state.namedPresses;
  polled_ = true;
}

void InputRecorder::endFrame(const Engine& engine, float dt) {
  // A step without a poll since the last line has nothing to write; clearing the flag keeps one
  // poll from giving two lines.
  if (!polled_) return;
  polled_ = false;
  pending_.dt = dt;
  // The joystick values are read from the engine after the step, whereas the device values were
  // copied in poll.
  pending_.joystickHorizontal = engine.input().joystickHorizontal;
  pending_.joystickVertical = engine.input().joystickVertical;
  if (!out_ || !error_.empty()) return;  // a failed recording stays failed: its message says so
  const std::string line = formatRecordedFrame(pending_) + '\n';
  check(std::fputs(line.c_str(), out_) >= 0);
  // Keep what is on disk close to what was played, without a system call per step.
  if (pending_.frame % 60 == 0) flush();
}

void InputPlayback::poll(InputFrame& frame, InputState& state) {
  if (next_ >= frames_.size()) {
    // The recording is over: let go of everything it held.
    state.deviceHorizontal = 0.0f;
    state.deviceVertical = 0.0f;
    state.deviceFire = false;
    // The pointers stay in the list but are marked as up, so a touch held in the last recorded
    // frame does not stay down.
    for (Pointer& p : state.pointers) p.down = false;
    return;
  }
  // Moves on to the next frame, so nextDt must be asked before this poll to get the time belonging
  // to the frame delivered here.
  const RecordedFrame& f = frames_[next_++];
  // The pointers hit the widgets they hit when recorded only on a screen of the same size.
  frame.screenSize = f.screen;
  // The recorded joystick values are not put back; the pointers are what the engine derives them
  // from.
  state.deviceHorizontal = f.deviceHorizontal;
  state.deviceVertical = f.deviceVertical;
  state.deviceFire = f.deviceFire;
  state.pointers = f.pointers;
  // Added to the list, not assigned, so presses already waiting in the state are kept.
  state.namedPresses.insert(state.namedPresses.end(), f.presses.begin(), f.presses.end());
}
