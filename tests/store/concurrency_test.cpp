// Two processes adding to one store at once never share an ID or a file.
#include "tests/store/store_fixture.h"

#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using zorbel::testing::StoreTest;

std::string source_name(int seed) {
  char name[16];
  std::snprintf(name, sizeof name, "p%d.bmp", seed);
  return name;
}

class Concurrency : public StoreTest {};

// Adds 50 bitmaps, each through a manager of its own (a manager's keep rule would delete its
// earlier additions), and writes "id seed" lines to `out`.
[[noreturn]] void add_fifty(int process, int start, int out, const std::string& src) {
  char go;
  // read returns 0 only at end of file, which comes once every holder of the write end has closed
  // it, so both children are released at the same moment; a stray byte or an error exits with
  // status 3.
  if (read(start, &go, 1) != 0) _exit(3);  // wait until the parent lets both go
  for (int i = 0; i < 50; ++i) {
    // Process 0 takes seeds 0 to 49 and process 1 takes 50 to 99, so each child adds its own set
    // of source files.
    int seed = process * 50 + i;
    std::u16string path = platform::testing::PlatformRootTest::to_utf16(
        src + "/" + source_name(seed));
    HKIVMAN manager = nullptr;
    WORD id = 0;
    if (kivInitKivMan(u"Vendor", u"Model", nullptr, &manager) != 0) _exit(4);
    LONG result = kivSetBmpFile(manager, path.c_str(), &id);
    kivExitKivMan(manager);
    if (result != 0) _exit(5);
    std::string line = std::to_string(id) + " " + std::to_string(seed) + "\n";
    // Each line is far below PIPE_BUF, so each write lands whole and the two children's lines
    // never interleave.
    if (write(out, line.data(), line.size()) != ssize_t(line.size())) _exit(6);
  }
  _exit(0);
}

TEST_F(Concurrency, TwoProcessesAddingFiftyEachGetDistinctIds) {
  for (int seed = 0; seed < 100; ++seed) make_source(source_name(seed), seed);
  int start[2], results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      // Without this close the child would hold the start pipe's write end itself and never see
      // end of file.
      close(start[1]);
      close(results[0]);
      add_fifty(p, start[0], results[1], root_ + "/src");
    }
  }
  close(start[0]);
  // Closing the parent's write end lets the read loop below stop once both children have exited.
  close(results[1]);
  close(start[1]);  // both children start now
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(results[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(results[0]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  std::map<int, int> seed_of_id;
  std::istringstream lines(output);
  for (int id, seed; lines >> id >> seed;)
    EXPECT_TRUE(seed_of_id.emplace(id, seed).second) << "ID " << id << " handed out twice";
  // With 100 distinct IDs, a smallest of 1 and a largest of 100 prove the IDs are exactly 1 to
  // 100.
  ASSERT_EQ(seed_of_id.size(), 100u);
  EXPECT_EQ(seed_of_id.begin()->first, 1);
  EXPECT_EQ(seed_of_id.rbegin()->first, 100);
  for (auto [id, seed] : seed_of_id) {
    char folder[8];
    // For example, ID 7 gives the folder "ID007".
    std::snprintf(folder, sizeof folder, "ID%03d", id);
    std::string dir = store_dir() + "/" + folder;
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1) << dir;
    EXPECT_EQ(read(dir + "/" + source_name(seed)), bitmap_bytes(seed)) << dir;
  }
}

}  // namespace
