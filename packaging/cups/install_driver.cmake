# Run by `cmake --install ... --component cups` after pdfrip and its libraries are in place: the
# PPD file with the prefix's watermark folder and platform root written into it, that folder, and the filter's
# link in the print system's filter folder. MORVANE_PPD_SOURCE and MORVANE_CUPS_SERVERBIN come
# from the build.
set(root "$ENV{DESTDIR}")
set(prefix "${root}${CMAKE_INSTALL_PREFIX}")
set(watermarks "${CMAKE_INSTALL_PREFIX}/share/morvane/watermarks")
set(platform_root "${CMAKE_INSTALL_PREFIX}/var/lib/morvane")

file(READ "${MORVANE_PPD_SOURCE}" ppd)
string(REPLACE "@WATERMARK_FOLDER@" "${watermarks}" ppd "${ppd}")
string(REPLACE "@PLATFORM_ROOT@" "${platform_root}" ppd "${ppd}")
file(MAKE_DIRECTORY "${prefix}/share/ppd/morvane" "${root}${watermarks}")
file(WRITE "${prefix}/share/ppd/morvane/morvane.ppd" "${ppd}")
message(STATUS "Installing: ${prefix}/share/ppd/morvane/morvane.ppd")

# The print system runs filters from its own folder; the link leads to the program, which finds
# its modules beside itself.
set(filter_folder "${root}${MORVANE_CUPS_SERVERBIN}/filter")
file(MAKE_DIRECTORY "${filter_folder}")
file(REMOVE "${filter_folder}/pdfrip")
file(CREATE_LINK "${CMAKE_INSTALL_PREFIX}/bin/pdfrip" "${filter_folder}/pdfrip" SYMBOLIC)
message(STATUS "Installing: ${filter_folder}/pdfrip -> ${CMAKE_INSTALL_PREFIX}/bin/pdfrip")
