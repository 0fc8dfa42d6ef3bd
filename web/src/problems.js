// What the language server says of the text, as the page shows it: every
// diagnostic marked on its line (with its notes and fixes in the tooltip),
// the Problems list under the editor, and the message line, which shows
// the first problem exactly as the list does. Warnings are shown while
// Warnings is on, as errors while Warnings are errors is. It keeps the
// server's latest word on the text, to show it again under other settings.
import { setDiagnostics } from "@codemirror/lint";
import { name_fault_codes } from "./language.js";
import { set_marks } from "./marks.js";
import { apply_workspace_edit } from "./server.js";

/// The server's diagnostics as the options have them, each with its notes
/// and its fixes, in the server's order.
function problems_of(served, options) {
  const list = [];
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  for (const item of served.params.diagnostics) {
    let kind = (item.severity ?? 1) === 1 ? "error" : item.severity === 2 ? "warning" : null;
    if (kind === null || (kind === "warning" && !options.warnings))
      continue;
    if (kind === "warning" && options.warnings_are_errors)
      kind = "error";
    const notes = (item.relatedInformation ?? []).map((info) => ({
      line: info.location.range.start.line + 1,
      column: info.location.range.start.character + 1,
      message: info.message,
    }));
    const fixes = served.actions.filter((action) =>
      (action.diagnostics ?? []).some((diagnostic) => same(diagnostic.range, item.range) && diagnostic.message === item.message));
    // The server's message holds the code and the notes too, for clients
    // that show nothing else; the page shows them apart.
    const headline = item.data?.headline ?? item.message;
    const problem = {
      kind,
      code: item.code ?? null,
      line: item.range.start.line + 1,
      column: item.range.start.character + 1,
      end_column: item.range.end.line === item.range.start.line ? item.range.end.character + 1 : null,
      message: headline,
      notes,
      text: [headline, ...notes.map((note) => "note: " + note.message)].join("\n"),
      from: served.offset(item.range.start),
      to: served.offset(item.range.end),
      fixes: fixes.map((action) => ({ title: action.title, apply: () => apply_workspace_edit(served, action.edit) })),
    };
    list.push(problem);
  }
  return list;
}

/// The entry of `problem`, as the list and the message line show it: its
/// kind, place, headline and code on the first line, then a line a note
/// (cut to the width, the whole of it in the title).
function entry_text(problem) {
  const parts = [
    Object.assign(document.createElement("span"), { className: "kind", textContent: problem.kind }),
    ` ${problem.line}:${problem.column} ${problem.message}` + (problem.code ? ` [${problem.code}]` : ""),
  ];
  for (const note of problem.notes)
    parts.push(Object.assign(document.createElement("span"), { className: "note", textContent: "\nnote: " + note.message, title: note.message }));
  return parts;
}

export class problem_view {
  /// `elements`: { list, count, message }; `view()`: the editor's view;
  /// `options()`: the settings' { warnings, warnings_are_errors } now;
  /// `go(from, to)` puts the cursor on a problem's place; `on_shown()` is
  /// called each time the problems are shown.
  constructor(elements, { view, options, go, on_shown }) {
    this.elements = elements;
    this.view = view;
    this.options = options;
    this.go = go;
    this.on_shown = on_shown;
    this.problems = [];
    this.served = null; // the latest served_document, shown or not
    elements.message.addEventListener("click", () => {
      const first = this.problems[0];
      if (first)
        this.go(first.from, first.to);
    });
  }

  /// Takes what the server said (a served_document) and shows it.
  take(served) {
    this.served = served;
    this.refresh();
  }

  /// True when the latest word of the server is on `doc`.
  is_of(doc) {
    return this.served !== null && this.served.doc === doc;
  }

  /// Shows the server's latest word under the options now, if it is of
  /// the editor's view.
  refresh() {
    if (this.served === null || this.served.view !== this.view())
      return;
    this.show(this.served, this.options());
    this.on_shown();
  }

  /// Shows what `served` says, under `options`.
  show(served, options) {
    const view = served.view;
    const problems = problems_of(served, options);
    this.problems = problems;
    view.dispatch(setDiagnostics(view.state, problems.map((problem) => ({
      from: problem.from,
      to: problem.to,
      severity: problem.kind,
      message: problem.text,
      source: problem.code ?? undefined,
      markClass: name_fault_codes.has(problem.code) ? "asm-invalid" : undefined,
      actions: problem.fixes.map((fix) => ({ name: fix.title, apply: fix.apply })),
    }))));
    view.dispatch({
      effects: set_marks.of(problems.map((problem) => ({ line: problem.line, kind: problem.kind, text: `Line ${problem.line}: ${problem.text}` }))),
    });
    const errors = problems.filter((problem) => problem.kind === "error").length;
    const warnings = problems.length - errors;
    this.elements.count.textContent = problems.length === 0 ? ""
      : `(${errors} error${errors === 1 ? "" : "s"}, ${warnings} warning${warnings === 1 ? "" : "s"})`;
    this.elements.list.replaceChildren(...problems.map((problem) => this.list_item(problem)));
    const message = this.elements.message;
    message.replaceChildren(...(problems.length === 0 ? [] : [Object.assign(document.createElement("span"), {
      className: problems[0].kind,
      textContent: "",
    })]));
    if (problems.length > 0)
      message.firstChild.append(...entry_text(problems[0]));
    message.className = "message" + (problems.length > 0 ? " clickable" : "");
  }

  list_item(problem) {
    const item = document.createElement("li");
    item.className = problem.kind;
    const go = document.createElement("button");
    go.type = "button";
    go.className = "go";
    go.append(...entry_text(problem));
    go.addEventListener("click", () => {
      const { from, to } = this.problems.includes(problem) ? problem : { from: 0, to: 0 };
      this.go(from, to);
    });
    item.append(go);
    for (const fix of problem.fixes) {
      const button = Object.assign(document.createElement("button"), { type: "button", className: "fix", textContent: fix.title });
      button.addEventListener("click", fix.apply);
      item.append(button);
    }
    return item;
  }
}
