#!/usr/bin/env python3
"""Makes the shell completions and the editor files from the language facts
that language_facts prints (see editors/language_facts.cpp), so that none of
them lists a name or an option that the programs do not know.

usage: generate.py FACTS.json SOURCE_EDITORS_DIR OUTPUT_DIR

Writes under OUTPUT_DIR:
  bash/NAME, zsh/_NAME, fish/NAME.fish   for each program
  vim/{ftdetect,syntax,compiler,ftplugin}/assemble.vim, nvim/ftplugin/assemble.lua
  emacs/assemble-mode.el, emacs/50assemble-mode.el
The Vim and Emacs files are the templates of SOURCE_EDITORS_DIR with their
@NAME@ fields filled from the facts."""
import json
import os
import re
import sys

facts_path, source_dir, output_dir = sys.argv[1:4]
facts = json.load(open(facts_path))
formats = [f["name"] for f in facts["image_formats"]]
image_extensions = [f["extension"] for f in facts["image_formats"]]
source_extension = facts["source_extension"]
HEADER = "made from the programs' own tables by editors/generate.py; License: Expat (see the package's copyright file)"


def write(relative, text, mode=0o644):
    path = os.path.join(output_dir, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


def values_of(option):
    """The words an option's value may be, or None for a file or a number."""
    if option["value"] == "format":
        return formats
    if option["value"] == "choice":
        return option["choices"]
    return None


def value_syntax(option, choices, file, number):
    """How a shell's completion writes what `option` takes: `choices(words)`
    for a format or a choice, `file` or `number` for those, else nothing."""
    words = values_of(option)
    if words:
        return choices(words)
    return {"file": file, "number": number}.get(option["value"], "")


def shell_words(words):
    return " ".join(words)


# --- bash -----------------------------------------------------------------

def bash_completion(program, described):
    function = "_" + re.sub(r"[^A-Za-z0-9]", "_", program)
    separate, joined = [], []
    for option in described["options"]:
        (joined if option["joined"] else separate).append(option)
    offered = [o["name"] + ("=" if o["joined"] else "") for o in described["options"]]
    lines = [f"# bash completion for {program}: {HEADER}.", f"{function}()", "{",
             "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} option= value=",
             "    # '=' may be a word of its own (it is in COMP_WORDBREAKS by default) or stay in the word.",
             "    if [[ $cur == = ]]; then option=$prev value=",
             "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then option=${COMP_WORDS[COMP_CWORD-2]} value=$cur",
             "    elif [[ $cur == --*=* ]]; then option=${cur%%=*} value=${cur#*=}",
             "    fi",
             "    if [[ -n $option ]]; then",
             "        case $option in"]
    for option in joined:
        words = values_of(option)
        if words:
            lines.append(f"            {option['name']}) COMPREPLY=($(compgen -W '{shell_words(words)}' -- \"$value\")) ;;")
        else:
            lines.append(f"            {option['name']}) COMPREPLY=() ;;")
    lines += ["            *) COMPREPLY=() ;;", "        esac", "        return", "    fi", "    case $prev in"]
    for option in separate:
        if option["value"] == "none":
            continue
        words = values_of(option)
        if words:
            lines.append(f"        {option['name']}) COMPREPLY=($(compgen -W '{shell_words(words)}' -- \"$cur\")); return ;;")
        elif option["value"] == "file":
            lines.append(f"        {option['name']}) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\")); return ;;")
        else:
            lines.append(f"        {option['name']}) COMPREPLY=(); return ;;")
    lines += ["    esac", "    if [[ $cur == -* ]]; then",
              f"        COMPREPLY=($(compgen -W '{shell_words(offered)}' -- \"$cur\"))",
              "        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null",
              "        return", "    fi"]
    operand = described["operand"]
    if operand == "source":
        lines += ["    compopt -o filenames 2>/dev/null",
                  f"    COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X '!*{source_extension}*' -- \"$cur\"))"]
    elif operand == "image":
        patterns = " ".join(f"$(compgen -f -X '!*{e}' -- \"$cur\")" for e in image_extensions)
        lines += ["    compopt -o filenames 2>/dev/null", f"    COMPREPLY=($(compgen -d -- \"$cur\") {patterns})"]
    else:
        lines.append("    COMPREPLY=()")
    lines += ["}", f"complete -F {function} {program}", ""]
    return "\n".join(lines)


# --- zsh ------------------------------------------------------------------

def zsh_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def zsh_description(text):
    return text.replace("\\", "\\\\").replace("[", "\\[").replace("]", "\\]")


def zsh_completion(program, described):
    arguments = []
    for option in described["options"]:
        name = option["name"] + ("=" if option["joined"] else "")
        argument = f"{name}[{zsh_description(option['summary'])}]"
        argument += value_syntax(option, lambda words: f":{option['value']}:({' '.join(words)})", ":file:_files", ":number: ")
        arguments.append(argument)
    operand = described["operand"]
    if operand == "source":
        arguments.append(f":source file:_files -g '*{source_extension}*(-.)'")
    elif operand == "image":
        arguments.append(":image file:_files -g '*.(" + "|".join(e.lstrip(".") for e in image_extensions) + ")(-.)'")
    body = " \\\n  ".join(zsh_quote(s) for s in arguments)
    return f"#compdef {program}\n# zsh completion for {program}: {HEADER}.\n_arguments -S \\\n  {body}\n"


# --- fish -----------------------------------------------------------------

def fish_quote(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def fish_completion(program, described):
    lines = [f"# fish completion for {program}: {HEADER}.", f"complete -c {program} -f"]
    for option in described["options"]:
        name = option["name"]
        if name.startswith("--"):
            flag = f"-l {name[2:]}"
        elif len(name) == 2:
            flag = f"-s {name[1:]}"
        else:
            flag = f"-o {name[1:]}"
        flag += value_syntax(option, lambda words: f" -x -a {fish_quote(' '.join(words))}", " -r -F", " -x")
        lines.append(f"complete -c {program} {flag} -d {fish_quote(option['summary'])}")
    patterns = {"source": [f"*{source_extension}*"], "image": [f"*{e}" for e in image_extensions]}.get(described["operand"])
    if patterns:
        function = "__" + re.sub(r"[^A-Za-z0-9]", "_", program) + "_operands"
        lines += [f"# Folders, and the files whose names fit: {' '.join(patterns)}.",
                  f"function {function}",
                  "    for f in (commandline -ct)*",
                  "        if test -d $f",
                  "            echo $f/",
                  "        else",
                  f"            for pattern in {' '.join(fish_quote(p) for p in patterns)}",
                  "                string match -q -- $pattern $f; and echo $f; and break",
                  "            end",
                  "        end",
                  "    end",
                  "end",
                  f"complete -c {program} -k -a '({function})'"]
    return "\n".join(lines) + "\n"


# --- Vim and Emacs --------------------------------------------------------

def vim_alternatives(names, prefix):
    """A Vim pattern matching any of `names` (each starting with `prefix`)."""
    return "\\%(" + "\\|".join(re.escape(n[len(prefix):]) for n in names) + "\\)"


def vim_collection(chars):
    return "[" + "".join("\\" + c if c in "]^-\\" else c for c in chars) + "]"


def elisp_strings(names):
    return " ".join(json.dumps(n) for n in names)


registers = facts["registers"]
# The extended language's directives (--extended) are highlighted and
# accepted by the file type tests like the others.
directives = [d["name"] for d in facts["directives"]] + facts["extended_directives"]
comment_starts = "".join(facts["comment_starts"])
signs = "".join(c for c in facts["numbers"]["starts"] if c not in facts["numbers"]["digits"])
register_prefix = os.path.commonprefix(registers)
directive_prefix = os.path.commonprefix(directives)
assert register_prefix and directive_prefix, "registers and directives each start with one byte"
fields = {
    "HEADER": HEADER,
    "INSTRUCTIONS": " ".join(facts["instructions"]),
    "PSEUDO_INSTRUCTIONS": " ".join(facts["pseudo_instructions"]),
    "MNEMONICS_PATTERN": vim_alternatives([m["name"] for m in facts["mnemonics"]], ""),
    "REGISTER_PREFIX": re.escape(register_prefix),
    "REGISTERS_PATTERN": vim_alternatives(registers, register_prefix),
    "DIRECTIVE_PREFIX": re.escape(directive_prefix),
    "DIRECTIVES_PATTERN": vim_alternatives(directives, directive_prefix),
    "COMMENT_COLLECTION": vim_collection(comment_starts),
    "SIGN_COLLECTION": vim_collection(signs),
    "LABEL_END": facts["label_end"],
    "COMMENT_STRING": ";" if ";" in comment_starts else comment_starts[0],
    "SOURCE_EXTENSION": source_extension,
    "EL_INSTRUCTIONS": elisp_strings(facts["instructions"]),
    "EL_PSEUDO_INSTRUCTIONS": elisp_strings(facts["pseudo_instructions"]),
    "EL_REGISTERS": elisp_strings(registers),
    "EL_DIRECTIVES": elisp_strings(directives),
    "EL_COMMENT_STARTS": json.dumps(comment_starts),
    "EL_SIGNS": json.dumps(signs),
    "EL_LABEL_END": json.dumps(facts["label_end"]),
    "EL_SOURCE_EXTENSION": json.dumps(source_extension),
    "CASE_INSENSITIVE_VIM": "ignore" if facts["case_insensitive"] else "match",
    "CASE_INSENSITIVE_EL": "t" if facts["case_insensitive"] else "nil",
}


def fill(template_path):
    text = open(os.path.join(source_dir, template_path)).read()

    def field(match):
        if match.group(1) not in fields:
            raise SystemExit(f"{template_path}: no field @{match.group(1)}@")
        return fields[match.group(1)]
    return re.sub(r"@([A-Z_]+)@", field, text)


for program, described in facts["programs"].items():
    write(f"bash/{program}", bash_completion(program, described))
    write(f"zsh/_{program}", zsh_completion(program, described))
    write(f"fish/{program}.fish", fish_completion(program, described))
for kind in ("ftdetect", "syntax", "compiler", "ftplugin"):
    write(f"vim/{kind}/assemble.vim", fill(f"vim/{kind}/assemble.vim.in"))
write("nvim/ftplugin/assemble.lua", fill("nvim/ftplugin/assemble.lua.in"))
write("emacs/assemble-mode.el", fill("emacs/assemble-mode.el.in"))
write("emacs/50assemble-mode.el", fill("emacs/50assemble-mode.el.in"))
