// Highlighting of the assembly language in the editor.
//
// A line is read as the assembler reads it: an optional label (a first word
// holding a ':'), then a mnemonic or directive, then operands, and a comment.
// The known names come from the core's own tables (see assembler_facts), so
// a misspelt mnemonic, directive or register shows as invalid, and which
// bytes open a comment or start a number from the core's own reading (its
// syntax facts). Names are compared in lower case, as the language
// ignores letter case for them.
//
// Once the language server has read the text, its semantic tokens are
// drawn over this reading (see served_tokens, which keeps which text they
// are of): each token as the assembler read it, and a name it refused
// marked by its diagnostic (see name_fault_codes).
import { LSPPlugin } from "@codemirror/lsp-client";
import { StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { Prec, RangeSetBuilder, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin } from "@codemirror/view";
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
/// { mnemonics, registers, directives, extended_directives }, each a Set
/// of lower-case names, read by the rules of `syntax` (parse_syntax), with
/// the extended language's directives when `syntax.extended`.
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
          return names.directives.has(word) || (syntax.extended && names.extended_directives.has(word)) ? "directive" : "invalid";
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

/// The name sets from the core's facts' names: { mnemonics, registers,
/// directives, extended_directives (the extended language's) }, each a
/// list.
export function parse_names(names) {
  return {
    mnemonics: new Set(names.mnemonics),
    registers: new Set(names.registers),
    directives: new Set(names.directives),
    extended_directives: new Set(names.extended_directives),
  };
}

/// The byte sets from the core's facts' syntax: four texts of bytes.
export function parse_syntax(syntax) {
  const bytes = (text) => new Set(text);
  return {
    comment_at_start: bytes(syntax.comment_at_start),
    comment_after_statement: bytes(syntax.comment_after_statement),
    comment_in_operand: bytes(syntax.comment_in_operand),
    number_start: bytes(syntax.number_start),
  };
}

/// The diagnostic codes of a name that is none of the language's: their
/// range is drawn as an invalid token.
export const name_fault_codes = new Set(["unknown-mnemonic", "register-name", "unknown-directive"]);

/// The kind of token of each of the server's token types (its legend).
const kind_of_type = { keyword: "mnemonic", macro: "directive", variable: "register", function: "label_reference", number: "number", comment: "comment" };

const marks = Object.fromEntries(Object.entries(highlight_classes).map(([kind, name]) => [kind, Decoration.mark({ class: name })]));

const set_tokens = StateEffect.define();
const token_kinds = Object.keys(highlight_classes);
const kind_marks = token_kinds.map((kind) => marks[kind]);

// The server's tokens of the text it read ({ lines, characters, lengths,
// kinds, count, doc: that text, mapping: the changes made since }). Only
// the tokens in the editor's viewport are placed and drawn (see
// tokens_view), so that a text of many thousand lines costs what its
// screen does.
const tokens_field = StateField.define({
  create: () => null,
  update(tokens, transaction) {
    for (const effect of transaction.effects)
      if (effect.is(set_tokens))
        return effect.value;
    if (tokens !== null && transaction.docChanged)
      return { ...tokens, mapping: tokens.mapping.composeDesc(transaction.changes.desc) };
    return tokens;
  },
});

/// The marks of the tokens in `view`'s viewport, moved over the changes
/// since the server read the text.
function visible_tokens(view) {
  const tokens = view.state.field(tokens_field);
  if (tokens === null || tokens.count === 0)
    return Decoration.none;
  const { lines, characters, lengths, kinds, count, doc, mapping } = tokens;
  const { from, to } = view.viewport;
  const back = mapping.invertedDesc;
  const first_line = doc.lineAt(Math.min(back.mapPos(from, -1), doc.length)).number - 1;
  const last_line = doc.lineAt(Math.min(back.mapPos(to, 1), doc.length)).number - 1;
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (lines[middle] < first_line)
      low = middle + 1;
    else
      high = middle;
  }
  const builder = new RangeSetBuilder();
  let line = null;
  for (let i = low; i < count && lines[i] <= last_line; i++) {
    if (line === null || line.number !== lines[i] + 1)
      line = doc.line(lines[i] + 1);
    const start = mapping.mapPos(line.from + characters[i], 1);
    const end = mapping.mapPos(line.from + Math.min(characters[i] + lengths[i], line.length), -1);
    if (end > start)
      builder.add(start, end, kind_marks[kinds[i]]);
  }
  return builder.finish();
}

const tokens_view = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = visible_tokens(view);
  }
  update(update) {
    if (update.docChanged || update.viewportChanged || update.startState.field(tokens_field) !== update.state.field(tokens_field))
      this.decorations = visible_tokens(update.view);
  }
}, { decorations: (plugin) => plugin.decorations });

/// The editor extension that draws the tokens: around the diagnostics'
/// marks (a lower precedence nests outside), so that a token stays one
/// span with its class.
export const semantic_highlighting = [tokens_field, Prec.low(tokens_view)];

/// The effect that draws `data` (the server's relative encoding: five
/// numbers a token), as made for `doc` and `legend`, moved over `changes`
/// (what was typed since).
function tokens_effect(data, legend, doc, changes) {
  const types = legend.tokenTypes.map((type) => {
    const kind = kind_of_type[type];
    return kind === undefined ? -1 : token_kinds.indexOf(kind);
  });
  const label = token_kinds.indexOf("label");
  const label_reference = token_kinds.indexOf("label_reference");
  const declaration = 1 << Math.max(legend.tokenModifiers.indexOf("declaration"), 0);
  const capacity = Math.floor(data.length / 5);
  const lines = new Int32Array(capacity);
  const characters = new Int32Array(capacity);
  const lengths = new Int32Array(capacity);
  const kinds = new Uint8Array(capacity);
  let count = 0;
  let line = 0;
  let character = 0;
  for (let at = 0; at + 5 <= data.length; at += 5) {
    line += data[at];
    character = data[at] === 0 ? character + data[at + 1] : data[at + 1];
    let kind = types[data[at + 3]] ?? -1;
    if (kind < 0 || line >= doc.lines)
      continue;
    if (kind === label_reference && (data[at + 4] & declaration) !== 0)
      kind = label;
    lines[count] = line;
    characters[count] = character;
    lengths[count] = data[at + 2];
    kinds[count] = kind;
    count++;
  }
  return set_tokens.of({ lines, characters, lengths, kinds, count, doc, mapping: changes.desc });
}

/// The server's tokens of each assembly, handed to the editor.
export class served_tokens {
  /// `view`: the editor's; `server`: as start_language_server gives it;
  /// `after()`: a promise of what is to be drawn first.
  constructor(view, server, after) {
    this.view = view;
    this.server = server;
    this.after = after;
    this.doc = null; // the text whose tokens are drawn
  }

  /// Draws the tokens of a run ({ version, data }) once `after()` has
  /// resolved, in a task of their own, if they are still of the text.
  take({ version, data }) {
    this.after().then(() => setTimeout(() => {
      const file = this.server.file;
      const plugin = LSPPlugin.get(this.view);
      const legend = this.server.client.serverCapabilities?.semanticTokensProvider?.legend;
      if (!file || version !== file.version)
        return; // of a text since changed again
      if (plugin && legend)
        this.view.dispatch({ effects: tokens_effect(data, legend, file.doc, plugin.unsyncedChanges) });
      this.doc = file.doc;
    }, 0));
  }
}
