// zorbel: drives the user-side library as the driver's settings interface would. The commands
// run in the order given, on one manager, so that a selection made by one is seen by the next:
//
//   zorbel [--folders FIRST SECOND] [--owner CODE] COMMAND [ARGS]... [COMMAND [ARGS]...]...
//
// See the README for the commands. The platform root (WINPLATFORM_ROOT) decides where the store,
// the printers and the spool folder are.
#include "platform/text/unicode.h"

#include <zorbel.h>
#include <zorbel_listing.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::text::utf16_to_utf8;
using platform::text::utf8_to_utf16;

// Prints the usage text to stderr and returns 2, the status that every caller hands straight back
// as the program's exit status when an argument is missing or unknown.
int usage() {
  std::fprintf(stderr,
               "usage: zorbel [--folders FIRST SECOND] [--owner CODE] COMMAND [ARGS]...\n"
               "commands, run in order on one manager:\n"
               "  add FILE                   copy a bitmap into the store and select it\n"
               "  select ID                  select a stored bitmap (0: none)\n"
               "  list                       the stored bitmaps, the current one marked\n"
               "  accept | revert            keep the current choice, or go back to the first\n"
               "  preview OUT.png W H [grey] the preview of the current bitmap as a PNG\n"
               "  testpage PRINTER [FILE] [--physical]\n"
               "                             the test page with the file or the built-in photograph\n"
               "  chart PRINTER              the colour-patch chart\n"
               "  export FILE                the current bitmap into an exchange file\n"
               "  import FILE                the exchange file's bitmap into the store, selected\n");
  return 2;
}

// Reports a failed call with its code and the pending message number; false then.
bool check(const char* what, LONG result) {
  // Any non-negative result counts as success. A negative one is reported together with the number
  // kivGetErrorMesID gives at that moment.
  if (result >= 0) return true;
  std::fprintf(stderr, "zorbel: %s failed: code %d, message %d\n", what, int(result), int(kivGetErrorMesID()));
  return false;
}

bool write_png(const std::string& path, const BITMAPINFOHEADER& header, const std::vector<BYTE>& rows) {
  // Each source row of 3-byte pixels is padded to a multiple of 4 bytes. For a width of 5, 15
  // bytes round up to (15 + 3) / 4 * 4 = 16.
  const int width = header.biWidth, height = header.biHeight, stride = (3 * width + 3) / 4 * 4;
  // Bottom-up blue-green-red rows to top-down red-green-blue.
  std::vector<BYTE> rgb(size_t(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Output row y reads source row height - 1 - y, so with a height of 3, output row 0 comes
      // from the last source row, 2.
      const BYTE* p = &rows[size_t(height - 1 - y) * stride + 3 * x];
      BYTE* q = &rgb[(size_t(y) * width + x) * 3];
      // Byte 0 and byte 2 are swapped; green stays in the middle.
      q[0] = p[2], q[1] = p[1], q[2] = p[0];
    }
  // libpng's simplified API needs the image record zeroed and its version set before writing. The
  // row stride of 0 lets libpng derive the stride from the width and the RGB format. A non-zero
  // return means the file was written.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width), image.height = png_uint_32(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// A store where nothing was selected yet has no current bitmap to show: the preview then
// selects none, as the settings interface does when the driver's settings name no bitmap, and
// shows the built-in photograph.
bool write_preview(HKIVMAN manager, const std::string& out, LONG width, LONG height, bool grey) {
  BOOL selection_made = FALSE;
  WORD current = 0;
  // Selecting none happens only when the selection query itself succeeds and reports that nothing
  // was chosen. If the query fails, the store is left as it is.
  if (zorbelGetSelection(manager, &selection_made, &current) && !selection_made &&
      !check("kivSetBmpID", kivSetBmpID(manager, 0)))
    return false;
  // The last argument is 0 for grey and 1 for colour.
  if (!check("kivInitPreview", kivInitPreview(manager, width, height, grey ? 0 : 1))) return false;
  BITMAPINFOHEADER header{};
  DWORD count = 0;
  // The first call passes no buffers and is used only for count. rows is sized from count before
  // the second call fills the header and the pixel bytes.
  bool ok = check("kivGetPreviewData", kivGetPreviewData(manager, nullptr, nullptr, &count));
  std::vector<BYTE> rows(count);
  ok = ok && check("kivGetPreviewData", kivGetPreviewData(manager, &header, rows.data(), &count));
  // Once the preview was initialised it is always ended here, even when fetching its data failed.
  kivExitPreview(manager);
  // The PNG is written only if both data calls succeeded, so a failed fetch reports the kiv error
  // and not a file error.
  if (ok && !write_png(out, header, rows)) {
    std::fprintf(stderr, "zorbel: cannot write %s\n", out.c_str());
    return false;
  }
  if (ok) std::printf("preview %s: %d x %d\n", out.c_str(), int(header.biWidth), int(header.biHeight));
  return ok;
}

// One line per stored bitmap: the current one marked with "*", its ID and its file's name.
void CALLBACK print_bitmap(LONG id, LPCWSTR file_name, BOOL current, LPVOID) {
  std::printf("%c %d %s\n", current ? '*' : ' ', int(id), utf16_to_utf8(file_name).c_str());
}

// Holds the command line's words and a cursor over them. next is the index of the first unread
// word; peek may be called only while more() holds.
struct Arguments {
  std::vector<std::string> words;
  size_t next = 0;
  bool more() const { return next < words.size(); }
  const std::string& peek() const { return words[next]; }
  bool take(std::string& word) {
    if (!more()) return false;
    word = words[next++];
    return true;
  }
};

// What a command answers: go on with the next one, or the program's exit status.
constexpr int kGoOn = -1;

int add_bitmap(HKIVMAN manager, Arguments& args) {
  std::string file;
  if (!args.take(file)) return usage();
  WORD id = 0;
  if (!check("kivSetBmpFile", kivSetBmpFile(manager, utf8_to_utf16(file).c_str(), &id))) return 1;
  std::printf("added %s as ID %d\n", file.c_str(), int(id));
  return kGoOn;
}

int select_id(HKIVMAN manager, Arguments& args) {
  std::string id;
  if (!args.take(id)) return usage();
  // strtoul yields 0 for a word that is not a number, so "select abc" asks for ID 0, the same as
  // "select 0".
  return check("kivSetBmpID", kivSetBmpID(manager, DWORD(std::strtoul(id.c_str(), nullptr, 10)))) ? kGoOn : 1;
}

int list_store(HKIVMAN manager, Arguments&) {
  // The listing's result is not checked, so this command never stops the run.
  zorbelListStore(manager, print_bitmap, nullptr);
  return kGoOn;
}

int accept_choice(HKIVMAN manager, Arguments&) {
  // Accept and revert ignore kivDeleteBmp's result and always go on to the next command.
  kivDeleteBmp(manager, KIV_ACCEPT);
  return kGoOn;
}

int revert_choice(HKIVMAN manager, Arguments&) {
  kivDeleteBmp(manager, KIV_REVERT);
  return kGoOn;
}

int show_preview(HKIVMAN manager, Arguments& args) {
  std::string out, width, height;
  if (!args.take(out) || !args.take(width) || !args.take(height)) return usage();
  // The comma expression advances the cursor only when the next word is exactly "grey". Any other
  // word is left for run to read as a command.
  bool grey = args.more() && args.peek() == "grey" && (args.next++, true);
  // atoi gives 0 for a size that is not a number, and that 0 is passed on to kivInitPreview
  // unchecked.
  return write_preview(manager, out, std::atoi(width.c_str()), std::atoi(height.c_str()), grey) ? kGoOn : 1;
}

// Declared ahead because the test-page command must recognise command names, which kCommands
// defines further down.
bool is_command(const std::string& word);

// The file and "--physical" are taken up to the next command.
int print_test_page(HKIVMAN, Arguments& args) {
  std::string printer, file;
  if (!args.take(printer)) return usage();
  WORD size_mode = 0;
  // Words are consumed until one names a command, so a file called "list" cannot be given here. If
  // several non-flag words appear, the last one becomes the file.
  while (args.more() && !is_command(args.peek())) {
    const std::string& w = args.words[args.next++];
    if (w == "--physical") size_mode = 1;
    else file = w;
  }
  // path outlives the call that uses its buffer. An empty file name passes nullptr, which prints
  // the built-in photograph.
  std::u16string path = utf8_to_utf16(file);
  if (!check("kivPrintBmpEx", kivPrintBmpEx(file.empty() ? nullptr : path.c_str(), utf8_to_utf16(printer).c_str(),
                                            nullptr, 0, size_mode)))
    return 1;
  std::printf("test page printed on %s\n", printer.c_str());
  return kGoOn;
}

int print_chart(HKIVMAN, Arguments& args) {
  std::string printer;
  if (!args.take(printer)) return usage();
  // Unlike check, this treats any non-zero result as failure, and no message number is printed.
  if (kivPrintRedColorPatchEx(utf8_to_utf16(printer).c_str(), nullptr, 0) != 0) {
    std::fprintf(stderr, "zorbel: the chart could not be printed on %s\n", printer.c_str());
    return 1;
  }
  std::printf("chart printed on %s\n", printer.c_str());
  return kGoOn;
}

int export_file(HKIVMAN manager, Arguments& args) {
  std::string file;
  if (!args.take(file)) return usage();
  if (!check("kivExportKivFile", kivExportKivFile(manager, utf8_to_utf16(file).c_str(), 0, nullptr))) return 1;
  std::printf("exported to %s\n", file.c_str());
  return kGoOn;
}

int import_file(HKIVMAN manager, Arguments& args) {
  std::string file;
  if (!args.take(file)) return usage();
  WORD id = 0;
  if (!check("kivImportKivFile", kivImportKivFile(manager, utf8_to_utf16(file).c_str(), &id, 0, nullptr))) return 1;
  std::printf("imported %s as ID %d\n", file.c_str(), int(id));
  return kGoOn;
}

struct Command {
  const char* name;
  int (*run)(HKIVMAN manager, Arguments& args);
};

constexpr Command kCommands[] = {
    {"add", add_bitmap},       {"select", select_id},     {"list", list_store},          {"accept", accept_choice},
    {"revert", revert_choice}, {"preview", show_preview}, {"testpage", print_test_page}, {"chart", print_chart},
    {"export", export_file},   {"import", import_file},
};

// Linear search by exact, case-sensitive name. An unknown word yields nullptr.
const Command* find_command(const std::string& word) {
  for (const Command& c : kCommands)
    if (word == c.name) return &c;
  return nullptr;
}

bool is_command(const std::string& word) { return find_command(word) != nullptr; }

// Each word taken here must name a command, and each command consumes its own arguments from args.
// The first status other than kGoOn ends the run. Running out of words gives 0.
int run(HKIVMAN manager, Arguments& args) {
  std::string word;
  while (args.take(word)) {
    const Command* command = find_command(word);
    if (!command) {
      std::fprintf(stderr, "zorbel: unknown command %s\n", word.c_str());
      return usage();
    }
    if (const int status = command->run(manager, args); status != kGoOn) return status;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) args.words.emplace_back(argv[i]);
  // These defaults apply unless --folders or --owner replaces them.
  std::u16string first = u"Zorbel", second = u"Printer", owner = u"ZORB";
  std::string word;
  // Options are read only before the first command. Any other word beginning with "--" there, or
  // an option lacking its values, yields usage.
  while (args.more() && args.peek().rfind("--", 0) == 0) {
    args.take(word);
    std::string a, b;
    if (word == "--folders" && args.take(a) && args.take(b)) {
      first = utf8_to_utf16(a), second = utf8_to_utf16(b);
    } else if (word == "--owner" && args.take(a)) {
      owner = utf8_to_utf16(a);
    } else {
      return usage();
    }
  }
  // With no command left, usage is returned before any manager is created.
  if (!args.more()) return usage();
  HKIVMAN manager = nullptr;
  if (!check("kivInitKivMan", kivInitKivMan(first.c_str(), second.c_str(), owner.c_str(), &manager))) return 1;
  int status = run(manager, args);
  // The manager is released whatever status the commands ended with.
  kivExitKivMan(manager);
  return status;
}
