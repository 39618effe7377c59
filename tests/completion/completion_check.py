"""The shell completions of acip2rtf offer what the program has: its options as its --help lists
them (an option of every output format among them), the formats of --to as --list-formats lists
them, folders for --tables, files for -o and the inputs. bash through the completion function
itself, zsh through its completion system on a pseudo-terminal (zsh_complete.zsh).

usage: completion_check.py ACIP2RTF COMPLETION_DIR
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


def program_says(tool):
    """The options of --help and the formats of --list-formats."""
    text = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
    options = set()
    for line in text.splitlines():
        match = re.match(r" {2,6}(-[a-z]), (--[a-z-]+)| {6}(--[a-z-]+)", line)
        if match:
            options.update(name for name in match.groups() if name)
    formats = subprocess.run([tool, "--list-formats"], check=True, capture_output=True,
                             text=True).stdout.split()
    return options, formats


def bash_cases(tool, completions, work, cases):
    """What the bash completion offers for each case's words (the word being completed last)."""
    script = [f"source {shlex.quote(str(completions / 'acip2rtf.bash'))}",
              "complete_words() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
              "COMPREPLY=(); _acip2rtf; printf '%s\\n' \"${COMPREPLY[@]}\"; echo '<end>'; }"]
    script += ["complete_words " + " ".join(shlex.quote(w) for w in [tool, *words])
               for words, _ in cases]
    done = subprocess.run(["bash", "--norc", "-c", "\n".join(script)], cwd=work, check=True,
                          capture_output=True, text=True)
    offered = done.stdout.split("<end>\n")
    return [set(filter(None, words.split("\n"))) for words in offered[:len(cases)]]


def zsh_offers(tool, completions, work, line):
    """What zsh's completion offers at the end of line, the union of its calls."""
    done = subprocess.run(["zsh", "-f", str(HERE / "zsh_complete.zsh"), str(completions),
                           str(pathlib.Path(tool).parent), str(work), line],
                          capture_output=True, text=True, timeout=60)
    offered = set()
    for words in re.findall(r"<<([^>\n]*)>>", done.stdout):
        offered.update(filter(None, words.split("|")))
    return offered


def main(tool, completions):
    tool = os.path.abspath(tool)
    completions = pathlib.Path(completions).resolve()
    options, formats = program_says(tool)
    problems = []
    if "rtf" not in formats or any("--" + name not in options for name in formats[1:]):
        problems.append(f"--help has no option for each format of {formats}")
    with tempfile.TemporaryDirectory() as work:
        for name in ("dA", "dB"):
            os.mkdir(os.path.join(work, name))
        open(os.path.join(work, "d.acp"), "w").close()
        files = {"dA", "dB", "d.acp"}

        cases = [
            (["-"], options),
            (["--uni"], {o for o in options if o.startswith("--uni")}),
            (["--to", ""], set(formats)),
            (["--to", "=", "unicode"], {f for f in formats if f.startswith("unicode")}),
            (["--to=u"], {"--to=" + f for f in formats if f.startswith("u")}),
            (["--tables", "d"], {"dA", "dB"}),
            (["--tab", "d"], {"dA", "dB"}),  # an abbreviation, as the program reads it
            (["--t", "d"], files),  # "--t" is no option, both --to and --tables
            (["--tab=d"], {"--tables=dA", "--tables=dB"}),
            (["-o", "d"], files),
            (["-j", ""], set()),
            (["--strict", "d"], files),
            (["--", "-"], set()),  # after "--", inputs
        ]
        for (words, expected), offered in zip(cases, bash_cases(tool, completions, work, cases)):
            if offered != expected:
                problems.append(f"bash: {' '.join(words)!r}: {sorted(offered)}, "
                                f"not {sorted(expected)}")

        if shutil.which("zsh") is None:
            problems.append("zsh is not installed (scripts/deps.sh installs it)")
        else:
            for line, expected in [
                ("acip2rtf --to ", set(formats)),
                ("acip2rtf --to=", set(formats)),
                ("acip2rtf --uni", {o for o in options if o.startswith("--uni")}),
                ("acip2rtf --tables d", {"dA", "dB"}),
                ("acip2rtf -o d", files),
                ("acip2rtf d", files),
            ]:
                offered = zsh_offers(tool, completions, work, line)
                if offered != expected:
                    problems.append(f"zsh: {line!r}: {sorted(offered)}, not {sorted(expected)}")
            # Every option of --help, each with what it does.
            offered = zsh_offers(tool, completions, work, "acip2rtf -")
            if not options <= offered:
                problems.append(f"zsh: 'acip2rtf -' lacks {sorted(options - offered)}")
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        sys.exit(1)
    print(f"completion: {len(options)} options and the formats {', '.join(formats)}, in bash and zsh")


if __name__ == "__main__":
    main(*sys.argv[1:])
