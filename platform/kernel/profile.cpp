// Private profile (INI) files: read whole, changed line by line, written back whole. Lines the
// reader does not understand (comments, blank lines, text before the first section) are kept as
// they were.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <win/winbase.h>
#include <win/winerror.h>

#include "platform/kernel/errors.h"
#include "platform/kernel/paths.h"
#include "platform/testing/faults.h"

using platform::testing::fault_armed;
namespace pk = platform::kernel;

namespace {

// Remembered on reading so that the file is written back with the same encoding and byte-order
// mark.
enum class Encoding { Utf8, Utf8Bom, Utf16 };

// Keeps the line's original text so that unchanged lines are written back exactly as they were
// read.
struct Line {
  std::u16string text;  // as read, without its line end
  enum Kind { Other, Section, Entry } kind = Other;
  std::u16string name;   // the section's or the key's name, trimmed
  std::u16string value;  // an entry's value, trimmed
};

struct Profile {
  Encoding encoding = Encoding::Utf8;
  std::vector<Line> lines;
};

// A carriage return counts as blank, so one left at a line's end is trimmed away.
bool blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Folds only ASCII letters; every other character must match exactly.
char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool same_name(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// A "[" line without "]" stays Other, and text after "]" is ignored. In an entry only the first
// "=" splits: "  Key = a=b " gives name "Key" and value "a=b".
Line parse_line(const std::u16string& text) {
  Line line;
  line.text = text;
  const std::u16string t = trim(text);
  if (!t.empty() && t[0] == u'[') {
    const size_t close = t.find(u']');
    if (close != std::u16string::npos) {
      line.kind = Line::Section;
      line.name = trim(t.substr(1, close - 1));
    }
    return line;
  }
  if (t.empty() || t[0] == u';') return line;
  const size_t eq = t.find(u'=');
  if (eq == std::u16string::npos) return line;
  line.kind = Line::Entry;
  line.name = trim(t.substr(0, eq));
  line.value = trim(t.substr(eq + 1));
  return line;
}

// False only when the file exists and cannot be read; a missing file is an empty profile.
bool read_profile(const std::string& path, Profile& profile, bool& exists) {
  exists = false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file counts as read, with `exists` false. Any other open error returns false with
  // errno left for fail_errno.
  if (fd < 0) return errno == ENOENT;
  exists = true;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  std::u16string text;
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    profile.encoding = Encoding::Utf16;
    // UTF-16 little-endian after the FF FE mark; an odd trailing byte is dropped. The bytes 41 00
    // give "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    profile.encoding = Encoding::Utf8Bom;
    text = pk::utf8_to_utf16(bytes.substr(3));
  } else {
    text = pk::utf8_to_utf16(bytes);
  }
  size_t start = 0;
  while (start < text.size()) {
    // A file that ends in "\n" gives no extra empty line, because the loop stops once `start`
    // reaches the size.
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    profile.lines.push_back(parse_line(line));
    start = end + 1;
  }
  return true;
}

bool write_profile(const std::string& path, const Profile& profile) {
  std::u16string text;
  // Every line is written with CRLF, so a file that used bare LF comes back with CRLF.
  for (const Line& line : profile.lines) text += line.text + u"\r\n";
  std::string bytes;
  if (profile.encoding == Encoding::Utf16) {
    bytes = "\xFF\xFE";
    for (char16_t c : text) bytes += char(c & 0xFF), bytes += char(c >> 8);
  } else {
    if (profile.encoding == Encoding::Utf8Bom) bytes = "\xEF\xBB\xBF";
    bytes += pk::utf16_to_utf8(text);
  }
  // The file is replaced in place, never through a link.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated as a failure so that the loop cannot spin.
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += size_t(n);
  }
  // The result of close is checked because a write error can first show up there.
  return close(fd) == 0;
}

// The index of the section's header, or -1.
long find_section(const Profile& p, const std::u16string& section) {
  // Returns the first header that matches; a later header with the same name is never found.
  for (size_t i = 0; i < p.lines.size(); ++i)
    if (p.lines[i].kind == Line::Section && same_name(p.lines[i].name, section)) return long(i);
  return -1;
}

// One past the section's last line: the next header or the end.
size_t section_end(const Profile& p, long header) {
  // For lines [A], k=1, ;c, [B], header 0 gives 3.
  size_t i = size_t(header) + 1;
  while (i < p.lines.size() && p.lines[i].kind != Line::Section) ++i;
  return i;
}

long find_entry(const Profile& p, long header, const std::u16string& key) {
  // A missing section (-1) means no entry.
  if (header < 0) return -1;
  for (size_t i = size_t(header) + 1, end = section_end(p, header); i < end; ++i)
    if (p.lines[i].kind == Line::Entry && same_name(p.lines[i].name, key)) return long(i);
  return -1;
}

std::u16string wide(LPCWSTR s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(); }

// Copies a list of zero-ended strings, ended by one more zero, as far as it fits.
DWORD copy_list(const std::vector<std::u16string>& items, LPWSTR out, DWORD size) {
  if (size == 0) return 0;
  if (size == 1) {
    out[0] = 0;
    return 0;
  }
  DWORD at = 0;
  for (const std::u16string& item : items) {
    for (char16_t c : item) {
      if (at + 2 >= size) {
        out[at] = 0, out[at + 1] = 0;
        return size - 2;
      }
      out[at++] = c;
    }
    if (at + 2 >= size) {
      out[at] = 0, out[at + 1] = 0;
      return size - 2;
    }
    out[at++] = 0;
  }
  out[at] = 0;
  return at;
}

}  // namespace

WINBASEAPI BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString,
                                                  LPCWSTR lpFileName) {
  // A null section with a null key and a null value succeeds without touching the file; a null
  // section with either one is invalid.
  if (!lpAppName) return lpKeyName || lpString ? pk::fail(ERROR_INVALID_PARAMETER, FALSE) : TRUE;
  if (!lpFileName || !*lpFileName) return pk::fail(ERROR_INVALID_PARAMETER, FALSE);
  if (fault_armed("WritePrivateProfileStringW")) return pk::fail(ERROR_ACCESS_DENIED, FALSE);
  const std::string path = pk::native_path(lpFileName);
  Profile p;
  bool exists = false;
  // A file that cannot be read stops the call before anything is written over it.
  if (!read_profile(path, p, exists)) return pk::fail_errno(FALSE);
  const std::u16string section = trim(wide(lpAppName));
  const long header = find_section(p, section);
  if (!lpKeyName) {
    // Removes the header and every line up to the next header, comments and blank lines included.
    if (header >= 0) p.lines.erase(p.lines.begin() + header, p.lines.begin() + long(section_end(p, header)));
  } else if (!lpString) {
    const long entry = find_entry(p, header, trim(wide(lpKeyName)));
    if (entry >= 0) p.lines.erase(p.lines.begin() + entry);
  } else {
    const std::u16string key = trim(wide(lpKeyName)), value = wide(lpString);
    // The kind and name are set after parsing because a key that starts with "[" or ";" would
    // otherwise not parse as an entry. The stored text keeps the value untrimmed.
    Line line = parse_line(key + u"=" + value);
    line.kind = Line::Entry, line.name = key, line.value = trim(value);
    const long entry = find_entry(p, header, key);
    if (entry >= 0) {
      // Replacing the line keeps the entry in its place; only the first matching entry is changed.
      p.lines[size_t(entry)] = line;
    } else if (header >= 0) {
      // After the section's last entry, before blank lines and comments that end it.
      size_t at = section_end(p, header);
      while (at > size_t(header) + 1 && p.lines[at - 1].kind == Line::Other && trim(p.lines[at - 1].text).empty()) --at;
      p.lines.insert(p.lines.begin() + long(at), line);
    } else {
      // A new section is added at the end of the file.
      p.lines.push_back(parse_line(u"[" + section + u"]"));
      p.lines.push_back(line);
    }
  }
  // Deleting a section from a file that does not exist does not create the file.
  if (!lpKeyName && header < 0 && !exists) return TRUE;
  return write_profile(path, p) ? TRUE : pk::fail_errno(FALSE);
}

WINBASEAPI DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                                 LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  if (!lpReturnedString || nSize == 0) return 0;
  Profile p;
  bool exists = false;
  // A missing or unreadable file both give an empty profile; the read result is ignored.
  if (lpFileName && *lpFileName) read_profile(pk::native_path(lpFileName), p, exists);
  if (!lpAppName) {
    std::vector<std::u16string> names;
    for (const Line& l : p.lines)
      if (l.kind == Line::Section) names.push_back(l.name);
    return copy_list(names, lpReturnedString, nSize);
  }
  const long header = find_section(p, trim(wide(lpAppName)));
  if (!lpKeyName) {
    std::vector<std::u16string> keys;
    if (header >= 0)
      for (size_t i = size_t(header) + 1, end = section_end(p, header); i < end; ++i)
        if (p.lines[i].kind == Line::Entry) keys.push_back(p.lines[i].name);
    return copy_list(keys, lpReturnedString, nSize);
  }
  const long entry = find_entry(p, header, trim(wide(lpKeyName)));
  std::u16string value;
  if (entry >= 0) {
    value = p.lines[size_t(entry)].value;
    // One pair of matching quotes is removed: "\"a b\"" gives a b.
    if (value.size() >= 2 && ((value.front() == u'"' && value.back() == u'"') || (value.front() == u'\'' && value.back() == u'\'')))
      value = value.substr(1, value.size() - 2);
  } else {
    value = wide(lpDefault);
    while (!value.empty() && blank(value.back())) value.pop_back();
  }
  // Cuts the value to fit: with nSize 4, "hello" gives "hel" and the call returns 3.
  const size_t n = std::min<size_t>(value.size(), nSize - 1);
  std::copy(value.begin(), value.begin() + long(n), reinterpret_cast<char16_t*>(lpReturnedString));
  lpReturnedString[n] = 0;
  // Found values set ERROR_SUCCESS, defaults ERROR_FILE_NOT_FOUND.
  SetLastError(entry >= 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  return DWORD(n);
}

WINBASEAPI UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  WCHAR buffer[256];
  // With an empty default, a missing key leaves the buffer empty, and so does a key with an empty
  // value; both return nDefault.
  const char16_t none[] = {0};
  // Values longer than 255 characters are cut before parsing.
  GetPrivateProfileStringW(lpAppName, lpKeyName, reinterpret_cast<LPCWSTR>(none), buffer, 256, lpFileName);
  if (buffer[0] == 0) return UINT(nDefault);
  // A decimal number, or hexadecimal after "0x"; a sign first; reading stops at the first
  // character that is not a digit.
  const char16_t* s = reinterpret_cast<const char16_t*>(buffer);
  while (*s == u' ' || *s == u'\t') ++s;
  bool negative = false;
  if (*s == u'-' || *s == u'+') negative = *s++ == u'-';
  uint32_t v = 0;
  if (s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    for (s += 2;; ++s) {
      const char16_t c = *s;
      const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) break;
      // Large numbers wrap modulo 2^32.
      v = v * 16 + uint32_t(d);
    }
  } else {
    // "12abc" gives 12. A value with no digits, such as "abc", gives 0 rather than nDefault.
    for (; *s >= u'0' && *s <= u'9'; ++s) v = v * 10 + uint32_t(*s - u'0');
  }
  // A negative value is negated in unsigned arithmetic: "-1" gives 0xFFFFFFFF.
  return negative ? UINT(0u - v) : UINT(v);
}
