// Highlighting of the assembly language in the editor, from the language
// server's semantic tokens: each token is classified as the assembler read
// it, so the page holds no rules of its own for comments, numbers, labels
// or names. A name the assembler refused (an unknown mnemonic, register or
// directive) is marked by its diagnostic (see name_fault_codes).
import { Prec, RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView } from "@codemirror/view";

/// The CSS class of each kind of token: asm-mnemonic, asm-register, ...
export const highlight_classes = {
  mnemonic: "asm-mnemonic",
  directive: "asm-directive",
  register: "asm-register",
  label: "asm-label",
  label_reference: "asm-label-reference",
  number: "asm-number",
  comment: "asm-comment",
  invalid: "asm-invalid",
};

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
