// Names of the platform's interface that the toolchain's headers do not declare, for the Windows
// build only; each is defined here as the platform defines it. Every <win/...> header includes
// this one after the system's header it stands for, so each part below is guarded by the
// system header it completes and is read once, after that header.

#ifndef WINDOWS_COMPAT_BASE
#define WINDOWS_COMPAT_BASE
#include <windows.h>

// Exports are marked in the source, as the platform's own headers spell it.
#ifndef DECLSPEC_EXPORT
#define DECLSPEC_EXPORT __declspec(dllexport)
#endif
#endif

#if defined(_SHLOBJ_H_) && !defined(WINDOWS_COMPAT_SHELL)
#define WINDOWS_COMPAT_SHELL
// The older shell's folder lookup, as shell32.dll exports it by name.
typedef BOOL(WINAPI* PFNSHGETSPECIALFOLDERPATHW)(HWND, LPWSTR, int, BOOL);
#endif
