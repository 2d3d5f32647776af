#!/usr/bin/env python3
"""Checks the shipped program file: a 32-bit GUI PE that imports only DLLs that
Windows loads from its own folder whatever lies beside the program (its known DLLs;
the common controls, printer, dialog and TLS DLLs are loaded from the system folder
at their first use, not by the loader), with its icon, version information and manifest, both of the project's
version, and without debug information (which lives in the file that the program's
debug link names, beside the build's program).

    check_exe.py PROGRAM VERSION [--debug-file]

With --debug-file, the debug link must lead to PROGRAM's directory and match the
file there by its checksum (the build's program; a shipped copy has no such file)."""
import os
import re
import struct
import sys
import zlib

# The known DLLs of Windows 7 and later that the program may import: the loader takes
# them from the system folder only. Any other DLL it imported (comctl32, wsock32,
# version, winspool, crypt32, ...) would be looked for beside the program first.
KNOWN_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comdlg32.dll",
    "shell32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "ws2_32.dll", "shlwapi.dll",
}
# Loaded from the system folder at the first call into them (the status bar, a printer,
# a dialog, a mail over TLS), not at the start, which they would slow down.
DELAYED_DLLS = {"comctl32.dll", "comdlg32.dll", "winspool.drv", "secur32.dll", "crypt32.dll"}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def fail(message):
    print(f"check_exe: {message}")
    sys.exit(1)


def resource_data(data, offset, base, rtype):
    """The bytes of the first resource of type rtype (first name, first language)."""
    def entries(directory):
        named, ids = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + ids):
            yield struct.unpack_from("<II", data, directory + 16 + 8 * i)

    for name, target in entries(base):
        if name == rtype and target & 0x80000000:
            node = base + (target & 0x7FFFFFFF)
            for _ in range(2):  # name, then language
                _, target = next(entries(node))
                if not target & 0x80000000:
                    break
                node = base + (target & 0x7FFFFFFF)
            else:
                continue
            rva, size = struct.unpack_from("<II", data, base + target)
            start = offset(rva)
            return data[start:start + size]
    fail(f"no resource of type {rtype}")


def check_version(data, offset, base, version):
    major, minor, patch = (int(v) for v in version.split("."))
    info = resource_data(data, offset, base, RT_VERSION)
    at = info.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        fail("version information without its fixed part")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", info, at + 8)
    want_ms, want_ls = (major << 16) | minor, patch << 16
    for what, ms, ls in (("file", file_ms, file_ls), ("product", product_ms, product_ls)):
        if (ms, ls) != (want_ms, want_ls):
            got = f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"
            fail(f"{what} version {got}, not {version}.0")
    for name, text in (("FileVersion", f"{version}.0"), ("ProductVersion", version)):
        value = (name + "\0").encode("utf-16-le")
        at = info.find(value)
        if at < 0:
            fail(f"version information without {name}")
        # The value follows its name, aligned to 4 bytes.
        start = (at + len(value) + 3) & ~3
        got = info[start:start + 2 * len(text) + 2]
        if got != (text + "\0").encode("utf-16-le"):
            fail(f"{name} is {got.decode('utf-16-le', 'replace')!r}, not {text!r}")
    manifest = resource_data(data, offset, base, RT_MANIFEST).decode("utf-8")
    identity = re.search(r"<assemblyIdentity[^>]*\sversion=\"([^\"]*)\"", manifest)
    if not identity or identity.group(1) != f"{version}.0":
        fail(f"manifest version {identity and identity.group(1)!r}, not {version}.0")


def check_no_debug(data, path, file_header, section_headers, debug_file):
    count = struct.unpack_from("<I", data, file_header + 12)[0]
    if count:
        fail(f"a symbol table of {count} symbols is left in the program")
    names = [name for name, _ in section_headers]
    debug = [n for n in names if n.startswith(".debug")]
    if debug:
        fail(f"debug sections left in the program: {debug}")
    if ".gnu_debuglink" not in names:
        fail("no debug link to the program's debug information")
    link = dict(section_headers)[".gnu_debuglink"]
    name = link[:link.index(b"\0")].decode()
    crc = struct.unpack_from("<I", link, (len(name) + 4) & ~3)[0]
    if name != os.path.basename(path) + ".debug":
        fail(f"the debug link names {name!r}")
    if debug_file:
        debug_path = os.path.join(os.path.dirname(path), name)
        with open(debug_path, "rb") as f:
            debug_data = f.read()
        if zlib.crc32(debug_data) != crc:
            fail(f"{debug_path} is not the debug information the program links to")
        if b".debug_info" not in debug_data:
            fail(f"{debug_path} holds no debug information")


def main(path, version, debug_file):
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
    section_headers = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rawsize), rawptr))
        name = data[s:s + 8].rstrip(b"\0").decode("ascii", "replace")
        if name.startswith("/"):
            # A long name, in the strings that follow the symbol table.
            symbols, count = struct.unpack_from("<II", data, pe + 12)
            at = symbols + 18 * count + int(name[1:])
            name = data[at:data.index(b"\0", at)].decode("ascii", "replace")
        section_headers.append((name, data[rawptr:rawptr + min(vsize or rawsize, rawsize)]))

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
    searched = sorted(set(dlls) - KNOWN_DLLS)
    if searched:
        fail(f"imports DLLs that the loader would look for beside the program: {searched}")
    early = sorted(set(dlls) & DELAYED_DLLS)
    if early:
        fail(f"loads at its start DLLs that it needs only later: {early}")
    lowered = data.lower()
    for dll in sorted(DELAYED_DLLS):
        if dll.encode() + b"\0" not in lowered and dll.encode("utf-16-le") + b"\0\0" not in lowered:
            fail(f"does not load {dll} later either")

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
    check_version(data, offset, base, version)
    check_no_debug(data, path, pe + 4, section_headers, debug_file)
    print(f"check_exe: PE32 GUI {version}, no debug sections, imports {', '.join(dlls)}")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--debug-file"]):
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:] == ["--debug-file"])
