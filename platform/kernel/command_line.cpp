/*
 * Splits a command line into arguments: the program is read first, with quotes only grouping. Each
 * later argument, after a run of blanks, applies backslash and quote rules.
 */
#include "platform/kernel/command_line.h"

namespace platform::kernel {

namespace {
bool blank(char16_t c) { return c == u' ' || c == u'\t'; }
}  // namespace

std::vector<std::u16string> split_command_line(const std::u16string& line) {
  std::vector<std::u16string> args;
  size_t i = 0;
  const size_t n = line.size();
  // The program: quotes only group, backslashes are path separators.
  {
    std::u16string program;
    bool quoted = false;
    for (; i < n; ++i) {
      const char16_t c = line[i];
      if (c == u'"') quoted = !quoted;
      else if (blank(c) && !quoted) break;
      else program += c;
    }
    // Pushed even when empty, so the result always has at least one element.
    args.push_back(program);
  }
  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n) {
      const char16_t c = line[i];
      if (c == u'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == u'\\') ++slashes, ++i;
        // For example, three backslashes then a quote give one backslash and a literal quote. Two
        // give one backslash and leave the quote to toggle quoting.
        if (i < n && line[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2 == 1) {
            arg += u'"';
            ++i;
          }
          continue;  // an even count leaves the quote to the next turn
        }
        arg.append(slashes, u'\\');
        continue;
      }
      if (c == u'"') {
        // Inside quotes, a doubled quote yields one quote and keeps the part open.
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (blank(c) && !quoted) break;
      arg += c;
      ++i;
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace platform::kernel
