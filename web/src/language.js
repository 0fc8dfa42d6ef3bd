// Highlighting of the assembly language in the editor.
//
// A line is read as the assembler reads it: an optional label (a first word
// holding a ':'), then a mnemonic or directive, then operands, and a comment.
// The known names come from the core's own tables (see playground_names),
// so a misspelt mnemonic, directive or register shows as invalid. Names are
// compared in lower case, as the language ignores letter case for them.
import { StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { Tag, tagHighlighter } from "@lezer/highlight";

const token_tags = {
  mnemonic: Tag.define(),
  directive: Tag.define(),
  register: Tag.define(),
  label: Tag.define(),
  label_reference: Tag.define(),
  number: Tag.define(),
  comment: Tag.define(),
  invalid: Tag.define(),
};

/// CSS class of each kind of token: asm-mnemonic, asm-register, ...
export const highlight_classes = Object.fromEntries(
  Object.keys(token_tags).map((kind) => [kind, "asm-" + kind.replace("_", "-")]),
);

const highlighter = tagHighlighter(
  Object.entries(token_tags).map(([kind, tag]) => ({ tag, class: highlight_classes[kind] })),
);

// Where on its line a token stands.
const at_line_start = 0; // a label, a mnemonic or a comment may come
const after_label = 1; // a mnemonic or a comment may come
const in_operands = 2;

/// The editor extensions for the language whose names are `names`:
/// { mnemonics, registers, directives }, each a Set of lower-case names.
export function assembly_language(names) {
  const language = StreamLanguage.define({
    name: "assembly",
    startState: () => ({ place: at_line_start }),
    copyState: (state) => ({ place: state.place }),
    token(stream, state) {
      if (stream.sol())
        state.place = at_line_start;
      if (stream.eatSpace())
        return null;
      const next = stream.peek();
      // ';' starts a comment anywhere; '!' and '#' only where no
      // statement has begun (after one, they are part of an operand).
      if (next === ";" || (state.place !== in_operands && (next === "!" || next === "#"))) {
        stream.skipToEnd();
        return "comment";
      }
      if (state.place === at_line_start) {
        const word = stream.match(/^\S+/, false)[0];
        const colon = word.indexOf(":");
        if (colon >= 0) {
          stream.pos += colon + 1;
          state.place = after_label;
          return "label";
        }
      }
      if (state.place !== in_operands) {
        const word = stream.match(/^[^\s;]+/)[0].toLowerCase();
        state.place = in_operands;
        if (word.startsWith("."))
          return names.directives.has(word) ? "directive" : "invalid";
        return names.mnemonics.has(word) ? "mnemonic" : "invalid";
      }
      if (stream.match(/^\$[^\s,();]*/))
        return names.registers.has(stream.current().toLowerCase()) ? "register" : "invalid";
      if (stream.match(/^[-+]?\d+/))
        return "number";
      if (stream.match(/^[,()]/))
        return null;
      stream.match(/^[^\s,();]+/);
      return "label_reference";
    },
    tokenTable: token_tags,
    languageData: { commentTokens: { line: ";" } },
  });
  return [language, syntaxHighlighting(highlighter)];
}

/// The name sets from the text of playground_names: three lines of
/// blank-separated names.
export function parse_names(text) {
  const [mnemonics, registers, directives] = text
    .split("\n")
    .map((line) => new Set(line.split(" ").filter((name) => name !== "")));
  return { mnemonics, registers, directives };
}
