#!/usr/bin/env python3
"""Names on the added lines of a diff: types and functions PascalCase,
private and protected data members of classes with a trailing underscore,
constexpr constants outside functions UPPER_CASE. Names the system was
given (old interfaces, C-style entry points) are types, functions and
constants taken from the allow list as they stand. Locals are not looked at.

  git diff -U0 <base> -- '*.cpp' '*.h' | check-names.py <allow list>

Only declarations whose whole form is on one added line are looked at; a
line this script cannot read is left alone rather than guessed at."""
import fnmatch
import re
import sys

PASCAL = re.compile(r"^[A-Z][A-Za-z0-9]*$")
UPPER = re.compile(r"^[A-Z][A-Z0-9_]*$")
KEYWORDS = {"return", "else", "new", "delete", "case", "throw", "co_return", "goto",
            "sizeof", "typedef", "using", "friend", "operator", "default", "public",
            "private", "protected", "template", "typename", "decltype", "alignof"}
TYPE_DECL = re.compile(r"^\s*(?:template\s*<.*>\s*)?(class|struct|union|enum(?:\s+class)?)\s+"
                       r"(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?(?::[^{;]*)?(\{.*)?;?\s*(//.*)?$")
ALIAS = re.compile(r"^\s*using\s+(\w+)\s*=")
CONSTANT = re.compile(r"^\s*(?:static\s+|inline\s+)*constexpr\s+[\w:<>,\s\*&]+?\s[\*&]?(\w+)"
                      r"(?:\[[^\]]*\])*\s*(?:=|\{)")
FUNCTION = re.compile(r"^\s*(?:(?:static|virtual|inline|explicit|constexpr|extern|friend|\[\[\w+\]\])\s+)*"
                      r"(?:const\s+)?([\w:<>,]+(?:\s*[\*&]+)?)\s+[\*&]*((?:\w+::)*~?\w+)\s*\(")
MEMBER = re.compile(r"^\s*(?:mutable\s+|static\s+|inline\s+)*(?:const\s+)?[\w:<>,\s]+?[\s\*&]+(\w+)"
                    r"(?:\[[^\]]*\])*\s*(?:=[^;(]*|\{[^;]*\})?;\s*(//.*)?$")
FORWARD = re.compile(r"^\s*(?:template\s*<.*>\s*)?(?:class|struct|union|enum(?:\s+class)?)\s+\w+\s*;")
NOT_NAMES = {"void", "int", "char", "bool", "float", "double", "long", "short", "unsigned", "signed", "auto"}
ACCESS = re.compile(r"^\s*(public|protected|private)\s*:")
CLASS_OPEN = re.compile(r"^\s*(?:template\s*<.*>\s*)?(class|struct|union)\s+\w+[^;]*\{\s*(//.*)?$")


def load_allow(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                names.append(line)
    return names


def allowed(name, allow):
    return any(fnmatch.fnmatchcase(name, pattern) for pattern in allow)


def indent(line):
    return len(line) - len(line.lstrip(" "))


def scope(lines, i):
    """('class', access), ('namespace', None) or ('other', None) for line i."""
    own = indent(lines[i])
    access = None
    for j in range(i - 1, -1, -1):
        text = lines[j]
        stripped = text.strip()
        if not stripped or stripped.startswith(("//", "#", "*", "/*")):
            continue
        if ACCESS.match(text) and indent(text) == own - 2:
            access = access or ACCESS.match(text).group(1)
            continue
        if indent(text) < own:
            m = CLASS_OPEN.match(text)
            if m:
                kind = m.group(1)
                return "class", access or ("private" if kind == "class" else "public")
            if stripped.startswith("namespace") or re.match(r'extern "C"\s*\{', stripped):
                return "namespace", None
            return "other", None
    return "namespace", None


def check_line(lines, i, allow):
    line = lines[i]
    code = line.split("//", 1)[0].rstrip()
    if not code.strip() or code.lstrip().startswith(("#", "*", "/*")):
        return None
    where, access = scope(lines, i)
    if where == "other":
        return None
    if FORWARD.match(code):
        return None  # a type declared elsewhere
    m = TYPE_DECL.match(code) or ALIAS.match(code)
    if m:
        name = m.group(2) if m.re is TYPE_DECL else m.group(1)
        if not PASCAL.match(name) and not allowed(name, allow):
            return f"type '{name}' is not PascalCase"
        return None
    m = CONSTANT.match(code)
    if m and "(" not in code.split("=", 1)[0]:
        name = m.group(1)
        if not UPPER.match(name) and not allowed(name, allow):
            return f"constant '{name}' is not UPPER_CASE"
        return None
    m = None if re.match(r"\s*(class|struct|union|enum)\b", code) else FUNCTION.match(code)
    if m and m.group(1) not in KEYWORDS and not code.lstrip().startswith(("return", "else")):
        name = m.group(2).split("::")[-1]
        owner = m.group(2).split("::")[-2] if "::" in m.group(2) else None
        if name.startswith("~") or name == owner or name.startswith("operator") or name in NOT_NAMES:
            return None
        if re.search(r"\boverride\b", code):
            return None  # the base class chose the name
        if not PASCAL.match(name) and not allowed(name, allow) and not allowed(m.group(2), allow):
            return f"function '{name}' is not PascalCase"
        return None
    static = re.match(r"\s*(?:inline\s+)?static\b", code)
    if where == "class" and access in ("private", "protected") and "(" not in code and not static:
        m = MEMBER.match(code)
        if m and m.group(1) not in KEYWORDS and not re.match(r"\s*(friend|enum|using|typedef)\b", code):
            name = m.group(1)
            if not name.endswith("_") and not UPPER.match(name):
                return f"member '{name}' of a class has no trailing underscore"
    return None


def added_lines(diff):
    """{file: [line numbers added]} from a -U0 diff."""
    files, current = {}, None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            path = line[4:]
            current = path[2:] if path.startswith("b/") else None
            if current:
                files.setdefault(current, [])
        elif line.startswith("@@") and current:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", line)
            start, count = int(m.group(1)), int(m.group(2) or "1")
            files[current].extend(range(start, start + count))
    return files


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: git diff -U0 <base> | check-names.py <allow list> [--all file...]")
    allow = load_allow(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--all":
        targets = {f: None for f in sys.argv[3:]}
    else:
        targets = added_lines(sys.stdin.read())
    bad = 0
    for path, numbers in sorted(targets.items()):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            continue
        for n in (numbers if numbers is not None else range(1, len(lines) + 1)):
            if n - 1 >= len(lines):
                continue
            problem = check_line(lines, n - 1, allow)
            if problem:
                print(f"{path}:{n}: {problem}: {lines[n - 1].strip()}")
                bad += 1
    if bad:
        print(f"{bad} name(s) break the naming rule (scripts/check-names.py); a name the "
              "system was given goes into .ci/naming-allow.txt")
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
