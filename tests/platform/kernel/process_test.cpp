// Command lines, processes, temporary file names and private profile files.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <win/winbase.h>
#include <win/winerror.h>

#include <win/bcrypt.h>

#include "platform/kernel/command_line.h"
#include "platform/testing/faults.h"
#include "platform_root_fixture.h"

namespace {

namespace pk = platform::kernel;

std::u16string u(const std::string& s) { return pk::utf8_to_utf16(s); }
// Views the string's buffer as LPCWSTR. The pointer is valid only while s lives, so w(u(...)) may
// be used only within the one full expression that holds the temporary.
LPCWSTR w(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }
std::string utf8(LPCWSTR s) { return pk::utf16_to_utf8(reinterpret_cast<const char16_t*>(s)); }

// Reads the whole file as bytes. A file that cannot be opened reads as an empty string, so a
// separate existence check is needed wherever emptiness is tested.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Traced rules: three backslashes before a quote give one backslash and a literal quote. Four
// backslashes before a quote give two, and the quote opens quoting. Backslashes not before a quote
// stay as written. A doubled quote inside quotes gives one quote. An empty line gives one empty
// argument.
TEST(CommandLine, SplitsAsThePlatformDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {R"(C:\dir\ZORBEL.EXE C:\Temp\KIV1.TMP)", {R"(C:\dir\ZORBEL.EXE)", R"(C:\Temp\KIV1.TMP)"}},
      {R"("C:\my dir\a.exe"  one   two)", {R"(C:\my dir\a.exe)", "one", "two"}},
      {"a \"b c\" d", {"a", "b c", "d"}},
      {R"(a \\\"b)", {"a", R"(\"b)"}},
      {R"(a \\\\"b c" d)", {"a", R"(\\b c)", "d"}},
      {R"(a b\c\\ d)", {"a", R"(b\c\\)", "d"}},
      {R"(a "x""y" z)", {"a", R"(x"y)", "z"}},
      {"a\t\"\"", {"a", ""}},
      {"prog", {"prog"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (const std::u16string& a : pk::split_command_line(u(c.line))) got.push_back(pk::utf16_to_utf8(a));
    EXPECT_EQ(got, c.args) << c.line;
  }
}

class Processes : public platform::testing::PlatformRootTest {
 protected:
  // Starts the child with `line`; false when the start failed.
  bool start(const std::string& program, const std::string& line, PROCESS_INFORMATION& pi, LPCWSTR folder = nullptr) {
    std::u16string app = u(program), cmd = u(line);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    // Handles are inherited and the environment pointer is null, so the child gets this process's
    // environment; that is how the setenv calls reach it. A null folder leaves the child in the
    // current folder.
    return CreateProcessW(w(app), reinterpret_cast<LPWSTR>(cmd.data()), nullptr, nullptr, TRUE,
                          CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, folder, &si, &pi) != FALSE;
  }
};

TEST_F(Processes, TheChildSeesItsLineFolderAndEnvironment) {
  // The report path and the argument both contain unquoted blanks, so the expected report shows
  // the line exactly as written.
  const std::string report = root_ + "/report with blanks.txt";
  setenv("KERNEL_CHILD_REPORT", report.c_str(), 1);
  setenv("KERNEL_CHILD_SAYS", "inherited", 1);
  // The final 7 is the last argument, which the child turns into its exit code.
  const std::string line = std::string(CHILD_PATH) + " " + root_ + "/a settings file.ini 7";
  PROCESS_INFORMATION pi{};
  // root_ is passed as the child's current folder and comes back as the report's second line.
  ASSERT_TRUE(start(CHILD_PATH, line, pi, w(u(root_))));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), DWORD(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // Once the process has ended, its thread handle is signalled as well.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // A second close of the same handle fails, and waiting on the closed handle gives WAIT_FAILED.
  EXPECT_FALSE(CloseHandle(pi.hProcess));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_FAILED));
  unsetenv("KERNEL_CHILD_REPORT");
  unsetenv("KERNEL_CHILD_SAYS");
  // The whole line, blanks as they were, not the arguments joined.
  EXPECT_EQ(slurp(report), line + "\n" + root_ + "\ninherited\n");
}

TEST_F(Processes, AWaitEndsAtItsTimeOutAndTheChildRunsOn) {
  PROCESS_INFORMATION pi{};
  // exec turns the shell's own process into sleep, so the handle refers to the process that
  // TerminateProcess ends.
  ASSERT_TRUE(start("/bin/sh", "sh -c \"exec sleep 60\"", pi));  // ended below, long before
  // The 20 ms wait times out while the child sleeps on, and its exit code reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20), DWORD(WAIT_TIMEOUT));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));
  // The code passed to TerminateProcess, 9, is what GetExitCodeProcess reads afterwards.
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 9));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST_F(Processes, AProgramThatIsNotThereDoesNotStart) {
  PROCESS_INFORMATION pi{};
  // The program is taken as given: no search along the path.
  EXPECT_FALSE(start(root_ + "\\ZORBEL.EXE", "ZORBEL.EXE x", pi));
  // A bare name is not looked up along PATH either.
  EXPECT_FALSE(start("sh", "sh -c true", pi));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // A call with neither program nor line is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

class TempNames : public platform::testing::PlatformRootTest {};

TEST_F(TempNames, MadeNewEmptyAndDistinct) {
  WCHAR folder[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
  WCHAR a[MAX_PATH], b[MAX_PATH];
  // Only three prefix characters are used: both KIVX and KIV give names starting with KIV, and the
  // two names still differ.
  const UINT nb = GetTempFileNameW(folder, w(u"KIV"), 0, b);
  ASSERT_NE(GetTempFileNameW(folder, w(u"KIVX"), 0, a), 0u);
  ASSERT_NE(nb, 0u);
  const std::string sa = utf8(a), sb = utf8(b);
  EXPECT_NE(sa, sb);
  for (const std::string& s : {sa, sb}) {
    const std::string name = s.substr(s.find_last_of("\\/") + 1);
    EXPECT_EQ(name.substr(0, 3), "KIV") << s;
    EXPECT_EQ(name.substr(name.size() - 4), ".TMP") << s;
    // Each name is made as an empty regular file. lstat checks that it exists, since slurp also
    // gives an empty string for a missing file.
    EXPECT_EQ(slurp(pk::native_path(w(u(s)))), "") << s;
    struct stat st{};
    ASSERT_EQ(lstat(pk::native_path(w(u(s))).c_str(), &st), 0) << s;
    EXPECT_TRUE(S_ISREG(st.st_mode));
  }
  // A given number only forms the name, in hexadecimal.
  WCHAR c[MAX_PATH];
  // The number 0x2AB is returned and written in hexadecimal after the prefix, with folder and name
  // joined by a backslash: Dev2AB.TMP.
  EXPECT_EQ(GetTempFileNameW(w(u("C:\\Temp")), w(u"Dev"), 0x2AB, c), 0x2ABu);
  EXPECT_EQ(utf8(c), "C:\\Temp\\Dev2AB.TMP");
  // No folder, no name.
  EXPECT_EQ(GetTempFileNameW(w(u(root_ + "/absent")), w(u"KIV"), 0, c), 0u);
}

// Random bytes for names nobody can guess: two draws of 16 bytes differ, and only the system's
// generator is offered.
TEST(Random, SystemGeneratorFillsTheBuffer) {
  UCHAR a[16] = {}, b[16] = {};
  // A null algorithm with BCRYPT_USE_SYSTEM_PREFERRED_RNG draws from the system generator. Without
  // that flag, the same call below fails.
  ASSERT_TRUE(BCRYPT_SUCCESS(BCryptGenRandom(nullptr, a, sizeof a, BCRYPT_USE_SYSTEM_PREFERRED_RNG)));
  ASSERT_TRUE(BCRYPT_SUCCESS(BCryptGenRandom(nullptr, b, sizeof b, BCRYPT_USE_SYSTEM_PREFERRED_RNG)));
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
  EXPECT_FALSE(BCRYPT_SUCCESS(BCryptGenRandom(nullptr, a, sizeof a, 0)));
  // Armed for the next call, which then fails.
  platform::testing::FaultScope fault("BCryptGenRandom", 1);
  EXPECT_FALSE(BCRYPT_SUCCESS(BCryptGenRandom(nullptr, a, sizeof a, BCRYPT_USE_SYSTEM_PREFERRED_RNG)));
}

// Each helper works on settings.ini under the root. get reads into 64 characters with "-" as
// fallback, and integer falls back to 42, so a fallback result shows a missing or unusable entry.
class Profiles : public platform::testing::PlatformRootTest {
 protected:
  std::string file() const { return root_ + "/settings.ini"; }
  BOOL put(const char16_t* section, const char16_t* key, const char16_t* value) {
    return WritePrivateProfileStringW(reinterpret_cast<LPCWSTR>(section), reinterpret_cast<LPCWSTR>(key),
                                      reinterpret_cast<LPCWSTR>(value), w(u(file())));
  }
  std::string get(const char16_t* section, const char16_t* key, const char16_t* fallback = u"-") {
    WCHAR out[64];
    GetPrivateProfileStringW(reinterpret_cast<LPCWSTR>(section), reinterpret_cast<LPCWSTR>(key),
                             reinterpret_cast<LPCWSTR>(fallback), out, 64, w(u(file())));
    return utf8(out);
  }
  INT integer(const char16_t* section, const char16_t* key, INT fallback = 42) {
    return INT(GetPrivateProfileIntW(reinterpret_cast<LPCWSTR>(section), reinterpret_cast<LPCWSTR>(key), fallback,
                                     w(u(file()))));
  }
};

TEST_F(Profiles, KeysAreWrittenInOrderAndReadBack) {
  // An empty value is written as the key with a bare equals sign.
  ASSERT_TRUE(put(u"Print", u"Devmode", u""));
  ASSERT_TRUE(put(u"Print", u"DevSize", u"5"));
  ASSERT_TRUE(put(u"Result", u"Run", u"1"));
  // Section names match without regard to case, so the key joins the existing [Print] section,
  // which keeps its first spelling.
  ASSERT_TRUE(put(u"print", u"PrinterName", u"Office Laser \u00e9"));  // same section, other case
  // Lines end with CR LF, and the new file is written as UTF-8, so é appears as two bytes.
  EXPECT_EQ(slurp(file()), "[Print]\r\nDevmode=\r\nDevSize=5\r\nPrinterName=Office Laser \xc3\xa9\r\n[Result]\r\nRun=1\r\n");
  EXPECT_EQ(get(u"PRINT", u"printername"), "Office Laser \xc3\xa9");
  EXPECT_EQ(get(u"Print", u"Devmode"), "");
  EXPECT_EQ(get(u"Print", u"Absent"), "-");
  EXPECT_EQ(integer(u"Print", u"DevSize"), 5);
  EXPECT_EQ(integer(u"Print", u"Devmode"), 42);  // empty counts as missing
  EXPECT_EQ(integer(u"Result", u"ErrorCode"), 42);

  // A value replaced where it stands; keys and sections removed.
  ASSERT_TRUE(put(u"Print", u"DevSize", u"12"));
  ASSERT_TRUE(put(u"Result", u"ErrorCode", u"-5"));
  EXPECT_EQ(integer(u"Result", u"ErrorCode"), -5);
  // A null value removes the key. Below, a null key removes the whole section.
  ASSERT_TRUE(put(u"Print", u"Devmode", nullptr));
  EXPECT_EQ(slurp(file()), "[Print]\r\nDevSize=12\r\nPrinterName=Office Laser \xc3\xa9\r\n[Result]\r\nRun=1\r\nErrorCode=-5\r\n");
  ASSERT_TRUE(put(u"Print", nullptr, nullptr));
  EXPECT_EQ(slurp(file()), "[Result]\r\nRun=1\r\nErrorCode=-5\r\n");

  // Lists of sections and of a section's keys.
  WCHAR list[32];
  // A null key lists the section's keys, each ended by a null. The count covers those terminators:
  // "Run" plus its null is 4 and "ErrorCode" plus its null is 10, 14 in all, without the list's
  // final null.
  const DWORD n = GetPrivateProfileStringW(w(u"Result"), nullptr, nullptr, list, 32, w(u(file())));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(list), n), std::u16string(u"Run\0ErrorCode\0", 14));
}

TEST_F(Profiles, FilesOfOtherHandsAreReadAsThePlatformReadsThem) {
  // UTF-16 with its mark, blanks around names and values, comments, quotes, numbers.
  std::u16string text = u"\xFEFF; written elsewhere\r\n[ Result ]\r\n  ErrorCode =  -30022  \r\n"
                        u"Hex=0x1F\r\nTail=12abc\r\nQuoted=\"a b\"\r\n";
  std::string bytes;
  // Each UTF-16 unit is written low byte first, so the mark FEFF becomes the bytes FF FE.
  for (char16_t c : text) bytes += char(c & 0xFF), bytes += char(c >> 8);
  std::ofstream(file(), std::ios::binary) << bytes;
  // Blanks around the section name, key and value are dropped, and names match without regard to
  // case.
  EXPECT_EQ(integer(u"result", u"errorcode"), -30022);
  // 0x1F reads as 31, 12abc as its leading 12, and the quotes around a b are stripped.
  EXPECT_EQ(integer(u"Result", u"Hex"), 31);
  EXPECT_EQ(integer(u"Result", u"Tail"), 12);
  EXPECT_EQ(get(u"Result", u"Quoted"), "a b");
  // Written back as UTF-16, the comment kept.
  ASSERT_TRUE(put(u"Result", u"Run", u"1"));
  const std::string back = slurp(file());
  ASSERT_GE(back.size(), 2u);
  // The rewrite keeps the little-endian mark, so the file stays UTF-16.
  EXPECT_EQ(back.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(integer(u"Result", u"Run"), 1);
  EXPECT_EQ(integer(u"Result", u"ErrorCode"), -30022);
  WCHAR first[64];
  // A null section and key list the section names. The conversion stops at the first null, leaving
  // just the first name.
  GetPrivateProfileStringW(nullptr, nullptr, nullptr, first, 64, w(u(file())));
  EXPECT_EQ(utf8(first), "Result");
  // A missing file reads as empty and is made by the first write.
  const std::string other = root_ + "/new.ini";
  // The missing file gives the fallback 3 before the write and the stored 4 after it.
  EXPECT_EQ(GetPrivateProfileIntW(w(u"A"), w(u"B"), 3, w(u(other))), 3u);
  EXPECT_TRUE(WritePrivateProfileStringW(w(u"A"), w(u"B"), w(u"4"), w(u(other))));
  EXPECT_EQ(GetPrivateProfileIntW(w(u"A"), w(u"B"), 3, w(u(other))), 4u);
}

}  // namespace
