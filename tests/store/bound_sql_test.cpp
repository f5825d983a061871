// The store is reached only through bound parameters: every SQL text handed to SQLite anywhere in
// src/ is a string literal, or a SqlText (which only a literal can make).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>

#include "store/store_test_support.hpp"

namespace fs = std::filesystem;

namespace {

// True when the quote at `quote` opens a raw literal: R"( or u8R"( and the like.
bool isRawPrefix(const std::string& src, size_t quote) {
  size_t b = quote;
  while (b > 0 && (std::isalnum(static_cast<unsigned char>(src[b - 1])) || src[b - 1] == '_')) --b;
  const std::string prefix = src.substr(b, quote - b);
  return prefix == "R" || prefix == "u8R" || prefix == "LR" || prefix == "uR" || prefix == "UR";
}

// Blanks comments and the insides of string and character literals, keeping every line break and
// each literal's quotes, so calls named in comments or text are not seen as calls.
std::string blankCommentsAndText(const std::string& src, std::string* literalsOnly) {
  std::string out = src;
  enum { Code, Line, Block, Str, Chr } state = Code;
  for (size_t i = 0; i < src.size(); ++i) {
    const char c = src[i];
    const char next = i + 1 < src.size() ? src[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/') state = Line, out[i] = ' ';
        else if (c == '/' && next == '*') state = Block, out[i] = ' ';
        else if (c == '"' && isRawPrefix(src, i)) {
          // Raw literal R"delim( ... )delim": its text may hold quotes, so find its real end.
          const size_t paren = src.find('(', i);
          const std::string close = ")" + src.substr(i + 1, paren - i - 1) + "\"";
          const size_t stop = paren == std::string::npos ? std::string::npos : src.find(close, paren);
          const size_t last = stop == std::string::npos ? src.size() - 1 : stop + close.size() - 1;
          for (size_t k = i + 1; k < last; ++k)
            if (src[k] != '\n') out[k] = 'x';
          i = last;
        } else if (c == '"') state = Str;
        else if (c == '\'') state = Chr;
        break;
      case Line:
        if (c == '\n') state = Code;
        else out[i] = ' ';
        break;
      case Block:
        if (c == '*' && next == '/') out[i] = out[i + 1] = ' ', ++i, state = Code;
        else if (c != '\n') out[i] = ' ';
        break;
      case Str:
      case Chr:
        if (c == '\\') {
          out[i] = 'x';
          if (i + 1 < src.size()) out[++i] = 'x';
        } else if ((state == Str && c == '"') || (state == Chr && c == '\'')) {
          state = Code;
        } else if (c != '\n') {
          out[i] = 'x';
        }
        break;
    }
  }
  if (literalsOnly) *literalsOnly = out;
  return out;
}

// Splits the argument list that starts after `open` (the call's opening parenthesis) at its
// top-level commas; `end` is set past the closing parenthesis.
std::vector<std::string> arguments(const std::string& code, size_t open, size_t& end) {
  std::vector<std::string> args(1);
  int depth = 0;
  for (size_t i = open + 1; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == ']' || c == '}') {
      if (depth == 0) {
        end = i + 1;
        return args;
      }
      --depth;
    }
    if (c == ',' && depth == 0) {
      args.emplace_back();
      continue;
    }
    args.back() += c;
  }
  end = code.size();
  return args;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  const auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

struct Finding {
  int line;
  std::string call, sqlArgument;
};

struct ScanResult {
  int calls = 0;
  std::vector<Finding> unsafe;
};

// Every sqlite3_exec / sqlite3_prepare* call in one source text, and those whose SQL argument is
// neither adjacent string literals nor `name.text` of a SqlText parameter declared in the file.
ScanResult scan(const std::string& source) {
  const std::string code = blankCommentsAndText(source, nullptr);
  static const std::regex call(R"(\bsqlite3_(exec|prepare(16)?(_v2|_v3)?)\s*\()");
  static const std::regex literals(R"((\s*(u8|L|u|U)?R?"x*")+\s*)");
  static const std::regex sqlTextMember(R"(([A-Za-z_]\w*)\.text)");
  ScanResult result;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
    const size_t open = size_t(it->position()) + it->length() - 1;
    size_t end = 0;
    const auto args = arguments(code, open, end);
    ++result.calls;
    const std::string sql = args.size() > 1 ? trim(args[1]) : "";
    std::smatch member;
    bool safe = std::regex_match(sql, literals);
    if (!safe && std::regex_match(sql, member, sqlTextMember))
      safe = std::regex_search(code, std::regex("\\bSqlText\\s+" + member[1].str() + "\\b"));
    if (safe) continue;
    const int line = 1 + int(std::count(code.begin(), code.begin() + it->position(), '\n'));
    result.unsafe.push_back({line, it->str(1), trim(source.substr(open + 1, end - open - 2))});
  }
  return result;
}

TEST(BoundSql, ScannerTellsLiteralSqlFromBuiltSql) {
  const struct {
    const char* source;
    int calls, unsafe;
  } cases[] = {
      {R"(sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);)", 1, 0},
      {R"(sqlite3_prepare_v2(db, "SELECT key, value " "FROM settings", -1, &s, nullptr);)", 1, 0},
      {R"(void run(SqlText sql) { sqlite3_prepare_v3(db, sql.text, -1, 0, &s, nullptr); })", 1, 0},
      {R"(sqlite3_exec(db, ("DELETE FROM settings WHERE key='" + key + "'").c_str(), 0, 0, 0);)", 1, 1},
      {R"(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);)", 1, 1},
      {R"(void run(const char* sql) { sqlite3_exec(db, sql, 0, 0, 0); })", 1, 1},
      {R"(struct Q { const char* text; }; sqlite3_exec(db, q.text, 0, 0, 0);)", 1, 1},  // not a SqlText
      {"sqlite3_exec(db,\n  \"a\" \"b\"\n  , f(1, 2), 0, 0);", 1, 0},
      {R"c(// sqlite3_exec(db, sql, 0, 0, 0);
          /* sqlite3_prepare(db, s, -1, &p, 0); */ log("sqlite3_exec(db, s)");)c",
       0, 0},
      {R"(sqlite3_prepare16_v2(db, wide, -1, &s, nullptr); sqlite3_exec(db, "x\"y", 0, 0, 0);)", 2, 1},
      {R"x(sqlite3_exec(db, R"d(SELECT ")" FROM t)d", 0, 0, 0); sqlite3_exec(db, s, 0, 0, 0);)x", 2, 1},
  };
  for (const auto& c : cases) {
    const ScanResult r = scan(c.source);
    EXPECT_EQ(r.calls, c.calls) << c.source;
    EXPECT_EQ(int(r.unsafe.size()), c.unsafe) << c.source;
  }
}

TEST(BoundSql, NoSqlInTheSourcesIsBuiltAtRunTime) {
  const fs::path root = fs::path(STARLANE_SOURCE_DIR) / "src";
  int calls = 0;
  bool sawStore = false;
  std::string report;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h" && ext != ".cc")) continue;
    const ScanResult r = scan(storetest::readBytes(e.path()));
    calls += r.calls;
    sawStore |= e.path().filename() == "sqlite_store.cpp" && r.calls > 0;
    for (const auto& f : r.unsafe)
      report += e.path().string() + ":" + std::to_string(f.line) + ": sqlite3_" + f.call + "(" + f.sqlArgument +
                ") passes SQL that is not a string literal; bind the values instead\n";
  }
  EXPECT_TRUE(sawStore) << "the scan did not reach the store's own SQL under " << root;
  EXPECT_GT(calls, 0);
  EXPECT_EQ(report, "");
}

}  // namespace
