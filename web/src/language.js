// Highlighting of the assembly language in the editor.
//
// A line is read as the assembler reads it: an optional label (a first word
// holding a ':'), then a mnemonic or directive, then operands, and a comment.
// The known names come from the core's own tables (see playground_names),
// so a misspelt mnemonic, directive or register shows as invalid, and which
// bytes open a comment or start a number from the core's own reading (see
// playground_syntax). Names are compared in lower case, as the language
// ignores letter case for them.
//
// Once the language server has read the text, its semantic tokens are
// drawn over this reading (see tokens_effect): each token as the assembler
// read it, and a name it refused marked by its diagnostic (see
// name_fault_codes).
import { StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { Prec, RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView } from "@codemirror/view";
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
/// { mnemonics, registers, directives }, each a Set of lower-case names,
/// read by the rules of `syntax` (parse_syntax).
export function assembly_language(names, syntax) {
  const ends_operand = (c) => /\s/.test(c) || c === "," || c === "(" || c === ")" || syntax.comment_in_operand.has(c);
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
      // Before a statement, the bytes that open a comment line; within the
      // operands, those that end an operand in a comment, and, after a
      // space or a ')' but not at an operand's start, those that may
      // follow a statement.
      const before = stream.string.slice(0, stream.pos).trimEnd();
      const after_operand = stream.pos > 0 && (/\s/.test(stream.string[stream.pos - 1]) || stream.string[stream.pos - 1] === ")")
        && !before.endsWith(",") && !before.endsWith("(");
      if (state.place !== in_operands ? syntax.comment_at_start.has(next)
        : syntax.comment_in_operand.has(next) || (after_operand && syntax.comment_after_statement.has(next))) {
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
        const start = stream.pos;
        while (!stream.eol() && !/\s/.test(stream.peek()) && !syntax.comment_in_operand.has(stream.peek()))
          stream.next();
        const word = stream.string.slice(start, stream.pos).toLowerCase();
        state.place = in_operands;
        if (word.startsWith("."))
          return names.directives.has(word) ? "directive" : "invalid";
        return names.mnemonics.has(word) ? "mnemonic" : "invalid";
      }
      if (next === "," || next === "(" || next === ")") {
        stream.next();
        return null;
      }
      const start = stream.pos;
      while (!stream.eol() && !ends_operand(stream.peek()))
        stream.next();
      const word = stream.string.slice(start, stream.pos);
      if (word.startsWith("$"))
        return names.registers.has(word.toLowerCase()) ? "register" : "invalid";
      return syntax.number_start.has(word[0]) ? "number" : "label_reference";
    },
    tokenTable: token_tags,
    languageData: { commentTokens: { line: ";" } },
  });
  return [language, syntaxHighlighting(highlighter)];
}

/// The name sets from the text of playground_names: four lines of
/// blank-separated names (the last, the extended language's directives).
export function parse_names(text) {
  const [mnemonics, registers, directives, extended_directives] = text
    .split("\n")
    .map((line) => new Set(line.split(" ").filter((name) => name !== "")));
  return { mnemonics, registers, directives, extended_directives };
}

/// The byte sets from the text of playground_syntax: four lines of bytes.
export function parse_syntax(text) {
  const [comment_at_start, comment_after_statement, comment_in_operand, number_start] = text.split("\n").map((line) => new Set(line));
  return { comment_at_start, comment_after_statement, comment_in_operand, number_start };
}

/// The diagnostic codes of a name that is none of the language's: their
/// range is drawn as an invalid token.
export const name_fault_codes = new Set(["unknown-mnemonic", "register-name", "unknown-directive"]);

/// The kind of token of each of the server's token types (its legend).
const kind_of_type = { keyword: "mnemonic", macro: "directive", variable: "register", function: "label_reference", number: "number", comment: "comment" };

const marks = Object.fromEntries(Object.entries(highlight_classes).map(([kind, name]) => [kind, Decoration.mark({ class: name })]));

const set_tokens = StateEffect.define();

const tokens_field = StateField.define({
  create: () => Decoration.none,
  update(tokens, transaction) {
    tokens = tokens.map(transaction.changes);
    for (const effect of transaction.effects)
      if (effect.is(set_tokens))
        tokens = effect.value;
    return tokens;
  },
  // Drawn around the diagnostics' marks (a lower precedence nests
  // outside), so that a token stays one span with its class.
  provide: (field) => Prec.low(EditorView.decorations.from(field)),
});

/// The editor extension that draws the tokens.
export const semantic_highlighting = [tokens_field];

/// The effect that draws `data` (the server's relative encoding: five
/// numbers a token), as made for `doc` and `legend`, moved over `changes`
/// (what was typed since).
export function tokens_effect(data, legend, doc, changes) {
  const types = legend.tokenTypes.map((type) => kind_of_type[type] ?? null);
  const declaration = 1 << Math.max(legend.tokenModifiers.indexOf("declaration"), 0);
  const builder = new RangeSetBuilder();
  let line = 0;
  let character = 0;
  for (let at = 0; at + 5 <= data.length; at += 5) {
    const [delta_line, delta_start, length, type, modifiers] = data.slice(at, at + 5);
    line += delta_line;
    character = delta_line === 0 ? character + delta_start : delta_start;
    let kind = types[type];
    if (kind === null || kind === undefined || line >= doc.lines)
      continue;
    if (kind === "label_reference" && (modifiers & declaration) !== 0)
      kind = "label";
    const from = doc.line(line + 1).from + character;
    builder.add(from, Math.min(from + length, doc.line(line + 1).to), marks[kind]);
  }
  return set_tokens.of(builder.finish().map(changes));
}
