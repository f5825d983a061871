// The log's terminal echo: names that come from files or the store (a damaged store's keys, a
// recording's text) cannot send control sequences to the terminal; the kept entry stays as given.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/log.hpp"

namespace {

TEST(LogEcho, ControlBytesAreEscapedOnTheTerminalOnly) {
  Log log;
  const std::string key = std::string("level1\x1b[2J\x07star\0x", 17) + "\x7f";
  testing::internal::CaptureStderr();
  log.warn("unknown key '" + key + "' skipped");
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(shown, "warning: unknown key 'level1\\x1b[2J\\x07star\\x00x\\x7f' skipped\n");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].text, "unknown key '" + key + "' skipped");
  // Text outside ASCII passes untouched: only control bytes are escaped.
  EXPECT_EQ(printableText("r\xc3\xa9sum\xc3\xa9\t"), "r\xc3\xa9sum\xc3\xa9\\x09");
}

}  // namespace
