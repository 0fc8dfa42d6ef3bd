// The marks the editor draws: the lines an assembly's messages name
// (background and line number coloured by kind), and the carriage returns
// that stay inside a line.
import { StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, GutterMarker, ViewPlugin, WidgetType, gutterLineClass } from "@codemirror/view";

// Lines marked by the last assembly: [{ line, kind: "error" | "warning", text }].
export const set_marks = StateEffect.define();
export const marks_field = StateField.define({
  create: () => Decoration.none,
  update(marks, transaction) {
    marks = marks.map(transaction.changes);
    for (const effect of transaction.effects)
      if (effect.is(set_marks))
        marks = line_decorations(transaction.state.doc, effect.value);
    return marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

// The line number of a marked line is coloured too, so that a mark is seen
// beside the text and not by its background alone.
class number_mark extends GutterMarker {
  constructor(kind) {
    super();
    this.elementClass = `cm-${kind}-number`;
  }
  eq(other) {
    return other.elementClass === this.elementClass;
  }
}
const number_marks = { error: new number_mark("error"), warning: new number_mark("warning") };
export const marked_numbers = gutterLineClass.compute([marks_field], (state) => {
  const builder = new RangeSetBuilder();
  for (const cursor = state.field(marks_field).iter(); cursor.value !== null; cursor.next())
    builder.add(cursor.from, cursor.from, number_marks[cursor.value.mark_kind]);
  return builder.finish();
});

function line_decorations(doc, marks) {
  const by_line = new Map();
  for (const mark of marks) {
    const line = Math.min(Math.max(mark.line, 1), doc.lines);
    const seen = by_line.get(line);
    // An error outranks a warning on the same line; the texts add up.
    by_line.set(line, {
      kind: seen?.kind === "error" || mark.kind === "error" ? "error" : "warning",
      text: seen ? seen.text + "\n" + mark.text : mark.text,
    });
  }
  const builder = new RangeSetBuilder();
  for (const line of [...by_line.keys()].sort((a, b) => a - b)) {
    const { kind, text } = by_line.get(line);
    const decoration = Decoration.line({ class: `cm-${kind}-line`, attributes: { title: text, "data-mark": kind } });
    decoration.mark_kind = kind; // read back to colour the line's number
    builder.add(doc.line(line).from, doc.line(line).from, decoration);
  }
  return builder.finish();
}

// Only a line feed ends a line, as for `assemble`: a carriage return stays
// in its line. One just before the line feed (a file saved with CR LF line
// ends) is kept but not drawn; any other is drawn as a mark of its own, as
// the assembler reads it as white space inside the line.
class carriage_return_widget extends WidgetType {
  toDOM() {
    const mark = document.createElement("span");
    mark.className = "cm-carriage-return";
    mark.textContent = "\u240d";
    mark.title = "carriage return";
    return mark;
  }
  eq() {
    return true;
  }
}
const hidden_carriage_return = Decoration.replace({});
const shown_carriage_return = Decoration.replace({ widget: new carriage_return_widget() });

function carriage_return_decorations(view) {
  const builder = new RangeSetBuilder();
  for (const { from, to } of view.visibleRanges) {
    for (let position = from; position <= to;) {
      const line = view.state.doc.lineAt(position);
      const text = line.text;
      for (let index = text.indexOf("\r"); index >= 0; index = text.indexOf("\r", index + 1)) {
        const last = index === text.length - 1 && line.to < view.state.doc.length;
        builder.add(line.from + index, line.from + index + 1, last ? hidden_carriage_return : shown_carriage_return);
      }
      position = line.to + 1;
    }
  }
  return builder.finish();
}

export const carriage_returns = ViewPlugin.fromClass(class {
  constructor(view) {
    this.decorations = carriage_return_decorations(view);
  }
  update(update) {
    if (update.docChanged || update.viewportChanged)
      this.decorations = carriage_return_decorations(update.view);
  }
}, { decorations: (plugin) => plugin.decorations });

/// The source line a message names: "Line N: ..." or, for a reference left
/// waiting at the end, "N: ...". None for a message without a line.
export function line_of_message(text) {
  const match = /^(?:Line )?(-?\d+): /.exec(text);
  return match ? Number(match[1]) : null;
}

export function marks_of(result) {
  const marks = [];
  // A run that failed with no message of its own failed on its warnings
  // (warnings are errors): they mark their lines as errors.
  const warning_kind = result.status !== 0 && result.message === "" ? "error" : "warning";
  for (const text of result.warnings.split("\n")) {
    const line = line_of_message(text);
    if (line !== null)
      marks.push({ line, kind: warning_kind, text });
  }
  const line = line_of_message(result.message);
  if (result.status !== 0 && line !== null)
    marks.push({ line, kind: "error", text: result.message.trimEnd() });
  return marks;
}
