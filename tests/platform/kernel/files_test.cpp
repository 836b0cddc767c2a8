// Files: separators, UTF-8 names, reading, writing, positioning, copying, deleting, and the
// failure paths that fault injection opens.
#include "platform/testing/faults.h"
#include "tests/platform/kernel/platform_root_fixture.h"

#include <win/winbase.h>

#include <atomic>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using platform::testing::FaultScope;

// The helpers reach the test root through the host filesystem, not the API under test, so each
// check compares the API against what is really on disk.
class Files : public platform::testing::PlatformRootTest {
 protected:
  void write_file(const std::string& relative, const std::string& bytes) {
    std::ofstream(root_ + "/" + relative, std::ios::binary) << bytes;
  }
  // A missing file yields an empty string, because the stream then gives no characters.
  std::string read_file(const std::string& relative) {
    std::ifstream in(root_ + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& relative) {
    return std::filesystem::exists(std::filesystem::path(root_) / relative);
  }
};

TEST_F(Files, WritesWithBackslashesAndReadsBackWithSlashes) {
  // The name is joined with a backslash so that the Windows separator is what gets tested; é and ü
  // make the name non-ASCII.
  std::u16string name = wide("") + u"\\Bild\u00E9 \u00FC.bin";
  // CREATE_NEW fails if the name already exists.
  HANDLE out = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(out, "hello world", 11, &written, nullptr));
  EXPECT_EQ(written, 11u);
  ASSERT_TRUE(CloseHandle(out));
  // Linux sees the name in UTF-8.
  EXPECT_EQ(read_file("Bild\xC3\xA9 \xC3\xBC.bin"), "hello world");

  std::u16string slashed = wide("Bild\u00E9 \u00FC.bin");
  HANDLE in = CreateFileW(slashed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  char buffer[32] = {};
  DWORD read = 0;
  // The return value is the new offset, 6, which skips "hello ".
  EXPECT_EQ(SetFilePointer(in, 6, nullptr, FILE_BEGIN), 6u);
  ASSERT_TRUE(ReadFile(in, buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 5u);  // fewer bytes at the end of the file is still success
  EXPECT_EQ(std::string(buffer, read), "world");
  // At the end of the file, a read succeeds with zero bytes rather than failing.
  ASSERT_TRUE(ReadFile(in, buffer, 4, &read, nullptr));
  EXPECT_EQ(read, 0u);
  // 11 - 5 = 6 measured from the end; then 6 - 1 = 5 measured from the current position.
  EXPECT_EQ(SetFilePointer(in, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(in, -1, nullptr, FILE_CURRENT), 5u);
  // 5 - 100 would be negative, so the call fails and returns INVALID_SET_FILE_POINTER.
  EXPECT_EQ(SetFilePointer(in, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetFileSize(in, nullptr), 11u);
  // A handle opened for reading refuses writes.
  EXPECT_FALSE(WriteFile(in, "x", 1, &written, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(CloseHandle(in));
  // A closed handle is refused, not reused.
  EXPECT_FALSE(CloseHandle(in));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReadFile(in, buffer, 1, &read, nullptr));
}

TEST_F(Files, CreationDispositionsAnswerAsThePlatformDoes) {
  write_file("present", "abc");
  std::filesystem::create_directory(root_ + "/folder");
  // Each case gives a disposition, whether the open succeeds, and the exact last error, which is
  // checked even on success.
  struct Case {
    const char* name;
    DWORD disposition;
    bool succeeds;
    DWORD error;
  } cases[] = {
      {"present", CREATE_NEW, false, ERROR_FILE_EXISTS},
      {"missing", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
      {"no/such/folder/file", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND},
      {"present", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
      {"fresh", OPEN_ALWAYS, true, ERROR_SUCCESS},
      {"folder", OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
  };
  // Cases run in order in one folder, so "fresh", created by OPEN_ALWAYS, stays behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string path = wide(c.name);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                           0, nullptr);
    // The last error is set on success too: OPEN_ALWAYS reports ERROR_ALREADY_EXISTS for an
    // existing file and ERROR_SUCCESS for a new one.
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.succeeds);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  EXPECT_EQ(read_file("present"), "abc");  // OPEN_ALWAYS keeps the contents
  std::u16string present = wide("present");
  // CREATE_ALWAYS on an existing file truncates it to zero bytes.
  HANDLE h = CreateFileW(present.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(read_file("present"), "");
}

TEST_F(Files, CopyKeepsBytesAndRefusesWhatThePlatformRefuses) {
  // 200000 bytes of the pattern i * 7 mod 256, zero bytes included, so a copy that stopped early
  // or at a NUL would show.
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  write_file("source.bin", bytes);
  std::u16string source = wide("source.bin"), copy = wide("copy.bin");
  // TRUE means fail if the target exists; copy.bin does not exist yet.
  ASSERT_TRUE(CopyFileW(source.c_str(), copy.c_str(), TRUE));
  EXPECT_EQ(read_file("copy.bin"), bytes);

  EXPECT_FALSE(CopyFileW(source.c_str(), copy.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  write_file("source.bin", "new");
  // FALSE allows overwriting. The longer old copy is replaced, not overlaid, so only "new"
  // remains.
  EXPECT_TRUE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(read_file("copy.bin"), "new");

  std::u16string missing = wide("missing.bin"), nowhere = wide("none/copy.bin");
  EXPECT_FALSE(CopyFileW(missing.c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // A missing parent folder gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(CopyFileW(source.c_str(), nowhere.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));

  // A read-only target blocks the overwrite, and its old bytes stay.
  ASSERT_TRUE(SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(CopyFileW(source.c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file("copy.bin"), "new");
}

TEST_F(Files, ReadOnlyFilesAreKeptUntilTheAttributeIsCleared) {
  write_file("kept.txt", "x");
  std::u16string path = wide("kept.txt");
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
  // Only the read-only bit is reported, with no FILE_ATTRIBUTE_NORMAL beside it.
  EXPECT_EQ(GetFileAttributesW(path.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(exists("kept.txt"));
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  EXPECT_FALSE(exists("kept.txt"));
  // A second delete fails, and asking for the attributes of the missing name gives
  // INVALID_FILE_ATTRIBUTES.
  EXPECT_FALSE(DeleteFileW(path.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A file copied onto itself, under whatever spelling, is refused and left as it was.
TEST_F(Files, CopyOntoItselfIsRefusedAndKeepsTheFile) {
  std::filesystem::create_directory(root_ + "/sub");
  write_file("self.bin", "keep these bytes");
  // A symbolic link and a hard link in a subfolder give two more names for self.bin.
  std::filesystem::create_symlink(root_ + "/self.bin", root_ + "/sub/link.bin");
  std::filesystem::create_hard_link(root_ + "/self.bin", root_ + "/sub/hard.bin");
  std::u16string self = wide("") + u"\\self.bin";
  struct Case {
    const char* name;
    std::u16string target;
  } cases[] = {
      {"same name", self},
      {"slashes for backslashes", wide("self.bin")},
      {"through a parent step", wide("sub") + u"\\..\\self.bin"},
      {"through a link", wide("sub") + u"\\link.bin"},
      {"through a hard link", wide("sub") + u"\\hard.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last error is cleared first, so the check below sees only what this copy set.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CopyFileW(self.c_str(), c.target.c_str(), FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // The reverse direction must fail too; the bytes are checked after both attempts.
    EXPECT_FALSE(CopyFileW(c.target.c_str(), self.c_str(), FALSE));
    EXPECT_EQ(read_file("self.bin"), "keep these bytes");
  }
  // The symlink itself survives every attempt and is not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/sub/link.bin"));
}

// Only regular files are copied, from and to: a device gives endless bytes or none, and a pipe
// waits for its other end.
TEST_F(Files, CopyRefusesWhatIsNotARegularFile) {
  write_file("plain.bin", "plain");
  std::u16string plain = wide("plain.bin"), copy = wide("copy.bin");
  // A rooted path with backslashes that reaches the host's /dev/null.
  std::u16string null_device = u"\\dev\\null";
  EXPECT_FALSE(CopyFileW(null_device.c_str(), copy.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // A refused copy from the device leaves no target file behind.
  EXPECT_FALSE(exists("copy.bin"));
  EXPECT_FALSE(CopyFileW(plain.c_str(), null_device.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

  // A pipe: the copy must answer without ever opening it. While it runs, this thread keeps
  // trying to open the writing end, which succeeds only once a reader has opened the pipe.
  std::string fifo = root_ + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::u16string pipe = wide("pipe");
  // The copier thread writes copied and error; they are read only after join, and done is atomic
  // because it is polled while the thread runs.
  std::atomic<bool> done = false;
  BOOL copied = TRUE;
  DWORD error = 0;
  std::thread copier([&] {
    copied = CopyFileW(pipe.c_str(), copy.c_str(), FALSE);
    error = GetLastError();
    done = true;
  });
  bool opened_by_copy = false;
  // A non-blocking open for writing fails while no reader has the pipe open, so a success here
  // means the copy opened it for reading.
  while (!done) {
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) {
      opened_by_copy = true;
      close(writer);  // the reader sees the end of the pipe and the copy finishes
      break;
    }
    std::this_thread::yield();
  }
  copier.join();
  EXPECT_FALSE(opened_by_copy);
  EXPECT_FALSE(copied);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(exists("copy.bin"));
}

// The read-only attribute is the file's own, not the caller's: it holds for every user,
// including the administrator the tests may run as, and a copy carries it.
TEST_F(Files, ReadOnlyFilesRefuseWritersAndCopiesKeepTheMark) {
  write_file("locked.txt", "locked");
  std::u16string locked = wide("locked.txt");
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
  } cases[] = {
      {"write, open existing", GENERIC_WRITE, OPEN_EXISTING},
      {"read and write, open always", GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
      {"write, create always", GENERIC_WRITE, CREATE_ALWAYS},
      {"write, truncate existing", GENERIC_WRITE, TRUNCATE_EXISTING},
      {"append", FILE_APPEND_DATA, OPEN_EXISTING},
  };
  // Every access that writes and every disposition that truncates must be refused with
  // ERROR_ACCESS_DENIED, and the bytes must stay.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE h = CreateFileW(locked.c_str(), c.access, 0, nullptr, c.disposition, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(read_file("locked.txt"), "locked");
  }
  // Reading a read-only file is still allowed.
  HANDLE reader =
      CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);

  std::u16string copy = wide("copy.txt");
  // The copy carries the read-only attribute, so it too can be neither deleted nor opened for
  // writing.
  ASSERT_TRUE(CopyFileW(locked.c_str(), copy.c_str(), TRUE));
  EXPECT_EQ(read_file("copy.txt"), "locked");
  EXPECT_EQ(GetFileAttributesW(copy.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(copy.c_str()));
  HANDLE writer = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}

// A copy that must not overwrite creates its file afresh: a link planted under the new name
// is not followed, even one that points nowhere yet.
TEST_F(Files, CopyThatMustNotOverwriteNeverWritesThroughALink) {
  write_file("source.bin", "source");
  write_file("victim.bin", "victim");
  // to_victim points at an existing file; to_fresh points at a name that does not exist yet.
  std::filesystem::create_symlink(root_ + "/victim.bin", root_ + "/to_victim");
  std::filesystem::create_symlink(root_ + "/fresh.bin", root_ + "/to_fresh");
  std::u16string source = wide("source.bin");
  for (const char* link : {"to_victim", "to_fresh"}) {
    SCOPED_TRACE(link);
    std::u16string target = wide(link);
    // Even a link that points nowhere counts as an existing name, so fail-if-exists refuses both
    // links.
    EXPECT_FALSE(CopyFileW(source.c_str(), target.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  }
  EXPECT_EQ(read_file("victim.bin"), "victim");
  // The copy did not create the target of the dangling link.
  EXPECT_FALSE(exists("fresh.bin"));
}

// Every armed function fails with nothing changed on disk.
TEST_F(Files, ArmedFaultsFailWithoutChangingTheDisk) {
  write_file("a.bin", "abcdef");
  std::u16string a = wide("a.bin"), b = wide("b.bin"), folder = wide("new");
  // The handle is opened before any fault is armed, so ReadFile, WriteFile and SetFilePointer have
  // a live handle to fail on.
  HANDLE h = CreateFileW(a.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  char buffer[4];
  // n starts at 99, so the ReadFile and WriteFile cases also require a failed call to reset the
  // byte count to zero.
  DWORD n = 99;
  struct Case {
    const char* function;
    // Returns true when the call succeeded or left any effect that the test must rule out.
    std::function<bool()> call;
  } cases[] = {
      {"CreateFileW",
       [&] {
         return CreateFileW(b.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr) !=
                INVALID_HANDLE_VALUE;
       }},
      {"ReadFile", [&] { return ReadFile(h, buffer, 4, &n, nullptr) || n != 0; }},
      {"WriteFile", [&] { return WriteFile(h, "zz", 2, &n, nullptr) || n != 0; }},
      {"SetFilePointer",
       [&] { return SetFilePointer(h, 2, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER; }},
      {"CopyFileW", [&] { return CopyFileW(a.c_str(), b.c_str(), FALSE) != FALSE; }},
      {"DeleteFileW", [&] { return DeleteFileW(a.c_str()) != FALSE; }},
      {"SetFileAttributesW",
       [&] { return SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY) != FALSE; }},
      {"CreateDirectoryW", [&] { return CreateDirectoryW(folder.c_str(), nullptr) != FALSE; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function);
    // A new scope for each case, named after the function under test; after the single call,
    // failed() must report 1.
    FaultScope fault(c.function, 1);
    EXPECT_FALSE(c.call());
    EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(fault.failed(), 1);
  }
  // After all cases, the file keeps its bytes and its normal attributes, and neither b.bin nor the
  // folder was created.
  CloseHandle(h);
  EXPECT_EQ(read_file("a.bin"), "abcdef");
  EXPECT_EQ(GetFileAttributesW(a.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(exists("b.bin"));
  EXPECT_FALSE(exists("new"));
}

// Pipes, sockets and devices are what they are: never normal files in the attributes or the
// find data, and a handle to one says so. Opening one never waits for its other end.
TEST_F(Files, PipesSocketsAndDevicesAreNotFiles) {
  write_file("plain.bin", "plain");
  ASSERT_EQ(mkfifo((root_ + "/pipe").c_str(), 0600), 0);
  // A Unix socket bound to a path puts a socket node in the folder.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = root_ + "/socket";
  // sun_path must also fit a terminating zero, which the zero-initialised address supplies.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    std::u16string path;
    DWORD attributes;
    DWORD type;  // of an open handle, FILE_TYPE_UNKNOWN when it cannot be opened
  } cases[] = {
      {"plain file", wide("plain.bin"), FILE_ATTRIBUTE_NORMAL, FILE_TYPE_DISK},
      {"pipe", wide("pipe"), FILE_ATTRIBUTE_DEVICE, FILE_TYPE_PIPE},
      {"socket", wide("socket"), FILE_ATTRIBUTE_DEVICE, FILE_TYPE_UNKNOWN},
      {"character device", u"/dev/null", FILE_ATTRIBUTE_DEVICE, FILE_TYPE_CHAR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Attributes are checked three ways: by path, in the find data, and through an open handle.
    EXPECT_EQ(GetFileAttributesW(c.path.c_str()), c.attributes);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW(c.path.c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    FindClose(find);
    // The pipe has no writer, so this open must return without waiting; the socket cannot be
    // opened at all.
    HANDLE h = CreateFileW(c.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (c.type == FILE_TYPE_UNKNOWN) {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
      continue;
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileType(h), c.type);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    EXPECT_EQ(info.dwFileAttributes, c.attributes);
    CloseHandle(h);
  }
  close(listener);
}

// A file is known by its volume and index, whichever name reaches it: a hard link and a
// followed symbolic link reach the same file, a copy another. Asked for as itself, a link is
// opened without following it, and nothing is read or written through it.
TEST_F(Files, IdentityThroughLinksAndLinksOpenedAsThemselves) {
  write_file("file.bin", "bytes");
  ASSERT_EQ(link((root_ + "/file.bin").c_str(), (root_ + "/hard.bin").c_str()), 0);
  ASSERT_EQ(symlink((root_ + "/file.bin").c_str(), (root_ + "/soft.bin").c_str()), 0);
  write_file("copy.bin", "bytes");
  // Opens for reading with the given flags and fills info; returns false if either the open or the
  // query fails.
  auto identity = [](const std::u16string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    return known;
  };
  BY_HANDLE_FILE_INFORMATION file, other;
  ASSERT_TRUE(identity(wide("file.bin"), 0, file));
  // Two names, file.bin and hard.bin, reach the same file.
  EXPECT_EQ(file.nNumberOfLinks, 2u);
  EXPECT_EQ(file.nFileSizeLow, 5u);
  for (const char* name : {"hard.bin", "soft.bin", "copy.bin"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(identity(wide(name), 0, other));
    const bool same = other.dwVolumeSerialNumber == file.dwVolumeSerialNumber &&
                      other.nFileIndexHigh == file.nFileIndexHigh && other.nFileIndexLow == file.nFileIndexLow;
    // Only copy.bin, a separate file with equal bytes, has a different identity.
    EXPECT_EQ(same, std::string(name) != "copy.bin");
  }

  // Each disposition that could open, create or truncate is applied to the symlink with
  // FILE_FLAG_OPEN_REPARSE_POINT, and every one must give a handle to the link itself.
  for (DWORD disposition : {DWORD(OPEN_EXISTING), DWORD(OPEN_ALWAYS), DWORD(CREATE_ALWAYS), DWORD(TRUNCATE_EXISTING)}) {
    SCOPED_TRACE(disposition);
    HANDLE h = CreateFileW(wide("soft.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    BY_HANDLE_FILE_INFORMATION info;
    ASSERT_TRUE(GetFileInformationByHandle(h, &info));
    // Only the reparse-point attribute is set, because the link is opened rather than its target.
    EXPECT_EQ(info.dwFileAttributes, DWORD(FILE_ATTRIBUTE_REPARSE_POINT));
    char buffer[8];
    DWORD done = 0;
    // Reads and writes through a link handle fail, and file.bin keeps its bytes even after
    // CREATE_ALWAYS and TRUNCATE_EXISTING.
    EXPECT_FALSE(ReadFile(h, buffer, sizeof buffer, &done, nullptr));
    EXPECT_FALSE(WriteFile(h, "x", 1, &done, nullptr));
    CloseHandle(h);
    EXPECT_EQ(read_file("file.bin"), "bytes");
  }
  // A name that is free is created as usual, also with the flag.
  HANDLE h = CreateFileW(wide("new.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_DISK));
  CloseHandle(h);
}

// A rename happens in one step. A name that is taken is replaced only when asked; a folder or
// a read-only file is never replaced, and a link is replaced as itself.
TEST_F(Files, MoveReplacesOnlyWhatThePlatformReplaces) {
  std::filesystem::create_directories(root_ + "/folder");
  write_file("locked.bin", "locked");
  // Mode 0444 makes locked.bin read-only for the MOVEFILE_REPLACE_EXISTING case.
  chmod((root_ + "/locked.bin").c_str(), 0444);
  write_file("target.bin", "target");
  ASSERT_EQ(symlink((root_ + "/target.bin").c_str(), (root_ + "/link.bin").c_str()), 0);
  write_file("old.bin", "old");
  struct Case {
    const char* onto;
    DWORD flags;
    bool moved;
    DWORD error;
  } cases[] = {
      {"old.bin", 0, false, ERROR_ALREADY_EXISTS},
      {"folder", MOVEFILE_REPLACE_EXISTING, false, ERROR_ACCESS_DENIED},
      {"locked.bin", MOVEFILE_REPLACE_EXISTING, false, ERROR_ACCESS_DENIED},
      {"old.bin", MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
      {"link.bin", MOVEFILE_REPLACE_EXISTING, true, ERROR_SUCCESS},
      {"free.bin", 0, true, ERROR_SUCCESS},
  };
  // Cases run in order, each with a fresh new.bin. old.bin survives the first case and is replaced
  // in the fourth.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onto);
    write_file("new.bin", "new");
    EXPECT_EQ(MoveFileExW(wide("new.bin").c_str(), wide(c.onto).c_str(), c.flags), c.moved ? TRUE : FALSE);
    // The last error is checked on success too, where it must be ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), c.error);
    // After a move the source name is gone; after a refusal it remains.
    EXPECT_EQ(exists("new.bin"), !c.moved);
    if (c.moved) {
      EXPECT_EQ(read_file(c.onto), "new");
    }
  }
  EXPECT_EQ(read_file("locked.bin"), "locked");
  EXPECT_EQ(read_file("target.bin"), "target");
  // link.bin is now a regular file holding "new", while target.bin, which it pointed to, is
  // unchanged.
  EXPECT_FALSE(std::filesystem::is_symlink(root_ + "/link.bin"));
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/folder"));
}

}  // namespace
