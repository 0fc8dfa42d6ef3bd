// The editor: CodeMirror with the assembly language's highlighting, the
// server's extensions, the marks, and the text's bytes kept as they are
// (only a line feed ends a line). It reports changes, with whether one
// replaced most of the text, cursor moves and dropped files.
import { Compartment, EditorState } from "@codemirror/state";
import { EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentLess, insertTab, isolateHistory } from "@codemirror/commands";
import { assembly_language, semantic_highlighting } from "./language.js";
import { carriage_returns, marked_numbers, marks_field } from "./marks.js";

/// True when the changes of `update` took away most of the text before it
/// (a paste over it, say): what was shown of that text is of another one.
function replaces_most(update) {
  const before = update.startState.doc.length;
  let removed = 0;
  update.changes.iterChangedRanges((from, to) => { removed += to - from; });
  return before > 0 && removed * 2 > before;
}

export class editor {
  /// `options`: { parent, text, names, syntax, extensions (the server's),
  /// on_change({ replaced }), on_cursor(line), on_drop(file) }.
  constructor(options) {
    this.names = options.names;
    this.syntax = options.syntax;
    this.language = new Compartment();
    this.view = new EditorView({
      parent: options.parent,
      state: EditorState.create({
        doc: options.text,
        extensions: [
          // The text's bytes as they are: only a line feed breaks a line.
          EditorState.lineSeparator.of("\n"),
          carriage_returns,
          lineNumbers(),
          highlightActiveLineGutter(),
          highlightActiveLine(),
          drawSelection(),
          history(),
          // Tab types a tab, as columns of assembly are aligned with tabs
          // (Escape, then Tab, leaves the editor: see the hint above it).
          keymap.of([{ key: "Tab", run: insertTab, shift: indentLess }, ...defaultKeymap, ...historyKeymap]),
          this.language.of(assembly_language(options.names, options.syntax)),
          semantic_highlighting,
          options.extensions,
          marks_field,
          marked_numbers,
          EditorView.updateListener.of((update) => {
            if (update.docChanged)
              options.on_change({ replaced: replaces_most(update) });
            else if (update.selectionSet)
              options.on_cursor(this.cursor_line);
          }),
          EditorView.domEventHandlers({
            // A dropped file replaces the text, as Open does.
            drop(event) {
              const file = event.dataTransfer?.files?.[0];
              if (!file)
                return false;
              event.preventDefault();
              options.on_drop(file);
              return true;
            },
          }),
          EditorView.contentAttributes.of({ "aria-label": "Assembly source", "aria-describedby": "editor-hint", spellcheck: "false" }),
        ],
      }),
    });
  }

  /// Highlights the extended language's directives too, or not.
  set_extended(extended) {
    if (this.syntax.extended === extended)
      return;
    this.syntax = { ...this.syntax, extended };
    this.view.dispatch({ effects: this.language.reconfigure(assembly_language(this.names, this.syntax)) });
  }

  get text() {
    return this.view.state.doc.toString();
  }

  /// The line (from 1) of the cursor.
  get cursor_line() {
    return this.view.state.doc.lineAt(this.view.state.selection.main.head).number;
  }

  /// Puts `text` in as one change, which Ctrl-Z undoes alone (not merged
  /// with the typing just before it).
  replace(text) {
    this.view.dispatch({ changes: { from: 0, to: this.view.state.doc.length, insert: text }, annotations: isolateHistory.of("full") });
  }

  /// Selects [from, to] (offsets), shows it and focuses the editor.
  select(from, to = from) {
    const end = this.view.state.doc.length;
    this.view.dispatch({ selection: { anchor: Math.min(from, end), head: Math.min(to, end) }, scrollIntoView: true });
    this.view.focus();
  }

  /// Puts the cursor at the start of line `line` (from 1), within the text.
  go_to_line(line) {
    const doc = this.view.state.doc;
    this.select(doc.line(Math.min(Math.max(line, 1), doc.lines)).from);
  }
}
