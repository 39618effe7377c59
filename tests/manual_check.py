"""The manual page lists the options that acip2rtf --help lists, each with the same value.

usage: manual_check.py ACIP2RTF MANUAL_PAGE

--help is made from the program's table of options, an output format of the registry adding one;
the manual page is written by hand. Each option there is a tag of OPTIONS (".TP" and the line
after it, "\\fB\\-o\\fR, \\fB\\-\\-output\\fR=\\fIFILE\\fR"). The check also runs on the page with one
entry cut out, which it must report, so that a check that finds nothing can't pass.
"""

import re
import subprocess
import sys

OPTION = re.compile(r"(--?[a-z][a-z-]*)(?:=([A-Z]+))?")


def options_of(lines):
    """{option name: the name of its value or ""} of lines that each begin with options."""
    found = {}
    for line in lines:
        names = []
        value = ""
        for match in OPTION.finditer(line):
            names.append(match.group(1))
            value = match.group(2) or value
            # Options stand first, separated by ", "; the text follows two spaces or more.
            rest = line[match.end():]
            if not rest.startswith(", "):
                break
        for name in names:
            found[name] = value
    return found


def help_options(tool):
    text = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
    return options_of(line.strip() for line in text.splitlines()
                      if re.match(r" {2,6}(-[a-z], )?--[a-z]", line))


def roff_text(line):
    return re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-")


def manual_options(page):
    lines = page.splitlines()
    start = lines.index(".SH OPTIONS")
    end = next(i for i in range(start + 1, len(lines)) if lines[i].startswith(".SH "))
    tags = [roff_text(lines[i + 1]) for i in range(start, end) if lines[i] == ".TP"]
    return options_of(tags)


def differences(helped, manual):
    problems = []
    for name, value in helped.items():
        if name not in manual:
            problems.append(f"{name} is in --help, not in the manual page")
        elif manual[name] != value:
            problems.append(f"{name} takes {value or 'no value'} in --help, "
                            f"{manual[name] or 'no value'} in the manual page")
    problems += [f"{name} is in the manual page, not in --help"
                 for name in manual if name not in helped]
    return problems


def main(tool, page_path):
    page = open(page_path, encoding="utf-8").read()
    helped = help_options(tool)
    problems = differences(helped, manual_options(page))
    found = list(problems)
    for problem in problems:
        print("FAIL:", problem)
    for required in (".SH EXIT STATUS", ".SH TABLES", ".SH FILES"):
        if required not in page:
            problems.append(required)
            print("FAIL: the manual page has no section", required[4:])

    # The page without the entry of --unicode-rtf: the check names it.
    cut = re.sub(r"\.TP\n\\fB\\-\\-unicode\\-rtf\\fR\n(?:(?!\.TP\n).*\n)*", "", page)
    more = [p for p in differences(helped, manual_options(cut)) if p not in found]
    if more != ["--unicode-rtf is in --help, not in the manual page"]:
        problems.append("self-check")
        print("FAIL: the check does not find an option missing from the manual page")
    if problems:
        sys.exit(1)
    print(f"manual page: the {len(helped)} options of --help, with their values")


if __name__ == "__main__":
    main(*sys.argv[1:])
