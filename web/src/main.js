// The playground page: an editor whose text is assembled, shortly after
// each change, by the core compiled to WebAssembly; the message, the
// marked lines and the output panes show what `assemble` would give.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import {
  EditorView, Decoration, GutterMarker, gutterLineClass, keymap, lineNumbers, highlightActiveLine,
  highlightActiveLineGutter, drawSelection,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentLess, insertTab } from "@codemirror/commands";
import examples from "playground-examples";
import { load_core } from "./core.js";
import { assembly_language, parse_names } from "./language.js";

const assemble_delay_ms = 200;

// Lines marked by the last assembly: [{ line, kind: "error" | "warning", text }].
const set_marks = StateEffect.define();
const marks_field = StateField.define({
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
const marked_numbers = gutterLineClass.compute([marks_field], (state) => {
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

/// The source line a message names: "Line N: ..." or, for a reference left
/// waiting at the end, "N: ...". None for a message without a line.
function line_of_message(text) {
  const match = /^(?:Line )?(-?\d+): /.exec(text);
  return match ? Number(match[1]) : null;
}

function marks_of(result) {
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

/// How the image pane shows the image: text formats as they are, the
/// binary format as its bytes in hex, sixteen a line.
function shown_image(format, bytes) {
  if (format !== "bin")
    return new TextDecoder().decode(bytes);
  const lines = [];
  for (let offset = 0; offset < bytes.length; offset += 16) {
    const row = Array.from(bytes.subarray(offset, offset + 16), (byte) => byte.toString(16).toUpperCase().padStart(2, "0"));
    lines.push(offset.toString(16).toUpperCase().padStart(6, "0") + ": " + row.join(" "));
  }
  return lines.join("\n");
}

// Pane text is put in blocks of this many lines, each laid out only when
// it scrolls into view (content-visibility), so that the listing of a
// program that fills memory does not stall the page; the pane's text is
// still exactly the output.
const pane_block_lines = 500;
const pane_line_height_px = 18; // as .pane's line-height in style.css

function show_text(pane, text) {
  const blocks = [];
  let start = 0;
  while (start < text.length) {
    let end = start;
    for (let line = 0; line < pane_block_lines && end < text.length; line++) {
      const line_feed = text.indexOf("\n", end);
      end = line_feed < 0 ? text.length : line_feed + 1;
    }
    const block = document.createElement("div");
    block.className = "pane-block";
    block.textContent = text.slice(start, end);
    block.style.containIntrinsicSize = `auto ${pane_block_lines * pane_line_height_px}px`;
    blocks.push(block);
    start = end;
  }
  pane.replaceChildren(...blocks);
}

async function start() {
  const element = (id) => document.getElementById(id);
  const status_line = element("status");
  status_line.textContent = "Loading the assembler…";
  const core = await load_core();

  const controls = {
    format: element("format"),
    warnings: element("warnings"),
    warnings_are_errors: element("warnings-are-errors"),
    file_name: element("file-name"),
    download: element("download"),
    examples: element("examples"),
  };
  const panes = {
    listing: element("listing"),
    symbols: element("symbols"),
    image: element("image"),
    disassembly: element("disassembly"),
  };
  const message = element("message");
  // The file name extension of each image format, as the command line
  // names its output.
  const extensions = Object.fromEntries([...controls.format.options].map((option) => [option.value, core.extension(option.value)]));

  let timer = null;
  let last = null; // the last result and the source and options it was made from
  let assemblies = 0;

  function options() {
    return {
      format: controls.format.value,
      warnings: controls.warnings.checked,
      warnings_are_errors: controls.warnings_are_errors.checked,
    };
  }

  function assemble_now() {
    clearTimeout(timer);
    timer = null;
    const source = view.state.doc.toString();
    const chosen = options();
    const result = core.assemble(source, chosen);
    last = { source, options: chosen, result };
    assemblies++;

    // Standard error as the command line writes it: the warnings, then the
    // message of the error that stopped the run.
    const failed_on_warnings = result.status !== 0 && result.message === "";
    message.replaceChildren(
      ...[[result.warnings, failed_on_warnings ? "error" : "warning"], [result.message, "error"]]
        .filter(([text]) => text !== "")
        .map(([text, kind]) => Object.assign(document.createElement("span"), { textContent: text, className: kind })),
    );
    message.className = "message" + (result.status !== 0 || result.warnings ? " clickable" : "");
    const failed = result.status !== 0;
    show_text(panes.listing, failed ? "" : result.listing);
    show_text(panes.symbols, failed ? "" : result.symbol_map);
    show_text(panes.image, failed ? "" : shown_image(chosen.format, result.image));
    panes.image.classList.toggle("wrap", chosen.format === "hex");
    show_text(panes.disassembly, result.disassembly);
    for (const pane of Object.values(panes))
      pane.dataset.empty = failed ? "No output: the source has an error." : "The program is empty.";
    controls.download.disabled = failed;

    status_line.textContent = (failed ? "Error" : `${result.word_count} words`)
      + ` · assembled in ${result.assemble_ms.toFixed(1)} ms`;
    status_line.dataset.assembleMs = result.assemble_ms.toFixed(3);
    view.dispatch({ effects: set_marks.of(marks_of(result)) });
  }

  function assemble_soon() {
    clearTimeout(timer);
    timer = setTimeout(assemble_now, assemble_delay_ms);
  }

  const names = parse_names(core.names);
  const view = new EditorView({
    parent: element("editor"),
    state: EditorState.create({
      doc: examples[0]?.text ?? "",
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        history(),
        // Tab types a tab, as columns of assembly are aligned with tabs
        // (Escape, then Tab, leaves the editor).
        keymap.of([{ key: "Tab", run: insertTab, shift: indentLess }, ...defaultKeymap, ...historyKeymap]),
        assembly_language(names),
        marks_field,
        marked_numbers,
        EditorView.updateListener.of((update) => {
          if (update.docChanged)
            assemble_soon();
        }),
        EditorView.contentAttributes.of({ "aria-label": "Assembly source", spellcheck: "false" }),
      ],
    }),
  });

  // A click on the message goes to the line it names.
  message.addEventListener("click", () => {
    const line = last && line_of_message(last.result.status !== 0 ? last.result.message : last.result.warnings);
    if (line === null || line === undefined)
      return;
    const target = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
    view.dispatch({ selection: { anchor: target.from }, scrollIntoView: true });
    view.focus();
  });

  for (const [index, example] of examples.entries())
    controls.examples.add(new Option(example.name, String(index)));
  controls.examples.addEventListener("change", () => {
    const example = examples[Number(controls.examples.value)];
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: example.text } });
    assemble_now();
  });

  controls.format.addEventListener("change", () => {
    // A name ending in another format's extension follows the format.
    const name = controls.file_name.value;
    const dot = name.lastIndexOf(".");
    if (dot > 0 && Object.values(extensions).includes(name.slice(dot)))
      controls.file_name.value = name.slice(0, dot) + extensions[controls.format.value];
    assemble_now();
  });
  controls.warnings.addEventListener("change", assemble_now);
  controls.warnings_are_errors.addEventListener("change", assemble_now);

  controls.download.addEventListener("click", () => {
    // What is downloaded is what the text says now, not what it said at
    // the last pause in typing.
    if (timer !== null || last === null)
      assemble_now();
    if (last.result.status !== 0)
      return;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([last.result.image], { type: "application/octet-stream" }));
    link.download = controls.file_name.value.trim() || "prog" + extensions[last.options.format];
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });

  for (const tab of document.querySelectorAll(".tabs button")) {
    tab.addEventListener("click", () => {
      for (const other of document.querySelectorAll(".tabs button"))
        other.setAttribute("aria-selected", String(other === tab));
      for (const pane of Object.values(panes))
        pane.hidden = pane.dataset.pane !== tab.dataset.pane;
    });
  }

  // For the browser tests and the curious: the editor and the last result.
  window.playground = {
    view,
    get last() { return last; },
    get pending() { return timer !== null; },
    get assemblies() { return assemblies; },
  };
  assemble_now();
}

start().catch((error) => {
  document.getElementById("status").textContent = "The assembler could not be loaded: " + error;
  throw error;
});
