// Writes the digest list that the bitmap suite test compares against: one line per reference
// rendering of the suite (name, width, height, digest of its pixels, as picture_digest makes
// it). The renderings themselves may not be copied into the repository; their digests are
// facts about them and may. Run it when the suite or the digest changes:
//   reference_digests <suite>/reference > tests/data/imaging/bmp/reference-digests.txt
#include "imaging_fixture.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

int main(int argc, char** argv) {
  using namespace imaging_test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: reference_digests FOLDER\n");
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.path().extension() == ".png") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ULONG_PTR token = 0;
  GdiplusStartupInput input;
  if (GdiplusStartup(&token, &input, nullptr) != Ok) return 1;
  int status = 0;
  for (const auto& file : files) {
    Picture picture;
    if (load(file, picture) != Ok) {
      std::fprintf(stderr, "%s: not decoded\n", file.c_str());
      status = 1;
      continue;
    }
    Pixels p = read_argb(picture.bitmap);
    std::printf("%s %u %u %016" PRIx64 "\n", file.filename().c_str(), p.width, p.height, picture_digest(p));
  }
  GdiplusShutdown(token);
  return status;
}
