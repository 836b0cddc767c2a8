#!/usr/bin/env python3
"""Checks a module's import and export tables, as x86_64-w64-mingw32-objdump -p prints them.

usage: check_exports.py OBJDUMP MODULE [DEF [VERSION_SCRIPT]]

Every imported DLL must be one of the system's, so the module runs on a bare system. With a
.def file: the DLL's name must be the .def's LIBRARY name; every name of the .def must be exported, at its
ordinal where the .def gives one. Besides those, only names the Linux version script also makes
visible may appear (the entry point, our own calls without an ordinal); anything else fails.
"""
import re
import subprocess
import sys


def read_def(path):
    library, exports = None, {}
    in_exports = False
    for raw in open(path, encoding="utf-8"):
        line = raw.split(";", 1)[0].strip()
        if not line:
            continue
        if line.startswith("LIBRARY"):
            library = line.split()[1]
        elif line == "EXPORTS":
            in_exports = True
        elif in_exports:
            m = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)(?:\s+@(\d+))?(?:\s+NONAME)?", line)
            if not m:
                sys.exit(f"{path}: cannot read export line {line!r}")
            exports[m.group(1)] = int(m.group(2)) if m.group(2) else None
    return library, exports


def read_version_script(path):
    text = re.sub(r"/\*.*?\*/", "", open(path, encoding="utf-8").read(), flags=re.S)
    globals_part = text.split("global:", 1)[1].split("local:", 1)[0]
    return {name.strip() for name in globals_part.split(";") if name.strip()}


# The system's DLLs the modules may import: the C runtime and the platform's own libraries.
SYSTEM_DLLS = {"msvcrt.dll", "kernel32.dll", "user32.dll", "gdi32.dll", "gdiplus.dll",
               "shell32.dll", "advapi32.dll", "winspool.drv", "bcrypt.dll", "ole32.dll"}


def read_exports(out, dll):
    name = re.search(r"^Name\s+[0-9a-f]+\s+(\S+)$", out, re.M)
    base = re.search(r"^Ordinal Base\s+(\d+)$", out, re.M)
    if not name or not base:
        sys.exit(f"{dll}: no export directory")
    table = out.split("[Ordinal/Name Pointer] Table", 1)[1]
    exports = {}
    for m in re.finditer(r"^\s*\[\s*(\d+)\]\s+(\S+)$", table, re.M):
        exports[m.group(2)] = int(m.group(1)) + int(base.group(1))
    return name.group(1), exports


def main():
    objdump, dll = sys.argv[1:3]
    out = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout
    faults = []
    imports = re.findall(r"^\s*DLL Name: (\S+)$", out, re.M)
    for name in imports:
        if name.lower() not in SYSTEM_DLLS:
            faults.append(f"imports {name}, which is not a system DLL")
    print(f"{dll}: imports {', '.join(imports)}")
    if len(sys.argv) < 4:
        print("\n".join(f"FAIL: {f}" for f in faults), file=sys.stderr)
        return 1 if faults else 0
    def_path = sys.argv[3]
    allowed_extra = read_version_script(sys.argv[4]) if len(sys.argv) > 4 else set()
    library, wanted = read_def(def_path)
    dll_name, exported = read_exports(out, dll)
    if dll_name.upper() != f"{library}.DLL".upper():
        faults.append(f"DLL name {dll_name}, the .def says {library}")
    for name, ordinal in wanted.items():
        if name not in exported:
            faults.append(f"{name} not exported")
        elif ordinal is not None and exported[name] != ordinal:
            faults.append(f"{name} at ordinal {exported[name]}, the .def says {ordinal}")
    for name in sorted(set(exported) - set(wanted)):
        if name not in allowed_extra:
            faults.append(f"{name} exported, but neither the .def nor the version script names it")
    for name, ordinal in sorted(exported.items(), key=lambda e: e[1]):
        print(f"{ordinal:5} {name}")
    if faults:
        print("\n".join(f"FAIL: {f}" for f in faults), file=sys.stderr)
        return 1
    print(f"{dll_name}: {len(wanted)} exports of {def_path} as declared")
    return 0


if __name__ == "__main__":
    sys.exit(main())
