#!/usr/bin/env python3
"""Checks the shipped program file: a 32-bit GUI PE that needs only DLLs every
Windows has, with its icon, version information and manifest."""
import struct
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll",
    "comdlg32.dll", "shell32.dll", "winspool.drv", "wsock32.dll", "msvcrt.dll",
    "ole32.dll", "oleaut32.dll", "ws2_32.dll", "shlwapi.dll", "version.dll",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def fail(message):
    print(f"check_exe: {message}")
    sys.exit(1)


def main(path):
    data = open(path, "rb").read()
    if data[:2] != b"MZ":
        fail("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("no PE signature")
    machine, nsections, _, _, _, optsize, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    if machine != 0x14C:
        fail(f"machine {machine:#x}, not i386")
    opt = pe + 24
    if struct.unpack_from("<H", data, opt)[0] != 0x10B:
        fail("not PE32")
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    if subsystem != 2:
        fail(f"subsystem {subsystem}, not Windows GUI")
    dirs = opt + 96
    import_rva = struct.unpack_from("<I", data, dirs + 8)[0]
    resource_rva = struct.unpack_from("<I", data, dirs + 16)[0]

    sections = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rawsize), rawptr))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        fail(f"address {rva:#x} outside every section")

    def cstring(rva):
        o = offset(rva)
        return data[o:data.index(b"\0", o)].decode("ascii")

    dlls = []
    o = offset(import_rva)
    while True:
        entry = struct.unpack_from("<IIIII", data, o)
        if not any(entry):
            break
        dlls.append(cstring(entry[3]).lower())
        o += 20
    foreign = sorted(set(dlls) - SYSTEM_DLLS)
    if foreign:
        fail(f"imports DLLs that Windows does not ship: {foreign}")

    if not resource_rva:
        fail("no resources")
    base = offset(resource_rva)
    named, ids = struct.unpack_from("<HH", data, base + 12)
    types = set()
    for i in range(named + ids):
        name, _ = struct.unpack_from("<II", data, base + 16 + 8 * i)
        if not name & 0x80000000:
            types.add(name)
    for rtype, what in ((RT_ICON, "icon"), (RT_GROUP_ICON, "icon group"),
                        (RT_VERSION, "version information"), (RT_MANIFEST, "manifest")):
        if rtype not in types:
            fail(f"no {what} resource")
    if "Tavrin Corp.".encode("utf-16-le") not in data:
        fail("version information without the company name")
    print(f"check_exe: PE32 GUI, imports {', '.join(dlls)}")


if __name__ == "__main__":
    main(sys.argv[1])
