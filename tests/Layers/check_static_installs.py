#!/usr/bin/env python3
"""No static initialiser installs anything: every seam is installed by the
runner's wiring (src/Runner/Wiring.cpp), which each program's entry runs. A
program that got a seam from an object file's start-up instead gets it only
when that object happens to be linked, in an order nobody chose.

Under src/, at namespace scope, this fails on:
  - a variable whose initialiser calls an installer
    (const bool k = (MessagePump_Install(), true); or a lambda called in place);
  - an object whose class's constructor calls an installer;
  - a function marked to run before main (the constructor attribute).
An installer is a function whose name holds "Install", a Module_Set...
function, or a Module_Register... one; the process resets' own registry
(ProcessReset_Register, through TDL_PROCESS_RESET) is the one table that fills
itself this way, by design.

Usage: python3 check_static_installs.py [build dir]   (the build dir is not
used; exits non-zero on failure, naming file, line and the installer called)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
INSTALLER = re.compile(r"Install|^[A-Z]\w*_(Set|Register)[A-Z]?\w*$")
NOT_INSTALLERS = {"ProcessReset_Register"}
BEFORE_MAIN = re.compile(r"__attribute__\s*\(\(\s*constructor|\[\[\s*gnu::constructor")
KEYWORDS_BEFORE_BODY = re.compile(r"\)\s*(const|noexcept|override|final|volatile|&|&&|\s|->\s*[\w:<>,\s*&]+)*$")


def strip(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked out (newlines kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            # A directive, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch for ch in text[i:end] if ch == "\n"))
            i = end
            continue
        m = re.match(r'R"([^(\s]*)\(', text[i:i + 20]) if c == "R" and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")) else None
        if m:
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + len(m.group(0)))
            end = n if end < 0 else end + len(close)
            out.append('""' + "".join(ch for ch in text[i:end] if ch == "\n"))
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def installers_called(text):
    return [name for name in CALL.findall(text) if INSTALLER.search(name) and name not in NOT_INSTALLERS]


LAMBDA = re.compile(r"\]\s*(\([^()]*\)\s*)?(mutable\s*)?(->\s*[\w:<>*&\s]+)?\{")
DECLARATION = re.compile(r"^(\[\[[^\]]*\]\]\s*)?((static|const|constexpr|constinit|inline|thread_local|volatile)\s+)*"
                         r"[\w:<>,*&\s]*[\w>*&]\s*[*&]*\s*\b\w+\s*(\[[^\]]*\]\s*)*$")


def without_template_head(statement):
    """The statement without a leading template <...> (whose defaults are no initialiser)."""
    body = statement.lstrip()
    if not body.startswith("template"):
        return statement
    depth = 0
    for i, c in enumerate(body):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
            if depth == 0:
                return body[i + 1:]
    return statement


def run_at_start(initialiser):
    """The initialiser without the bodies of lambdas it only stores (one called
    in place, "[] { ... }()", runs at start and stays)."""
    out, i = [], 0
    for m in LAMBDA.finditer(initialiser):
        if m.start() < i:
            continue
        open_at = m.end() - 1
        end = matching_brace(initialiser, open_at)
        rest = initialiser[end + 1:].lstrip()
        out.append(initialiser[i:open_at + 1])
        if rest.startswith("("):
            out.append(initialiser[open_at + 1:end])
        i = end
    out.append(initialiser[i:])
    return "".join(out)


def top_level_assign(statement):
    """Where the first plain '=' outside parentheses, brackets and braces stands
    (not part of ==, <=, >=, != or a compound assignment), or -1."""
    depth = 0
    for i, c in enumerate(statement):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "=" and depth == 0:
            before = statement[i - 1] if i else ""
            after = statement[i + 1] if i + 1 < len(statement) else ""
            if before not in "=<>!+-*/%&|^" and after != "=":
                return i
    return -1


def initialiser_of(statement):
    """The initialiser of a namespace-scope variable definition ("T name = ..."),
    or None when the statement is no such definition."""
    statement = without_template_head(statement)
    i = top_level_assign(statement)
    if i < 0:
        return None
    declared = " ".join(statement[:i].split())
    return statement[i + 1:] if DECLARATION.match(declared) else None


def has_top_level_assign(statement):
    return top_level_assign(statement) >= 0


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def scan(text):
    """(offset, statement, kind) for each namespace-scope statement: kind is
    "statement" (ends in ';') or "class" (a class body, with its name)."""
    found = []
    i, n = 0, len(text)
    start = 0
    while i < n:
        c = text[i]
        if c == ";":
            found.append((start, text[start:i], "statement"))
            start = i + 1
        elif c == "{":
            head = text[start:i]
            if re.search(r"\bnamespace\b[\w:\s]*$", head) or re.search(r'\bextern\s*""\s*$', head):
                start = i + 1  # into the namespace: its statements are namespace scope too
            elif re.search(r"\b(class|struct|union)\s+(\[\[[^\]]*\]\]\s*)?(\w+)[^;{()]*$", head) and \
                    not has_top_level_assign(head):
                end = matching_brace(text, i)
                found.append((start, text[start:end + 1], "class"))
                i = end  # what follows the body (an object, or ';') stays in the statement
            elif not has_top_level_assign(head) and KEYWORDS_BEFORE_BODY.search(head) and "(" in head:
                end = matching_brace(text, i)
                i = end
                start = end + 1  # a function's body: not namespace scope
            else:
                i = matching_brace(text, i)  # an initialiser or an enum's list: part of the statement
        elif c == "}":
            start = i + 1  # a namespace's end
        i += 1
    return found


def check_file(path, relative, problems):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = strip(f.read())

    def where(offset, body):
        lead = len(body) - len(body.lstrip())
        return f"src/{relative}:{text.count(chr(10), 0, offset + lead) + 1}"

    for m in BEFORE_MAIN.finditer(text):
        problems.append(f"src/{relative}:{text.count(chr(10), 0, m.start()) + 1}: a function run before main; "
                        "install in src/Runner/Wiring.cpp instead")
    statements = scan(text)
    # Classes whose constructor calls an installer.
    installing_classes = {}
    for offset, body, kind in statements:
        if kind != "class":
            continue
        m = re.search(r"\b(class|struct|union)\s+(\[\[[^\]]*\]\]\s*)?(\w+)", body)
        name = m.group(3)
        for ctor in re.finditer(r"\b" + name + r"\s*\([^;{]*\)\s*(:[^{;]*)?\{", body):
            if body[max(0, ctor.start() - 1)] == "~":
                continue
            inside = body[ctor.end() - 1:matching_brace(body, ctor.end() - 1) + 1]
            called = installers_called(inside)
            if called:
                installing_classes[name] = called[0]
    for offset, body, kind in statements:
        if kind == "class":
            continue
        text_of = " ".join(body.split())
        initialiser = initialiser_of(body)
        called = installers_called(run_at_start(initialiser)) if initialiser is not None else []
        if called:
            problems.append(f"{where(offset, body)}: a static initialiser calls {called[0]}; "
                            "install in src/Runner/Wiring.cpp instead")
            continue
        for name, installer in installing_classes.items():
            if re.match(r"^(\[\[[^\]]*\]\]\s*)?(static\s+|inline\s+|const\s+)*" + name + r"\s+\w+\s*(\{.*\}|\(.*\))?$",
                        text_of) or re.search(r"\}\s*\w+\s*$", text_of) and text_of.startswith(("class " + name,
                                                                                            "struct " + name)):
                problems.append(f"{where(offset, body)}: a static object of {name}, whose constructor calls "
                                f"{installer}; install in src/Runner/Wiring.cpp instead")
    # A class body followed directly by its object: "struct X { X() { ... } } g_x;"
    for offset, body, kind in statements:
        if kind != "class":
            continue
        m = re.search(r"\b(class|struct|union)\s+(\[\[[^\]]*\]\]\s*)?(\w+)", body)
        if m.group(3) in installing_classes:
            rest = text[offset + len(body):]
            obj = re.match(r"\s*(\w+)\s*[;{(=]", rest)
            if obj:
                problems.append(f"{where(offset, body)}: a static object of {m.group(3)}, whose constructor calls "
                                f"{installing_classes[m.group(3)]}; install in src/Runner/Wiring.cpp instead")


def check_tree(src):
    problems = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                check_file(path, os.path.relpath(path, src).replace(os.sep, "/"), problems)
    return problems


def main():
    problems = check_tree(os.path.join(ROOT, "src"))
    for p in problems:
        print(p)
    if problems:
        print(f"FAIL: {len(problems)} static initialiser(s) install something")
        return 1
    print("ok: no static initialiser installs anything")
    return 0


if __name__ == "__main__":
    sys.exit(main())
