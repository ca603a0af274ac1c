#!/usr/bin/env python3
"""host/ under Microsoft's C++ ABI, from what clang itself reports for Windows.

Always, for 32-bit Windows (clang's i686-pc-windows-msvc target): the 32-bit Windows
column of the fact table (tests/abi/host_abi_facts.txt): field offsets and sizes, record
sizes and constants (compiled as static assertions), vtable slots in order (from the
vtable dump), and the calling convention of every method and function type.

With an AviSynth+ source tree (argument or $OMBREL_AVISYNTH_SOURCE; its 2.5 environment
view, avs_core/core/CompatEnvironment.h, is not installed with the host), also for both
Windows targets (i686- and x86_64-pc-windows-msvc) against the host's own header:
  - record layouts: every field of ours at the same offset with the same type as the
    host's, and the same size (the host-owned frame and buffer may be longer: the host
    appended fields after the 2.5 ones);
  - vtables: the same slots in the same order, one scalar deleting destructor;
  - method types, calling convention included (__stdcall members, __cdecl variadics on
    32-bit), and the types of the creation and shutdown functions.
No Windows headers are needed: host/ includes none, and the host's header gets four
stub headers. Exits 0 when all match, 1 on drift (listing it), 77 when clang is missing.

Usage: msvc_layout.py SOURCE_DIR [AVISYNTH_SOURCE_TREE]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

TARGETS = ["i686-pc-windows-msvc", "x86_64-pc-windows-msvc"]

# (our class, the host's class, the host's may be longer)
RECORDS = [
    ("VideoInfo", "VideoInfo", False),
    ("VideoFrameBuffer", "VideoFrameBuffer", True),
    ("VideoFrame", "VideoFrame", True),
    ("AVSValue", "AVSValue", False),
    ("IClip", "IClip", False),
    ("PClip", "PClip", False),
    ("PVideoFrame", "PVideoFrame", False),
    ("AvisynthError", "AvisynthError", False),
    ("IScriptEnvironment", "IScriptEnvironment_Avs25", False),
]
VTABLES = [("IClip", "IClip"), ("IScriptEnvironment", "IScriptEnvironment_Avs25")]

# Where the host's declaration says the same thing in other words. Each entry is a
# (pattern, replacement) applied to the host's text only.
HOST_SPELLINGS = [
    (r"IScriptEnvironment_Avs25", "IScriptEnvironment"),
    # The 2.5 view's names for its 2.5 variants.
    (r"\b(AddFunction|Invoke|ManageCache)25\b", r"\1"),
    # va_list is a pointer on both Windows targets; ours is declared void*.
    (r"\bva_list\b", "void *"),
    (r"const AVS_Linkage \*", "const void *"),
    # Ours are declared beside the class, the host's inside it.
    (r"IScriptEnvironment::(ApplyFunc|ShutdownFunc)\b", r"\1"),
    (r"\bint64_t\b", "long long"),
    # Later hosts answer SetCacheHints with an int in EAX/RAX; a 2.5 clip returns
    # nothing and hosts ignore the answer of clips below version 5.
    (r"\bint (IClip::SetCacheHints)\b", r"void \1"),
    (r"^int (\(int, int\))", r"void \1"),
]

PROBE = """#include {header}
{extra}
int probe_sizes[] = {{ {sizes} }};
void probe_calls(IClip* c, {env}* e) {{ c->GetVersion(); e->GetCPUFlags(); }}
"""

STUBS = {
    "cstddef": "#pragma once\n#include <stddef.h>\nnamespace std { using ::size_t; using ::ptrdiff_t; "
               "using nullptr_t = decltype(nullptr); }\n",
    "cstdarg": "#pragma once\n#include <stdarg.h>\nnamespace std { using ::va_list; }\n",
    "cstdint": "#pragma once\n#include <stdint.h>\n",
    "cassert": "#pragma once\n#define assert(x) ((void)0)\n",
    "crtdbg.h": "#pragma once\n",
}


def normalise_type(text):
    text = re.sub(r"\((anonymous) at [^)]*\)", r"(\1)", text)
    text = re.sub(r"\b(class|struct|union|volatile) ", "", text)
    return re.sub(r"\s+", " ", text).strip()


def records(dump):
    """Class name -> (list of (offset, field text), size)."""
    out = {}
    for block in dump.split("*** Dumping AST Record Layout")[1:]:
        lines = [l for l in block.splitlines() if "|" in l]
        head = lines[0].split("|", 1)[1].strip()
        name = normalise_type(head)
        fields, size = [], None
        for line in lines[1:]:
            off, rest = line.split("|", 1)
            if rest.strip().startswith("[sizeof="):
                size = re.search(r"sizeof=(\d+)", rest).group(1)
                break
            # Only what lies at each offset counts: how a side groups its fields into
            # base classes (a shared handle base, say) is no part of the layout.
            text = normalise_type(rest)
            if re.search(r"\((primary |virtual )?base\)$", text):
                continue
            fields.append((off.strip(), text))
        out.setdefault(name, (fields, size))
    return out


def vtable_indices(dump):
    """Class name -> list of slot texts, from clang's 'VFTable indices' dumps."""
    out = {}
    for m in re.finditer(r"VFTable indices for '([^']+)' \(\d+ entries\)\.\n((?:\s+\d+ \|.*\n)+)", dump):
        out.setdefault(m.group(1), [l.split("|", 1)[1].strip() for l in m.group(2).splitlines()])
    return out


CC = re.compile(r"__attribute__\(\((stdcall|cdecl|thiscall|fastcall|vectorcall)\)\)")


def method_types(ast, target):
    """Name -> type text: virtual methods as "Class::name", type aliases by their name."""
    out = {}
    current = None
    for line in ast.splitlines():
        m = re.match(r"Dumping (\w+):$", line)
        if m:
            current = m.group(1)
            continue
        m = re.search(r"(TypedefDecl|TypeAliasDecl) 0x\w+ .* (\w+) '([^']*)'", line)
        if m:
            out[m.group(2)] = m.group(3)
            continue
        m = re.match(r"\|-(CXXMethodDecl|CXXDestructorDecl) .* (~?\w+) '([^']*)'.* virtual", line)
        if current and m:
            out[current + "::" + m.group(2)] = m.group(3)
    for name, typ in out.items():
        typ = typ.replace(" __attribute__((noreturn))", "")
        if target.startswith("x86_64"):
            # 64-bit Windows has one calling convention; the keywords are accepted and ignored.
            typ = CC.sub("", typ).replace("  ", " ").strip()
        elif "..." in typ and not CC.search(typ):
            # A variadic function's convention is always __cdecl, whether spelt or not.
            typ += " __attribute__((cdecl))"
        out[name] = typ
    return out


def clang(compiler, target, args, source):
    cmd = [compiler, "--target=" + target, "-std=c++17", "-ffreestanding", "-nostdinc", "-w"] + args + [source]
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("clang failed for %s:\n%s\n%s" % (source, " ".join(cmd), r.stderr[-3000:]))
    return r.stdout + r.stderr


def dumps(compiler, target, includes, source, filters):
    inc = sum((["-isystem", d] for d in includes), [])
    rec = clang(compiler, target, inc + ["-fsyntax-only", "-Xclang", "-fdump-record-layouts"], source)
    vt = clang(compiler, target, inc + ["-S", "-o", os.devnull, "-Xclang", "-fdump-vtable-layouts"], source)
    ast = "".join(clang(compiler, target, inc + ["-fsyntax-only", "-Xclang", "-ast-dump", "-Xclang",
                                                 "-ast-dump-filter=" + f], source) for f in filters)
    return records(rec), vtable_indices(vt), method_types(ast, target)


def host_text(text):
    for pattern, replacement in HOST_SPELLINGS:
        text = re.sub(pattern, replacement, text)
    return text


def compare(target, ours, theirs, problems):
    o_rec, o_vt, o_ty = ours
    t_rec, t_vt, t_ty = theirs
    for mine, host, may_grow in RECORDS:
        if mine not in o_rec or host not in t_rec:
            problems.append("%s: no layout of %s / %s" % (target, mine, host))
            continue
        (of, osize), (tf, tsize) = o_rec[mine], t_rec[host]
        tf = [(off, host_text(text)) for off, text in tf]
        if of != tf[:len(of)]:
            problems.append("%s: %s fields differ\n  ours: %s\n  host: %s" % (target, mine, of, tf[:len(of)]))
        if osize != tsize and not (may_grow and int(osize) <= int(tsize)):
            problems.append("%s: sizeof(%s) is %s, the host's is %s" % (target, mine, osize, tsize))
    for mine, host in VTABLES:
        ov, tv = o_vt.get(mine), [host_text(s) for s in t_vt.get(host, [])]
        if ov != tv:
            problems.append("%s: vtable of %s differs\n  ours: %s\n  host: %s" % (target, mine, ov, tv))
        elif sum("[scalar deleting]" in s for s in ov) != 1:
            problems.append("%s: %s has %s destructor slots" % (target, mine, sum("~" in s for s in ov)))
    # Methods by name (the destructor's name is the class's: compared through the vtable),
    # and the function types the host calls through.
    host_types = {host_text(k): host_text(v) for k, v in t_ty.items()}
    names = {k for k in set(o_ty) | set(host_types) if "::" in k and "::~" not in k}
    names |= {"ApplyFunc", "ShutdownFunc"}
    for name in sorted(names):
        if o_ty.get(name) != host_types.get(name):
            problems.append("%s: %s is '%s', the host's is '%s'" % (target, name, o_ty.get(name), host_types.get(name)))
    entry = o_ty.get("PluginInitFunction", "")
    want = "stdcall" if target.startswith("i686") else None
    got = CC.search(entry)
    if (got.group(1) if got else None) != want:
        problems.append("%s: the entry point's type is '%s' (wanted %s)" % (target, entry, want or "the default"))


FACTS = os.path.join("tests", "abi", "host_abi_facts.txt")
FACTS_TARGET = "i686-pc-windows-msvc"


def read_facts(path):
    """(kind, name, value) of every fact with a 32-bit Windows column."""
    out = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            cols = [c.strip() for c in line.split("|")]
            if len(cols) != 3:
                sys.exit("%s: not 'fact | linux | windows': %s" % (path, line))
            if cols[2] != "-":
                kind, name = cols[0].split(None, 1)
                out.append((kind, name, cols[2].split()))
    return out


def const_expression(name):
    # The table uses the host's names; host/ prefixes its CPU flags.
    if name.startswith("CPU_"):
        return "HOST_" + name
    if name.startswith("CS_"):
        return "VideoInfo::" + name
    return name


def static_asserts(facts):
    """One static assertion per record fact; the message names the fact."""
    lines = ["#define private public", "#define protected public",
             '#include "host/plugin_interface.h"', "#undef private", "#undef protected"]
    for kind, name, value in facts:
        # Marked, so that the failures can be read from any clang's wording.
        fact = "FACT{%s %s %s}" % (kind, name, " ".join(value))
        if kind == "sizeof":
            lines.append('static_assert(sizeof(%s) == %s, "%s");' % (name, value[0], fact))
        elif kind == "field":
            cls, field = name.split(".")
            lines.append('static_assert(__builtin_offsetof(%s, %s) == %s && sizeof(((%s*)0)->%s) == %s, "%s");'
                         % (cls, field, value[0], cls, field, value[1], fact))
        elif kind == "const":
            lines.append('static_assert(static_cast<unsigned>(%s) == %su, "%s");' % (const_expression(name), value[0], fact))
    return "\n".join(lines) + "\n"


def convention(typ, member):
    m = CC.search(typ)
    if m:
        return m.group(1)
    # Unspelt: a member function's default is __thiscall, any other function's __cdecl.
    return "thiscall" if member else "cdecl"


def check_facts(compiler, source_dir, resource, tmp, problems):
    facts = read_facts(os.path.join(source_dir, FACTS))
    path = os.path.join(tmp, "facts.cpp")
    with open(path, "w") as f:
        f.write(static_asserts(facts))
    cmd = [compiler, "--target=" + FACTS_TARGET, "-std=c++17", "-ffreestanding", "-nostdinc", "-w",
           "-ferror-limit=0", "-fsyntax-only", "-isystem", source_dir, "-isystem", resource + "/include", path]
    r = subprocess.run(cmd, capture_output=True, text=True)
    # Each message is printed again in the quoted source line.
    failed = list(dict.fromkeys(re.findall(r"FACT\{([^}]*)\}", r.stderr)))
    problems += ["%s: host/ breaks the fact '%s'" % (FACTS_TARGET, f) for f in failed]
    if r.returncode != 0 and not failed:
        sys.exit("clang failed for %s:\n%s\n%s" % (path, " ".join(cmd), r.stderr[-3000:]))

    probe_path = os.path.join(tmp, "facts_probe.cpp")
    with open(probe_path, "w") as f:
        f.write(PROBE.format(header='"host/plugin_interface.h"', extra="", sizes="0", env="IScriptEnvironment"))
    _, vtables, types = dumps(compiler, FACTS_TARGET, [source_dir, resource + "/include"], probe_path,
                              ["IClip", "IScriptEnvironment", "ApplyFunc", "ShutdownFunc", "PluginInitFunction"])
    slots = {}
    for cls, entries in vtables.items():
        for i, entry in enumerate(entries):
            m = re.search(r"(\w+)::(\w+)\(", entry)
            if m and not m.group(2).startswith("~"):
                slots["%s::%s" % (m.group(1), m.group(2))] = str(i)
        slots[cls + "::(end)"] = str(len(entries))
    calls = {k: v for k, v in facts_of(facts, "call")}
    for kind, name, value in facts:
        if kind == "slot" and slots.get(name) != value[0]:
            problems.append("%s: %s is at slot %s, the table says %s" % (FACTS_TARGET, name, slots.get(name), value[0]))
    for name, want in calls.items():
        if name.endswith("::*"):
            cls = name[:-3]
            methods = [k for k in types if k.startswith(cls + "::") and "::~" not in k and k not in calls]
            if not methods:
                problems.append("%s: no virtual methods of %s seen" % (FACTS_TARGET, cls))
        else:
            methods = [name]
        for method in methods:
            got = convention(types[method], "::" in method) if method in types else None
            if got != want:
                problems.append("%s: %s is %s, the table says %s" % (FACTS_TARGET, method, got, want))
    print("%s: %s" % (FACTS_TARGET, "host/ holds the %d facts of the table's Windows column" % len(facts)
                      if not problems else "drift from the table"))


def facts_of(facts, kind):
    return [(name, value[0]) for k, name, value in facts if k == kind]


def check_host_header(compiler, source_dir, resource, tree, tmp, problems):
    core = os.path.join(tree, "avs_core")
    if not os.path.isfile(os.path.join(core, "core", "CompatEnvironment.h")):
        sys.exit("%s is not an AviSynth+ source tree (no avs_core/core/CompatEnvironment.h)" % tree)
    stubs = os.path.join(tmp, "stubs")
    os.mkdir(stubs)
    for name, text in STUBS.items():
        with open(os.path.join(stubs, name), "w") as f:
            f.write(text)

    def probe(name, header, extra, env):
        path = os.path.join(tmp, name)
        sizes = ", ".join("sizeof(%s)" % c for c in sorted({r[0 if env == "IScriptEnvironment" else 1]
                                                              for r in RECORDS}))
        with open(path, "w") as f:
            f.write(PROBE.format(header=header, extra=extra, sizes=sizes, env=env))
        return path

    ours_src = probe("ours.cpp", '"host/plugin_interface.h"', "", "IScriptEnvironment")
    theirs_src = probe("host.cpp", "<avisynth.h>", "#include <CompatEnvironment.h>", "IScriptEnvironment_Avs25")
    for target in TARGETS:
        ours = dumps(compiler, target, [source_dir, resource + "/include"], ours_src,
                     ["IClip", "IScriptEnvironment", "ApplyFunc", "ShutdownFunc", "PluginInitFunction"])
        theirs = dumps(compiler, target, [stubs, resource + "/include", core + "/include", core + "/core"],
                       theirs_src, ["IClip", "IScriptEnvironment_Avs25"])
        before = len(problems)
        compare(target, ours, theirs, problems)
        print("%s: %s" % (target, "layouts, vtables and calling conventions match the host's header"
                          if len(problems) == before else "drift from the host's header"))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source_dir = sys.argv[1]
    tree = sys.argv[2] if len(sys.argv) == 3 else os.environ.get("OMBREL_AVISYNTH_SOURCE", "")
    compiler = os.environ.get("CLANGXX", "clang++")
    if not shutil.which(compiler):
        print("skipped: needs %s" % compiler)
        return 77
    resource = subprocess.run([compiler, "-print-resource-dir"], capture_output=True, text=True).stdout.strip()
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        check_facts(compiler, source_dir, resource, tmp, problems)
        if tree:
            check_host_header(compiler, source_dir, resource, tree, tmp, problems)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
