// Print jobs handed to the companion program: the real companion printing on the embedded
// printer, and stand-in companions (a copy of the library in a folder of its own, beside a
// test program named ZORBEL.EXE) that copy the settings file aside, report a code or never end.
#include "store/include/zorbel.h"
#include "tests/store/drawing_fixture.h"

#include "platform/testing/faults.h"

#include <win/winbase.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::testing::FaultScope;
using zorbel::testing::Page;
using zorbel::testing::read_page;

constexpr const char* kPrinters = "[Proof]\npapers = A5\nresolutions = 100\n";
constexpr int kPageW = 582, kPageH = 826;  // A5 at 100 dots per inch

// The exports, taken from one loaded copy of the library.
struct Zorbel {
  HMODULE module = nullptr;
  template <typename F>
  F get(const char* name) const {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
  decltype(&kivInitKivMan) init = nullptr;
  decltype(&kivExitKivMan) exit = nullptr;
  decltype(&kivSetBmpFile) set_file = nullptr;
  decltype(&kivSetBmpID) set_id = nullptr;
  decltype(&kivPrintBmp) print_bmp = nullptr;
  decltype(&kivPrintBmpW) print_bmp_w = nullptr;
  decltype(&kivPrintData) print_data = nullptr;
  decltype(&kivInitPrintMan) init_print = nullptr;
  decltype(&kivExitPrintMan) exit_print = nullptr;
  decltype(&kivGetErrorMesID) message = nullptr;

  void load(const std::string& path) {
    const std::u16string wide = platform::kernel::utf8_to_utf16(path);
    module = LoadLibraryW(wide.c_str());
    ASSERT_NE(module, nullptr) << path;
    init = get<decltype(init)>("kivInitKivMan");
    exit = get<decltype(exit)>("kivExitKivMan");
    set_file = get<decltype(set_file)>("kivSetBmpFile");
    set_id = get<decltype(set_id)>("kivSetBmpID");
    print_bmp = get<decltype(print_bmp)>("kivPrintBmp");
    print_bmp_w = get<decltype(print_bmp_w)>("kivPrintBmpW");
    print_data = get<decltype(print_data)>("kivPrintData");
    init_print = get<decltype(init_print)>("kivInitPrintMan");
    exit_print = get<decltype(exit_print)>("kivExitPrintMan");
    message = get<decltype(message)>("kivGetErrorMesID");
    ASSERT_TRUE(init && exit && set_file && set_id && print_bmp && print_bmp_w && print_data &&
                init_print && exit_print && message);
  }
};

// A 2 x 1 bitmap at 72 dots per inch: red on the left, blue on the right.
std::string red_blue_bitmap() {
  zorbel::testing::BmpFile f = zorbel::testing::rgb_bitmap(2, 1, [](int x, int) { return x == 0 ? 0xff0000u : 0x0000ffu; });
  f.ppm_x = f.ppm_y = 2834;
  return f.bytes();
}

// The entries of a profile file in the order they stand: section, key, value.
using Entries = std::vector<std::tuple<std::string, std::string, std::string>>;
Entries profile_entries(const std::string& text) {
  Entries out;
  std::istringstream in(text);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const size_t eq = line.find('=');
    out.emplace_back(section, line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
  }
  return out;
}

class PrintJobTest : public platform::testing::PlatformRootTest {
 protected:
  void SetUp() override {
    PlatformRootTest::SetUp();
    use_root(root_);
  }
  void TearDown() override {
    if (manager_) zorbel_.exit(manager_);
    if (zorbel_.module) FreeLibrary(zorbel_.module);
    PlatformRootTest::TearDown();
  }

  // Moves the platform to `root`, below the test's own, with the proof printer.
  void use_root(const std::string& root) {
    fs::create_directories(root + "/src");
    setenv("WINPLATFORM_ROOT", root.c_str(), 1);
    std::ofstream(root + "/printers.conf") << kPrinters;
    platform_ = root;
  }

  // The real library, beside the real companion.
  void load_real() {
    zorbel_.load(ZORBEL_PATH);
    open_manager();
  }

  // A copy of the library beside the stand-in companion in the given mode, loaded by the given
  // path (by default its absolute one).
  void load_fake(const std::string& mode, const std::string& library = "") {
    fake_ = fs::path(root_) / "fake";
    fs::create_directories(fake_);
    fs::copy_file(ZORBEL_PATH, fake_ / "libzorbel.so");
    fs::copy_file(FAKE_COMPANION_PATH, fake_ / "ZORBEL.EXE");
    std::ofstream(fake_ / "mode") << mode << "\n";
    if (mode == "hang" || mode == "late") {
      ASSERT_EQ(mkfifo((fake_ / "fifo").c_str(), 0600), 0);
    }
    if (mode == "late") {
      ASSERT_EQ(mkfifo((fake_ / "go").c_str(), 0600), 0);
    }
    zorbel_.load(library.empty() ? (fake_ / "libzorbel.so").string() : library);
    open_manager();
  }

  void open_manager() {
    ASSERT_EQ(zorbel_.init(u"Vendor", u"Model", u"AB", &manager_), 0);
    zorbel_.message();
  }

  // Adds a bitmap file to the store and selects it; returns its stored path.
  std::string add_bitmap(const std::string& bytes) {
    std::ofstream(platform_ + "/src/pic.bmp", std::ios::binary) << bytes;
    const std::u16string source = to_utf16(platform_ + "/src/pic.bmp");
    WORD id = 0;
    EXPECT_EQ(zorbel_.set_file(manager_, source.c_str(), &id), 0);
    // The store's own path, with the separators the library puts in.
    return platform_ + "/ProgramData\\Vendor\\Model\\PrinterDriver\\Bmp\\ID00" + std::to_string(id) + "\\pic.bmp";
  }

  // Files left in the temporary folder.
  std::set<std::string> temp_files() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform_ + "/Temp", ec)) names.insert(e.path().filename().string());
    return names;
  }

  // The process number the stand-in tells through its pipe once it runs.
  pid_t companion_process() {
    std::ifstream fifo(fake_ / "fifo");
    pid_t pid = 0;
    fifo >> pid;
    return pid;
  }

  // Stops the stand-in that never ends.
  void stop_hanging_companion() {
    const pid_t pid = companion_process();
    ASSERT_GT(pid, 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  // The documents in the spool folder.
  std::set<std::string> documents() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(platform_ + "/Spool", ec)) names.insert(e.path().filename().string());
    return names;
  }

  std::string settings_copy() const {
    std::ifstream in(fake_ / "settings.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  Page spooled(const std::string& document) const {
    return read_page((fs::path(platform_) / "Spool" / document / "page-0001.png").string());
  }

  Zorbel zorbel_;
  HKIVMAN manager_ = nullptr;
  std::string platform_;
  fs::path fake_;
};

// The bitmap printed by the real companion, fitted and centred on the page the device-mode
// record asks for, in both forms of the record; the settings file's path has a blank in it.
TEST_F(PrintJobTest, CompanionPrintsTheCurrentBitmap) {
  use_root(root_ + "/with blank");
  load_real();
  add_bitmap(red_blue_bitmap());

  DEVMODEW wide{};
  wide.dmSize = sizeof wide;
  wide.dmFields = DM_ORIENTATION;
  wide.dmOrientation = DMORIENT_LANDSCAPE;
  DEVMODEA narrow{};
  narrow.dmSize = sizeof narrow;
  narrow.dmFields = DM_ORIENTATION;
  narrow.dmOrientation = DMORIENT_LANDSCAPE;

  struct Case {
    const char* name;
    decltype(&kivPrintBmp) print;
    const void* record;
    DWORD size;
    bool landscape;
  } cases[] = {
      {"no record", zorbel_.print_bmp, nullptr, 0, false},
      {"8-bit record", zorbel_.print_bmp, &narrow, sizeof narrow, true},
      {"wide record", zorbel_.print_bmp_w, &wide, sizeof wide, true},
  };
  int document = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.print(manager_, u"Proof", static_cast<const BYTE*>(c.record), c.size, 0, 0), 0);
    EXPECT_EQ(zorbel_.message(), 0);
    EXPECT_EQ(temp_files(), std::set<std::string>{});
    const Page page = spooled("Watermark Print-000" + std::to_string(++document));
    const int w = c.landscape ? kPageH : kPageW, h = c.landscape ? kPageW : kPageH;
    ASSERT_EQ(page.width, w);
    ASSERT_EQ(page.height, h);
    EXPECT_EQ(page.at(w / 4, h / 2), 0xff0000u);
    EXPECT_EQ(page.at(3 * w / 4, h / 2), 0x0000ffu);
    EXPECT_EQ(page.at(w / 2, 2), 0xffffffu);  // fitted across, centred down
    EXPECT_EQ(page.at(w / 2, h - 3), 0xffffffu);
  }
}

// The data job prints the colour-patch chart through the real companion.
TEST_F(PrintJobTest, CompanionPrintsTheChart) {
  load_real();
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  EXPECT_EQ(zorbel_.print_data(1, print_manager, u"Proof", nullptr, 0, 0), 0);
  zorbel_.exit_print(1, print_manager);
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  const Page page = spooled("Color Patch Print-0001");
  ASSERT_EQ(page.width, kPageW);
  int red = 0, other = 0;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint32_t c = page.at(x, y);
      if (c == 0xff0000u) ++red;
      else if (c >> 16 == 0xff && (c & 0xffff) != 0xffff) ++other;  // the other red patches
    }
  EXPECT_GT(red, 100);
  EXPECT_GT(other, 100 * 168);
}

// The settings file as the companion finds it: keys in order, values, and the device-mode file
// with exactly the caller's bytes, both in a folder of the job's own directly below the
// temporary folder, open to its owner alone and named anew for every job; the folder is gone
// afterwards.
TEST_F(PrintJobTest, SettingsFileKeysInOrder) {
  load_fake("copy");
  const BYTE bytes[] = {'A', 'B', 'C', 'D', 'E'};
  const std::string stored = add_bitmap(red_blue_bitmap());
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);

  struct Case {
    const char* name;
    std::function<LONG()> call;
    bool device_file;
    Entries expected;  // "Devmode" checked apart
  } cases[] = {
      {"bitmap job with bytes",
       [&] { return zorbel_.print_bmp(manager_, u"Proof", bytes, 5, 3, 0); },
       true,
       {{"Print", "Devmode", ""}, {"Print", "DevSize", "5"}, {"Print", "DevType", "0"},
        {"Print", "FileName", stored}, {"Print", "PrinterName", "Proof"}, {"Print", "DrawMode", "3"},
        {"Result", "Run", "1"}}},
      {"wide job, no bytes but a count",
       [&] { return zorbel_.print_bmp_w(manager_, u"Proof", nullptr, 5, 65535, 0); },
       false,
       {{"Print", "Devmode", ""}, {"Print", "DevSize", "5"}, {"Print", "DevType", "1"},
        {"Print", "FileName", stored}, {"Print", "PrinterName", "Proof"}, {"Print", "DrawMode", "65535"},
        {"Result", "Run", "1"}}},
      {"bytes with count 0, no printer, current ID 0",
       [&] {
         zorbel_.set_id(manager_, 0);
         return zorbel_.print_bmp(manager_, nullptr, bytes, 0, 0, 0);
       },
       false,
       {{"Print", "Devmode", ""}, {"Print", "DevSize", "0"}, {"Print", "DevType", "0"},
        {"Print", "DrawMode", "0"}, {"Result", "Run", "1"}}},
      {"data job with bytes",
       [&] { return zorbel_.print_data(1, print_manager, u"Proof", bytes, 5, 2); },
       true,
       {{"Print", "Devmode", ""}, {"Print", "DevSize", "5"}, {"Print", "PrintType", "1"},
        {"Print", "PrinterName", "Proof"}, {"Print", "DrawMode", "2"}, {"Result", "Run", "1"}}},
  };
  std::set<std::string> job_folders;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(fake_ / "settings.ini");
    fs::remove(fake_ / "devmode.bin");
    ASSERT_EQ(c.call(), 0);
    EXPECT_EQ(zorbel_.message(), 0);
    std::ifstream folder_txt(fake_ / "folder.txt");
    std::string job_folder, mode;
    std::getline(folder_txt, job_folder);
    std::getline(folder_txt, mode);
    EXPECT_EQ(fs::path(job_folder).parent_path(), fs::path(platform_) / "Temp");
    EXPECT_EQ(fs::path(job_folder).filename().string().size(), 3u + 16u);
    EXPECT_EQ(mode, "700");
    EXPECT_TRUE(job_folders.insert(job_folder).second) << "a job folder's name came twice";
    Entries got = profile_entries(settings_copy());
    ASSERT_EQ(got.size(), c.expected.size());
    const std::string device_file = platform::kernel::native_path(to_utf16(std::get<2>(got[0])).c_str());
    if (c.device_file) {
      EXPECT_EQ(device_file.rfind(job_folder + "/Dev", 0), 0u) << device_file;
      EXPECT_EQ(device_file.substr(device_file.size() - 4), ".TMP");
      std::ifstream in(fake_ / "devmode.bin", std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ABCDE");
      std::get<2>(got[0]).clear();
    } else {
      EXPECT_FALSE(fs::exists(fake_ / "devmode.bin"));
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(temp_files(), std::set<std::string>{});
  }
  zorbel_.exit_print(1, print_manager);
}

// What the companion reports becomes the call's result.
TEST_F(PrintJobTest, CompanionReportIsTheResult) {
  load_fake("report -5");
  add_bitmap(red_blue_bitmap());
  EXPECT_EQ(zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0), -5);
  EXPECT_EQ(zorbel_.message(), 31);
  EXPECT_EQ(zorbel_.print_bmp_w(manager_, u"Proof", nullptr, 0, 0, 0), -5);
  EXPECT_EQ(zorbel_.message(), 31);
  EXPECT_EQ(temp_files(), std::set<std::string>{});

  // The data job's companion reports the same way: its failure is the job's.
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  EXPECT_EQ(zorbel_.print_data(1, print_manager, u"Proof", nullptr, 0, 0), 1);
  EXPECT_EQ(zorbel_.message(), 0);
  zorbel_.exit_print(1, print_manager);
}

TEST_F(PrintJobTest, CompanionThatNeverEndsTimesOut) {
  load_fake("hang");
  const BYTE bytes[] = {1, 2, 3};
  add_bitmap(red_blue_bitmap());
  const LONG result = zorbel_.print_bmp(manager_, u"Proof", bytes, 3, 0, 1);
  EXPECT_EQ(result, -30022);
  EXPECT_EQ(zorbel_.message(), 32);
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  if (result == -30022) stop_hanging_companion();
}

// A wait that fails has not seen the companion end: not a success.
TEST_F(PrintJobTest, FailedWaitIsNoSuccess) {
  load_fake("hang");
  add_bitmap(red_blue_bitmap());
  LONG result;
  {
    FaultScope fault("WaitForSingleObject", 1);
    result = zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0);
  }
  EXPECT_EQ(result, -30022);
  EXPECT_EQ(zorbel_.message(), 32);
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  if (result == -30022) stop_hanging_companion();
}

// Failures before the companion runs: the bitmap job's code and message, the data job's 1,
// nothing started and no temporary file left. Every key of the settings file is written or
// nothing is started; the bitmap job's seventh key fails alone below.
TEST_F(PrintJobTest, FailuresBeforeTheStart) {
  load_fake("copy");
  add_bitmap(red_blue_bitmap());
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  const BYTE bytes[] = {1, 2, 3, 4, 5};
  struct Case {
    const char* function;
    int nth;
    LONG code;
  } cases[] = {
      {"GetTempPathW", 1, -19002},       {"CreateDirectoryW", 1, -19002},
      {"BCryptGenRandom", 1, -19002},    {"GetTempFileNameW", 1, -19008},
      {"GetTempFileNameW", 2, -19009},   {"WriteFile", 1, -13001},
      {"WritePrivateProfileStringW", 1, -19008}, {"WritePrivateProfileStringW", 2, -19008},
      {"WritePrivateProfileStringW", 3, -19008}, {"WritePrivateProfileStringW", 4, -19008},
      {"WritePrivateProfileStringW", 5, -19008}, {"WritePrivateProfileStringW", 6, -19008},
      {"CreateProcessW", 1, -30021},     {"GetModuleFileNameW", 1, -30021},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
    {
      FaultScope fault(c.function, c.nth);
      EXPECT_EQ(zorbel_.print_bmp(manager_, u"Proof", bytes, 5, 0, 0), c.code);
    }
    EXPECT_EQ(zorbel_.message(), 31);
    {
      FaultScope fault(c.function, c.nth);
      EXPECT_EQ(zorbel_.print_data(1, print_manager, u"Proof", bytes, 5, 0), 1);
    }
    EXPECT_EQ(zorbel_.message(), 0);
    EXPECT_FALSE(fs::exists(fake_ / "settings.ini"));
    EXPECT_EQ(temp_files(), std::set<std::string>{});
  }
  {
    FaultScope fault("WritePrivateProfileStringW", 7);
    EXPECT_EQ(zorbel_.print_bmp(manager_, u"Proof", bytes, 5, 0, 0), -19008);
  }
  EXPECT_EQ(zorbel_.message(), 31);
  EXPECT_FALSE(fs::exists(fake_ / "settings.ini"));
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  zorbel_.exit_print(1, print_manager);
}

// Calls that start nothing: no manager, no selection, no print manager, another type.
TEST_F(PrintJobTest, CallsThatStartNothing) {
  load_fake("copy");
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  EXPECT_EQ(zorbel_.print_bmp(nullptr, u"Proof", nullptr, 0, 0, 0), -23011);
  EXPECT_EQ(zorbel_.print_bmp_w(nullptr, u"Proof", nullptr, 0, 0, 0), -23014);
  EXPECT_EQ(zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0), -30027);  // no selection yet
  EXPECT_EQ(zorbel_.message(), 0);
  EXPECT_EQ(zorbel_.print_data(2, print_manager, u"Proof", nullptr, 0, 0), 1);
  EXPECT_EQ(zorbel_.print_data(1, nullptr, u"Proof", nullptr, 0, 0), 1);
  EXPECT_EQ(zorbel_.message(), 0);
  EXPECT_FALSE(fs::exists(fake_ / "settings.ini"));
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  zorbel_.exit_print(1, print_manager);
}

// What someone planted as the current bitmap in the shared store never reaches the printer: a
// link to another user's bitmap is not followed, and a pipe whose other end is held open is
// not waited on. The companion reports that it cannot draw, at once; with no time-out the call
// would otherwise wait as long as the pipe does (the watchdog then closes its other end).
TEST_F(PrintJobTest, PlantedBitmapsAreNotPrinted) {
  load_real();
  const std::string stored = add_bitmap(red_blue_bitmap());
  const std::string native = fs::path(platform::kernel::native_path(to_utf16(stored).c_str())).string();
  std::ofstream(platform_ + "/private.bmp", std::ios::binary) << red_blue_bitmap();
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"link to another bitmap", [&] { fs::create_symlink(platform_ + "/private.bmp", native); }},
      {"pipe held open", [&] { ASSERT_EQ(mkfifo(native.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(native);
    c.plant();
    const int other_end = fs::is_fifo(native) ? open(native.c_str(), O_RDWR | O_CLOEXEC) : -1;
    std::future<LONG> result =
        std::async(std::launch::async, [&] { return zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0); });
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
      ADD_FAILURE() << "the job waits on the pipe";
    if (other_end >= 0) close(other_end);
    EXPECT_EQ(result.get(), -5);  // the companion's "not drawn"
    EXPECT_EQ(zorbel_.message(), 31);
    EXPECT_EQ(documents(), std::set<std::string>{});
    EXPECT_EQ(temp_files(), std::set<std::string>{});
  }
}

// The real companion reports its own failures too, so that the call answers with its code
// rather than the hand-off's: a printer it cannot open, and a stored file it cannot draw.
TEST_F(PrintJobTest, CompanionReportsItsOwnFailures) {
  load_real();
  const std::string stored = add_bitmap(red_blue_bitmap());
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  EXPECT_EQ(zorbel_.print_bmp(manager_, u"Nowhere", nullptr, 0, 0, 0), -3);
  EXPECT_EQ(zorbel_.message(), 31);
  EXPECT_EQ(zorbel_.print_data(1, print_manager, u"Nowhere", nullptr, 0, 0), 1);
  std::ofstream(platform::kernel::native_path(to_utf16(stored).c_str()), std::ios::binary) << "BM not a bitmap";
  EXPECT_EQ(zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0), -5);
  EXPECT_EQ(zorbel_.message(), 31);
  zorbel_.exit_print(1, print_manager);
  EXPECT_EQ(documents(), std::set<std::string>{});
  EXPECT_EQ(temp_files(), std::set<std::string>{});
}

// A companion that does not report the job done has not done it: one that writes no result,
// one that reports success but ends with a failing status, and one that is killed. The bitmap
// job answers with the hand-off's failure, the data job with 1.
TEST_F(PrintJobTest, CompanionWithoutAReportedSuccessFails) {
  for (const std::string mode : {"silent", "exit 3", "hang"}) {
    for (const bool data_job : {false, true}) {
      SCOPED_TRACE(mode + (data_job ? ", data job" : ", bitmap job"));
      if (zorbel_.module) {
        zorbel_.exit(manager_);
        FreeLibrary(zorbel_.module);
        manager_ = nullptr;
      }
      fs::remove_all(root_ + "/fake");
      load_fake(mode);
      add_bitmap(red_blue_bitmap());
      HPRINTMAN print_manager = nullptr;
      ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
      std::future<LONG> result = std::async(std::launch::async, [&] {
        return data_job ? zorbel_.print_data(1, print_manager, u"Proof", nullptr, 0, 0)
                        : zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0);
      });
      if (mode == "hang") {
        const pid_t pid = companion_process();  // the wait ends when the companion is killed
        ASSERT_GT(pid, 0);
        kill(pid, SIGKILL);
      }
      EXPECT_EQ(result.get(), data_job ? 1 : -30021);
      EXPECT_EQ(zorbel_.message(), data_job ? 0 : 31);
      EXPECT_EQ(temp_files(), std::set<std::string>{});
      zorbel_.exit_print(1, print_manager);
    }
  }
}

// Line breaks never reach the settings file as line breaks: a printer name with one is no
// printer at all (the companion's code for an unknown printer, nothing started), and a bitmap
// name with one, or with the escape character itself, is printed as the bitmap it names.
TEST_F(PrintJobTest, LineBreaksNeverAddKeys) {
  load_real();
  HPRINTMAN print_manager = nullptr;
  ASSERT_EQ(zorbel_.init_print(1, &print_manager), 0);
  for (const char16_t* printer : {u"Proof\r\nPrintType=1", u"Proof\nPrintType=1", u"Proof\rPrintType=1"}) {
    SCOPED_TRACE(platform::kernel::utf16_to_utf8(printer));
    add_bitmap(red_blue_bitmap());
    EXPECT_EQ(zorbel_.print_bmp(manager_, printer, nullptr, 0, 0, 0), -3);
    EXPECT_EQ(zorbel_.message(), 31);
    EXPECT_EQ(zorbel_.print_data(1, print_manager, printer, nullptr, 0, 0), 1);
    EXPECT_EQ(zorbel_.message(), 0);
    EXPECT_EQ(temp_files(), std::set<std::string>{});
  }
  zorbel_.exit_print(1, print_manager);
  EXPECT_EQ(documents(), std::set<std::string>{});

  int document = 0;
  for (const std::string name : {"pic\r\nPrintType=1\r\nx.bmp", "pic\nFileName=other.bmp", "100%25 %0A.bmp"}) {
    SCOPED_TRACE(name);
    std::ofstream(platform_ + "/src/" + name, std::ios::binary) << red_blue_bitmap();
    WORD id = 0;
    ASSERT_EQ(zorbel_.set_file(manager_, to_utf16(platform_ + "/src/" + name).c_str(), &id), 0);
    ASSERT_EQ(zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0), 0);
    const Page page = spooled("Watermark Print-000" + std::to_string(++document));
    ASSERT_EQ(page.width, kPageW);
    EXPECT_EQ(page.at(kPageW / 4, kPageH / 2), 0xff0000u);
    EXPECT_EQ(page.at(3 * kPageW / 4, kPageH / 2), 0x0000ffu);
  }
  EXPECT_EQ(documents(), (std::set<std::string>{"Watermark Print-0001", "Watermark Print-0002",
                                                 "Watermark Print-0003"}));
}

// A companion that outlives its time-out and reports afterwards finds the job's folder gone:
// its report lands nowhere and nothing is left behind in the temporary folder.
TEST_F(PrintJobTest, CompanionOutlivingItsTimeOutLeavesNothing) {
  load_fake("late");
  add_bitmap(red_blue_bitmap());
  const LONG result = zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 1);
  EXPECT_EQ(result, -30022);
  EXPECT_EQ(zorbel_.message(), 32);
  EXPECT_EQ(temp_files(), std::set<std::string>{});
  const pid_t pid = companion_process();
  ASSERT_GT(pid, 0);
  std::ofstream(fake_ / "go").close();  // lets the companion go on
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::string late;
  std::getline(std::ifstream(fake_ / "late.txt"), late);
  EXPECT_EQ(late, "refused");
  EXPECT_EQ(temp_files(), std::set<std::string>{});
}

// A library loaded by a relative path still starts the companion beside it after the current
// folder changed, never a program of that name below the new current folder.
TEST_F(PrintJobTest, CompanionIsFoundBesideTheLibraryWhereverTheCurrentFolderIs) {
  const fs::path elsewhere = fs::path(root_) / "elsewhere";
  fs::create_directories(elsewhere / "fake");
  const fs::path marker = fs::path(root_) / "planted-ran";
  std::ofstream(elsewhere / "fake" / "ZORBEL.EXE") << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(elsewhere / "fake" / "ZORBEL.EXE", fs::perms::owner_all);
  const fs::path before = fs::current_path();
  fs::current_path(root_);
  load_fake("copy", "fake/libzorbel.so");
  fs::current_path(elsewhere);
  add_bitmap(red_blue_bitmap());
  const LONG result = zorbel_.print_bmp(manager_, u"Proof", nullptr, 0, 0, 0);
  fs::current_path(before);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(fs::exists(fake_ / "settings.ini"));
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
