// The playground page: an editor whose text is assembled, shortly after
// each change, by the core compiled to WebAssembly; the message, the
// marked lines and the output panes show what `assemble` would give.
import { EditorState, StateEffect, StateField, RangeSetBuilder } from "@codemirror/state";
import {
  EditorView, Decoration, GutterMarker, ViewPlugin, WidgetType, gutterLineClass, keymap, lineNumbers,
  highlightActiveLine, highlightActiveLineGutter, drawSelection,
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

const carriage_returns = ViewPlugin.fromClass(class {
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

function text_block(text) {
  const block = document.createElement("div");
  block.className = "pane-block";
  block.textContent = text;
  block.style.containIntrinsicHeight = `auto ${text.split("\n").length * pane_line_height_px}px`;
  return block;
}

function show_text(pane, text) {
  const blocks = [];
  let start = 0;
  while (start < text.length) {
    let end = start;
    for (let line = 0; line < pane_block_lines && end < text.length; line++) {
      const line_feed = text.indexOf("\n", end);
      end = line_feed < 0 ? text.length : line_feed + 1;
    }
    blocks.push(text_block(text.slice(start, end)));
    start = end;
  }
  pane.replaceChildren(...blocks);
}

const hex_group = 5; // "XXXX ": a word of the hex format and its space
const address_columns = 6; // as .image-row::before's width in style.css

/// How many words of a hex image fit in a row of `pane` beside the
/// address: a multiple of eight (or of four) where that many fit, so that
/// the addresses stay round; 0 while the pane is not laid out.
function words_per_row(pane) {
  const style = getComputedStyle(pane);
  const width = pane.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const probe = document.createElement("span");
  probe.textContent = "0".repeat(64);
  pane.append(probe);
  const column = probe.getBoundingClientRect().width / 64;
  probe.remove();
  if (!(width > 0 && column > 0))
    return 0;
  const fit = Math.max(1, Math.floor((Math.floor(width / column) - address_columns) / hex_group));
  return fit >= 8 ? fit - (fit % 8) : fit >= 4 ? fit - (fit % 4) : fit;
}

/// The hex image (one line of "XXXX " groups) in rows that break only
/// between words, each with the address of its first word before it. The
/// address is drawn by CSS from data-address, so the pane's text stays
/// exactly the image.
function show_hex_rows(pane, text, per_row) {
  const row_length = per_row * hex_group;
  const blocks = [];
  for (let block_start = 0; block_start < text.length; block_start += row_length * pane_block_lines) {
    const block = document.createElement("div");
    block.className = "pane-block";
    const block_end = Math.min(text.length, block_start + row_length * pane_block_lines);
    for (let start = block_start; start < block_end; start += row_length) {
      const row = document.createElement("div");
      row.className = "image-row";
      row.dataset.address = (start / hex_group).toString(16).toUpperCase().padStart(4, "0");
      row.textContent = text.slice(start, Math.min(start + row_length, block_end));
      block.append(row);
    }
    block.style.containIntrinsicHeight = `auto ${block.childElementCount * pane_line_height_px}px`;
    blocks.push(block);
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
  // The example the text came from, for the download's name; the name
  // typed into the field, once the user typed one, wins.
  let example_name = examples[0]?.name ?? "prog.s";
  let name_typed = false;

  function options() {
    return {
      format: controls.format.value,
      warnings: controls.warnings.checked,
      warnings_are_errors: controls.warnings_are_errors.checked,
    };
  }

  /// The download's name: the example's name cut at its first '.', as the
  /// command line names its output, with the format's extension.
  function follow_file_name() {
    if (name_typed)
      return;
    const dot = example_name.indexOf(".");
    controls.file_name.value = (dot > 0 ? example_name.slice(0, dot) : example_name || "prog") + extensions[controls.format.value];
  }

  // The image pane of the hex format is laid out in rows that depend on
  // the pane's width: laid out again when the width changes, or when the
  // pane is shown.
  let hex_text = null;
  let hex_per_row = 0; // words in each row drawn, 0 before any
  let hex_fit = 8; // what fitted when the pane was last laid out
  function show_image_rows() {
    if (hex_text === null)
      return;
    hex_fit = words_per_row(panes.image) || hex_fit;
    if (hex_fit === hex_per_row)
      return;
    hex_per_row = hex_fit;
    show_hex_rows(panes.image, hex_text, hex_per_row);
  }
  new ResizeObserver(show_image_rows).observe(panes.image);

  function show_image(format, image) {
    hex_text = format === "hex" ? new TextDecoder().decode(image) : null;
    hex_per_row = 0;
    panes.image.classList.toggle("rows", format === "hex");
    if (hex_text === null)
      show_text(panes.image, shown_image(format, image));
    else {
      panes.image.replaceChildren();
      show_image_rows();
    }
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
    show_image(chosen.format, failed ? new Uint8Array() : result.image);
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
        assembly_language(names),
        marks_field,
        marked_numbers,
        EditorView.updateListener.of((update) => {
          if (update.docChanged)
            assemble_soon();
        }),
        EditorView.contentAttributes.of({ "aria-label": "Assembly source", "aria-describedby": "editor-hint", spellcheck: "false" }),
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
    example_name = example.name;
    follow_file_name();
    assemble_now();
  });

  controls.file_name.addEventListener("input", () => {
    // An emptied field goes back to following the example and the format.
    name_typed = controls.file_name.value.trim() !== "";
  });
  controls.format.addEventListener("change", () => {
    follow_file_name();
    assemble_now();
  });
  // -Werror reports the warnings too: the boxes say so.
  controls.warnings.addEventListener("change", () => {
    if (!controls.warnings.checked)
      controls.warnings_are_errors.checked = false;
    assemble_now();
  });
  controls.warnings_are_errors.addEventListener("change", () => {
    if (controls.warnings_are_errors.checked)
      controls.warnings.checked = true;
    assemble_now();
  });
  follow_file_name();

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

  // The output tabs, as the tabs pattern has them: one tab in the Tab
  // order, the arrow keys, Home and End move between the tabs and show
  // the pane of the one reached.
  const tabs = [...document.querySelectorAll(".tabs [role=tab]")];
  function select_tab(tab) {
    for (const other of tabs) {
      other.setAttribute("aria-selected", String(other === tab));
      other.tabIndex = other === tab ? 0 : -1;
    }
    for (const pane of Object.values(panes))
      pane.hidden = pane.dataset.pane !== tab.dataset.pane;
    show_image_rows();
  }
  for (const [index, tab] of tabs.entries()) {
    tab.addEventListener("click", () => select_tab(tab));
    tab.addEventListener("keydown", (event) => {
      const to = { ArrowRight: index + 1, ArrowLeft: index - 1, Home: 0, End: tabs.length - 1 }[event.key];
      if (to === undefined)
        return;
      event.preventDefault();
      const next = tabs[(to + tabs.length) % tabs.length];
      select_tab(next);
      next.focus();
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
