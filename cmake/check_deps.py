#!/usr/bin/env python3
"""Checks that every target depends on exactly the modules and packages its own files include.

Reads each folder's CMakeLists.txt (the qv_cc_* helpers, and add_executable with
target_link_libraries), follows the project's includes from the target's files (test helpers in
tests/ are followed into), and names each target whose DEPS differ. Threads::Threads is left to
the build files: the standard library's threads need it with no include to show for it.

Usage: check_deps.py [project root]; exits 1 when a target differs.
"""
import glob
import os
import re
import sys

# Package headers and the imported target that provides them.
PACKAGES = [
    (r'nlohmann/', 'nlohmann_json::nlohmann_json'),
    (r'X11/extensions/Xrandr\.h', 'X11::Xrandr'),
    (r'X11/extensions/Xinerama\.h', 'X11::Xinerama'),
    (r'X11/Xauth\.h', 'X11::Xau'),
    (r'X11/extensions/record\.h', 'X11::Xtst'),  # RECORD's client side is in libXtst
    (r'X11/', 'X11::X11'),
    (r'png\.h', 'PNG::PNG'),
    (r'unicode/', 'ICU::uc'),
    (r'pcre2\.h', 'PkgConfig::PCRE2'),
    (r'brotli/', 'PkgConfig::BROTLI'),
    (r'curl/', 'CURL::libcurl'),
]
# Generated headers, and the one header of the generated asset table, by the library they belong to.
GENERATED = {'config/hosts.h': 'qv::config', 'config/version.h': 'qv::config', 'config/assets.h': 'qv::assets_data'}
# Headers whose library the helpers link on their own.
IMPLIED = re.compile(r'(gtest|gmock|benchmark)/')
INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')
KEYWORDS = {'NAME', 'SRCS', 'DEPS', 'DEFINES', 'NEEDS_DISPLAY', 'PRIVATE', 'PUBLIC', 'INTERFACE'}
HELPER_FOLDER = {'test': 'tests', 'fuzzer': 'fuzz', 'benchmark': 'bench'}


def read_targets():
    """(kind, name, files, deps) of every target of the project's build files."""
    targets = []
    for folder, subfolders, names in sorted(os.walk('.')):
        subfolders[:] = [d for d in subfolders if not d.startswith(('build', '.')) and d != 'data']
        if 'CMakeLists.txt' not in names:
            continue
        folder = os.path.normpath(folder)
        build_file = os.path.join(folder, 'CMakeLists.txt')
        text = re.sub(r'#[^\n]*', '', open(build_file).read())
        for kind, body in re.findall(r'qv_cc_(library|test|fuzzer|benchmark)\((.*?)\)', text, re.S):
            args, key = {}, None
            for token in body.split():
                if token in KEYWORDS:
                    key = token
                    args.setdefault(key, [])
                else:
                    args.setdefault(key, []).append(token)
            name = args['NAME'][0]
            if kind == 'library':
                files = [os.path.join(folder, s) for s in args.get('SRCS', []) if '$' not in s]
            else:
                files = [f'{HELPER_FOLDER[kind]}/{name}.cpp']
            targets.append([kind, name, files, args.get('DEPS', []), folder])
        executables = {}
        for name, body in re.findall(r'add_executable\((\w+)(.*?)\)', text, re.S):
            sources = [s.replace('${PROJECT_SOURCE_DIR}/', '') for s in body.split()]
            executables[name] = [s if '/' in s and s.split('/')[0] in ('bench', 'tests') and
                                 not os.path.exists(os.path.join(folder, s)) else os.path.join(folder, s)
                                 for s in sources if '$' not in s or s.startswith(('bench/', 'tests/'))]
        for name, body in re.findall(r'target_link_libraries\((\w+)(.*?)\)', text, re.S):
            if name in executables:
                deps = [t for t in body.split() if t not in KEYWORDS]
                targets.append(['executable', name, executables[name], deps, folder])
    return targets


def main():
    os.chdir(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    targets = read_targets()
    # A header belongs to the library of its folder (the one named for the folder where there are
    # several); the generated ones to the module that makes them.
    owner = {}
    for kind, name, files, deps, folder in targets:
        if kind == 'library':
            alias = 'qv::' + name.removeprefix('qv_')
            for header in glob.glob(os.path.join(folder, '*.h')):
                if header not in owner or name.endswith(os.path.basename(folder)):
                    owner[header] = alias
    owner.update(GENERATED)

    def uses(path, seen):
        if path in seen or not os.path.exists(path):
            return set()
        seen.add(path)
        found = set()
        for line in open(path, errors='replace'):
            m = INCLUDE.match(line)
            if not m:
                continue
            quote, header = m.groups()
            if quote == '"':
                if header in owner:
                    found.add(owner[header])
                    continue
                for local in (os.path.join(os.path.dirname(path), header), os.path.join('tests', header), header):
                    if os.path.exists(local):
                        found |= uses(os.path.normpath(local), seen)
                        break
                else:
                    found.add('unknown header ' + header)
            elif not IMPLIED.match(header):
                for pattern, package in PACKAGES:
                    if re.match(pattern, header):
                        found.add(package)
                        break
        return found

    differing = 0
    for kind, name, files, deps, folder in targets:
        alias = 'qv::' + name.removeprefix('qv_')
        seen = set()
        used = set()
        for f in files:
            used |= uses(f, seen)
        if kind == 'library':
            for header, lib in owner.items():
                if lib == alias:
                    used |= uses(header, seen)
        used.discard(alias)
        declared = set(deps) - {'Threads::Threads'}
        missing, extra = sorted(used - declared), sorted(declared - used)
        if missing or extra:
            differing += 1
            print(f'{name}: ' + '; '.join(filter(None, [
                missing and 'add ' + ' '.join(missing), extra and 'drop ' + ' '.join(extra)])))
    return 1 if differing else 0


if __name__ == '__main__':
    sys.exit(main())
