# Every outside library the build uses, found once here and used below by these names:
#   PkgConfig::LIBPNG  PkgConfig::LIBJPEG  PkgConfig::FREETYPE  PkgConfig::FONTCONFIG
#   PkgConfig::PIXMAN  ZLIB::ZLIB  Threads::Threads  nlohmann_json::nlohmann_json
#   GTest::gtest  GTest::gtest_main  benchmark::benchmark
# scripts/deps.sh installs the Debian packages that provide them.
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The bench's reference compositor.
pkg_check_modules(PIXMAN REQUIRED IMPORTED_TARGET pixman-1)
