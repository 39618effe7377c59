#!/usr/bin/env bash
# pip install of the project: in a fresh venv of Debian's Python, pip install --no-build-isolation
# builds the module through the project's CMake (setup.py, setuptools) for that Python, offline;
# the venv imports the module it installed, with its tables built in and its type stubs beside
# it, and converts as the tool does.
# usage: pip_install_test.sh SOURCE_DIR ACIP2RTF
set -euo pipefail
source=$1 tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A copy of the tree without its build folders, so that the build writes nothing into it.
mkdir "$work/src"
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude='*.egg-info' -cf - . |
  tar -C "$work/src" -xf -
# Debian's venv, which sees the system's setuptools and wheel (python3-setuptools, python3-wheel).
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
python=$work/venv/bin/python
PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2} \
  "$python" -m pip install --no-build-isolation "$work/src" >"$work/pip.log" 2>&1 ||
  fail "pip install: $(tail -30 "$work/pip.log")"

cp "$source/data/lama.acp" "$work/lama.acp"
"$tool" --tables "$source/data" --unicode -o "$work/lama.rtf" "$work/lama.acp"
(cd "$work" && "$python" - "$work/venv" "$(sed -n 's/^project(acip2rtf VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")") <<'PY' ||
import importlib.metadata, inspect, pathlib, sys
venv, version = pathlib.Path(sys.argv[1]), sys.argv[2]
import acip2rtf
module = pathlib.Path(acip2rtf.__file__)
assert venv in module.parents, f"imported {module}, not the module of the venv"
assert (module.parent / "acip2rtf-stubs" / "__init__.pyi").is_file(), "no type stubs"
assert importlib.metadata.version("acip2rtf") == version == acip2rtf.__version__, version
text = open("lama.acp", "rb").read()
assert acip2rtf.to_rtf(text) == open("lama.rtf", "rb").read(), "another document"
assert acip2rtf.to_unicode(text) == open("lama.acp.txt", encoding="utf-8").read(), "another text"
assert str(inspect.signature(acip2rtf.to_unicode)) == \
    "(text, /, *, tables=None, form='acip', warns=None)"
assert acip2rtf.Converter(form="ewts").to_acip("bkra shis/") == "BKRA SHIS,\n"
PY
  fail "the installed module"

# The stubs agree with the module (mypy's stubtest, Debian's python3-mypy), and a type checker
# finds them beside it: each function's result has the type the stubs give, checked both ways.
"$python" -m mypy.stubtest --allowlist "$source/tests/python/stubtest-allowlist.txt" acip2rtf \
  >"$work/stubtest.log" 2>&1 ||
  fail "stubtest: $(cat "$work/stubtest.log")"
"$python" - "$work/typed.py" "$work/mistyped.py" <<'PY'
import sys, acip2rtf
right, wrong = ["import acip2rtf"], ["import acip2rtf"]
for name in acip2rtf.FORMATS:
    function = "to_" + name.replace("-", "_")
    kind = type(getattr(acip2rtf, function)(b"KA")).__name__
    other = "bytes" if kind == "str" else "str"
    right.append(f"{function.upper()}: {kind} = acip2rtf.{function}('KA', tables='t', warns=[])")
    right.append(f"{function.upper()}_OF_EWTS: {kind} = "
                 f"acip2rtf.Converter(form='ewts').{function}('ka', [])")
    wrong.append(f"{function.upper()}: {other} = acip2rtf.{function}(b'KA')")
open(sys.argv[1], "w").write("\n".join(right) + "\n")
open(sys.argv[2], "w").write("\n".join(wrong) + "\n")
PY
"$python" -m mypy --strict --no-incremental "$work/typed.py" >"$work/mypy.log" 2>&1 ||
  fail "mypy: $(cat "$work/mypy.log")"
formats=$("$python" -c 'import acip2rtf; print(len(acip2rtf.FORMATS))')
errors=$("$python" -m mypy --strict --no-incremental "$work/mistyped.py" 2>&1 | grep -c ' error: ') || true
[ "$errors" = "$formats" ] || fail "mypy finds $errors of the $formats wrong types"
echo "pip install: ok ($(basename "$(ls "$work"/venv/lib/python3*/site-packages/acip2rtf.*.so)"))"
