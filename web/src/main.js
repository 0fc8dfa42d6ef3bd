// The playground page: an editor whose text is assembled, shortly after
// each change, by the core compiled to WebAssembly; the message and the
// output panes show what `assemble` would give. The language server, in a
// worker, reads the same text: its diagnostics mark the lines and fill the
// Problems list, its tokens colour the text, and it answers hover,
// completion, jump to definition, rename and quick fixes. The work is kept
// in the browser, can be opened from and saved to files, and shared as a
// link.
import { EditorState } from "@codemirror/state";
import { EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection } from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, indentLess, insertTab, isolateHistory } from "@codemirror/commands";
import examples from "playground-examples";
import { load_core } from "./core.js";
import { setDiagnostics } from "@codemirror/lint";
import { assembly_language, name_fault_codes, parse_names, parse_syntax, semantic_highlighting, tokens_effect } from "./language.js";
import { carriage_returns, line_of_message, marked_numbers, marks_field, set_marks } from "./marks.js";
import { apply_workspace_edit, start_language_server } from "./server.js";
import { output_panes } from "./panes.js";
import { image_name, kept_work, notice_line, offer_download, setup_tabs } from "./controls.js";
import { fragment_key, link_error, longest_link, program_fragment, program_of_fragment } from "./share.js";

const assemble_delay_ms = 200;
const encoder = new TextEncoder();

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
    open: element("open"),
    open_file: element("open-file"),
    save: element("save"),
    copy_link: element("copy-link"),
  };
  const pane_elements = {
    listing: element("listing"),
    symbols: element("symbols"),
    image: element("image"),
    disassembly: element("disassembly"),
  };
  const panes = new output_panes(pane_elements, element("stale-notice"));
  const message = element("message");
  const notice = new notice_line(element("notice"));
  const work = new kept_work(notice);
  // The formats the core writes, offered in its order; and the file name
  // extension of each, as the command line names its output.
  for (const name of core.formats)
    controls.format.add(new Option(name, name));
  const extensions = Object.fromEntries([...controls.format.options].map((option) => [option.value, core.extension(option.value)]));

  let timer = null;
  let last = null; // the last result and the source and options it was made from
  let assemblies = 0;
  let update_ms = 0; // the last assembly with its visible pane, in ms
  let assembled_at = 0; // when it started
  let last_link = null; // the link last copied
  // The name of the source (the example's, the opened file's), for the
  // downloads; the image name typed into the field, once typed, wins.
  let source_name = examples[0]?.name ?? "prog.s";
  let name_typed = false;
  // The text as it was last loaded or saved: other text has unsaved edits.
  let clean_text = examples[0]?.text ?? "";

  const kept = work.load();
  if (kept !== null) {
    if (kept.format in extensions)
      controls.format.value = kept.format;
    controls.warnings.checked = kept.warnings === true || kept.warnings_are_errors === true;
    controls.warnings_are_errors.checked = kept.warnings_are_errors === true;
    source_name = typeof kept.source_name === "string" ? kept.source_name : source_name;
    name_typed = kept.name_typed === true && typeof kept.file_name === "string";
    if (name_typed)
      controls.file_name.value = kept.file_name;
    clean_text = typeof kept.clean === "string" ? kept.clean : kept.text;
  }

  function options() {
    return {
      format: controls.format.value,
      warnings: controls.warnings.checked,
      warnings_are_errors: controls.warnings_are_errors.checked,
    };
  }

  function keep_work() {
    work.keep({ text: view.state.doc.toString(), clean: clean_text, ...options(), source_name, file_name: controls.file_name.value, name_typed });
  }

  function follow_file_name() {
    if (!name_typed)
      controls.file_name.value = image_name(source_name, extensions[controls.format.value]);
  }

  function assemble_now() {
    clearTimeout(timer);
    timer = null;
    const started = performance.now();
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
    if (failed)
      panes.show_failure();
    else {
      panes.cursor_line = view.state.doc.lineAt(view.state.selection.main.head).number;
      panes.show(result, chosen.format);
    }
    controls.download.disabled = failed;

    status_line.textContent = (failed ? "Error" : `${result.word_count} words`)
      + ` · assembled in ${result.assemble_ms.toFixed(1)} ms`;
    status_line.dataset.assembleMs = result.assemble_ms.toFixed(3);
    // The server reads the text at the same pause.
    try {
      server.client.sync();
    } catch {
      // not connected yet: it opens the text when it is
    }
    assembled_at = started;
    update_ms = performance.now() - started;
    keep_soon();
  }

  // The work is kept once the pane is drawn: a large text takes a while
  // to store, and the pane comes first.
  let keep_timer = null;
  function keep_soon() {
    clearTimeout(keep_timer);
    keep_timer = setTimeout(() => {
      keep_timer = null;
      keep_work();
    }, 100);
  }

  function assemble_soon() {
    clearTimeout(timer);
    timer = setTimeout(assemble_now, assemble_delay_ms);
  }

  /// True when the text may be replaced: it has no unsaved edits, or the
  /// user says so.
  function may_replace(what) {
    const text = view.state.doc.toString();
    return text === clean_text || window.confirm(`Replace your edited text with ${what}? Ctrl-Z in the editor brings it back.`);
  }

  /// Puts `text` in the editor as one change, which Ctrl-Z undoes alone
  /// (not merged with the typing just before it).
  function replace_text(text, name) {
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, annotations: isolateHistory.of("full") });
    clean_text = text;
    source_name = name;
    follow_file_name();
    assemble_now();
  }

  async function open_file(file) {
    if (!may_replace(file.name))
      return;
    // Decoded as UTF-8, as the assembler reads the bytes; line ends are
    // kept as they are (see carriage_returns).
    const text = new TextDecoder().decode(await file.arrayBuffer());
    controls.examples.value = "";
    replace_text(text, file.name);
    notice.clear("file");
  }

  const names = parse_names(core.names);
  // The server's last word on the text, and what the page shows of it.
  let served = null;
  let served_ms = 0; // from the last assembly's start to its diagnostics shown
  let problems = [];
  const problem_list = element("problems");
  const problem_count = element("problem-count");
  const server = start_language_server((fresh) => {
    served = fresh;
    show_served();
  });

  /// The server's diagnostics as the options have them: warnings only
  /// with -W, as errors with -Werror; each with its notes and its fixes.
  function problems_of(fresh) {
    const chosen = options();
    const list = [];
    const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
    for (const item of fresh.params.diagnostics) {
      let kind = (item.severity ?? 1) === 1 ? "error" : item.severity === 2 ? "warning" : null;
      if (kind === null || (kind === "warning" && !chosen.warnings))
        continue;
      if (kind === "warning" && chosen.warnings_are_errors)
        kind = "error";
      const notes = (item.relatedInformation ?? []).map((info) => ({
        line: info.location.range.start.line + 1,
        column: info.location.range.start.character + 1,
        message: info.message,
      }));
      const fixes = fresh.actions.filter((action) =>
        (action.diagnostics ?? []).some((diagnostic) => same(diagnostic.range, item.range) && diagnostic.message === item.message));
      list.push({
        kind,
        code: item.code ?? null,
        line: item.range.start.line + 1,
        column: item.range.start.character + 1,
        end_column: item.range.end.line === item.range.start.line ? item.range.end.character + 1 : null,
        message: item.data?.headline ?? item.message,
        notes,
        // The server's message holds its code and its notes already.
        text: item.message,
        from: fresh.offset(item.range.start),
        to: fresh.offset(item.range.end),
        fixes: fixes.map((action) => ({ title: action.title, apply: () => apply_workspace_edit(fresh, action.edit) })),
      });
    }
    return list;
  }

  function show_served() {
    if (served === null || served.view !== view)
      return;
    problems = problems_of(served);
    served_ms = performance.now() - assembled_at;
    view.dispatch(setDiagnostics(view.state, problems.map((problem) => ({
      from: problem.from,
      to: problem.to,
      severity: problem.kind,
      message: problem.text,
      source: problem.code ?? undefined,
      markClass: name_fault_codes.has(problem.code) ? "asm-invalid" : undefined,
      actions: problem.fixes.map((fix) => ({ name: fix.title, apply: fix.apply })),
    }))));
    const legend = server.client.serverCapabilities?.semanticTokensProvider?.legend ?? { tokenTypes: [], tokenModifiers: [] };
    view.dispatch({
      effects: [
        set_marks.of(problems.map((problem) => ({ line: problem.line, kind: problem.kind, text: `Line ${problem.line}: ${problem.text}` }))),
        tokens_effect(served.tokens, legend, served.doc, served.plugin.unsyncedChanges),
      ],
    });
    const errors = problems.filter((problem) => problem.kind === "error").length;
    problem_count.textContent = problems.length === 0 ? "" : `(${errors} error${errors === 1 ? "" : "s"}, ${problems.length - errors} warning${problems.length - errors === 1 ? "" : "s"})`;
    problem_list.replaceChildren(...problems.map((problem) => {
      const item = document.createElement("li");
      item.className = problem.kind;
      const go = document.createElement("button");
      go.type = "button";
      go.className = "go";
      go.append(
        Object.assign(document.createElement("span"), { className: "kind", textContent: problem.kind }),
        ` ${problem.line}:${problem.column} ${problem.text}`,
      );
      go.addEventListener("click", () => {
        const { from, to } = problems.includes(problem) ? problem : { from: 0, to: 0 };
        const end = view.state.doc.length;
        view.dispatch({ selection: { anchor: Math.min(from, end), head: Math.min(to, end) }, scrollIntoView: true });
        view.focus();
      });
      item.append(go);
      for (const fix of problem.fixes) {
        const button = Object.assign(document.createElement("button"), { type: "button", className: "fix", textContent: fix.title });
        button.addEventListener("click", fix.apply);
        item.append(button);
      }
      return item;
    }));
  }

  const view = new EditorView({
    parent: element("editor"),
    state: EditorState.create({
      doc: kept?.text ?? examples[0]?.text ?? "",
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
        assembly_language(names, parse_syntax(core.syntax)),
        semantic_highlighting,
        server.extensions,
        marks_field,
        marked_numbers,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) {
            // The panes' line table is that of the text before the change.
            panes.highlight(null);
            assemble_soon();
          } else if (update.selectionSet && timer === null)
            panes.highlight(update.state.doc.lineAt(update.state.selection.main.head).number);
        }),
        EditorView.domEventHandlers({
          // A dropped file replaces the text, as Open does.
          drop(event) {
            const file = event.dataTransfer?.files?.[0];
            if (!file)
              return false;
            event.preventDefault();
            open_file(file);
            return true;
          },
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
    go_to_line(line);
  });

  function go_to_line(line) {
    const target = view.state.doc.line(Math.min(Math.max(line, 1), view.state.doc.lines));
    view.dispatch({ selection: { anchor: target.from }, scrollIntoView: true });
    view.focus();
  }

  // A click on a listing row or an image word goes to its source line.
  for (const name of ["listing", "image"])
    pane_elements[name].addEventListener("click", (event) => {
      if (!window.getSelection().isCollapsed)
        return; // text being selected, not a click
      const line = panes.line_at(name, event.clientX, event.clientY);
      if (line !== null)
        go_to_line(line);
    });

  controls.examples.add(new Option("—", ""));
  controls.examples.options[0].hidden = true;
  for (const [index, example] of examples.entries())
    controls.examples.add(new Option(example.name, String(index)));
  const kept_example = examples.findIndex((example) => example.name === source_name && example.text === view.state.doc.toString());
  controls.examples.value = kept === null ? "0" : kept_example >= 0 ? String(kept_example) : "";
  let chosen_example = controls.examples.value;
  controls.examples.addEventListener("change", () => {
    const example = examples[Number(controls.examples.value)];
    if (!may_replace(example.name)) {
      controls.examples.value = chosen_example;
      return;
    }
    chosen_example = controls.examples.value;
    replace_text(example.text, example.name);
  });

  controls.file_name.addEventListener("input", () => {
    // An emptied field goes back to following the example and the format.
    name_typed = controls.file_name.value.trim() !== "";
    keep_work();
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
    show_served();
  });
  controls.warnings_are_errors.addEventListener("change", () => {
    if (controls.warnings_are_errors.checked)
      controls.warnings.checked = true;
    assemble_now();
    show_served();
  });
  follow_file_name();

  controls.download.addEventListener("click", () => {
    // What is downloaded is what the text says now, not what it said at
    // the last pause in typing.
    if (timer !== null || last === null)
      assemble_now();
    if (last.result.status !== 0)
      return;
    offer_download(last.result.image, controls.file_name.value.trim() || image_name(source_name, extensions[last.options.format]));
  });

  controls.open.addEventListener("click", () => controls.open_file.click());
  controls.open_file.addEventListener("change", () => {
    const file = controls.open_file.files[0];
    controls.open_file.value = "";
    if (file)
      open_file(file);
  });
  controls.save.addEventListener("click", () => {
    const text = view.state.doc.toString();
    offer_download(encoder.encode(text), source_name);
    clean_text = text;
    keep_work();
  });

  controls.copy_link.addEventListener("click", async () => {
    const fragment = await program_fragment({ text: view.state.doc.toString(), ...options(), name: source_name });
    const url = location.href.replace(/#.*$/, "") + fragment;
    if (url.length > longest_link) {
      notice.say(`This program is too long to share by link: the link would take ${url.length.toLocaleString("en")} characters, and a browser takes ${longest_link.toLocaleString("en")}. Save it as a file instead.`, "link");
      return;
    }
    last_link = url;
    try {
      await navigator.clipboard.writeText(url);
      notice.say(`Link copied (${url.length.toLocaleString("en")} characters).`, "link");
    } catch {
      // The address bar then holds it. Only then: a link left there would
      // bring back this text over later edits at a reload.
      window.history.replaceState(null, "", url);
      notice.say(`The link is in the address bar (${url.length.toLocaleString("en")} characters): copy it from there.`, "link");
    }
  });

  /// Opens the program of a link's fragment; the fragment is then dropped,
  /// so that a reload opens the kept work.
  async function open_fragment() {
    const fragment = location.hash;
    if (!fragment.startsWith(fragment_key))
      return;
    window.history.replaceState(null, "", location.href.replace(/#.*$/, ""));
    let program;
    try {
      program = await program_of_fragment(fragment);
    } catch (error) {
      if (!(error instanceof link_error))
        throw error;
      notice.say(`The program in this link could not be opened: ${error.message}. Your text is as it was.`, "link");
      return;
    }
    if (!(program.format in extensions)) {
      notice.say(`The program in this link could not be opened: it names no known format. Your text is as it was.`, "link");
      return;
    }
    if (program.text !== view.state.doc.toString() && !may_replace(`the program of the link (${program.name})`))
      return;
    controls.format.value = program.format;
    controls.warnings.checked = program.warnings || program.warnings_are_errors;
    controls.warnings_are_errors.checked = program.warnings_are_errors;
    controls.examples.value = "";
    notice.clear("link");
    replace_text(program.text, program.name);
  }
  window.addEventListener("hashchange", () => open_fragment());

  setup_tabs([...document.querySelectorAll(".tabs [role=tab]")], (name) => panes.select(name));

  // The work is kept after each pause in typing, and when the page goes.
  window.addEventListener("pagehide", () => {
    clearTimeout(keep_timer);
    keep_work();
  });

  // For the browser tests and the curious: the editor and the last result.
  window.playground = {
    view,
    get last() { return last; },
    get pending() { return timer !== null; },
    get assemblies() { return assemblies; },
    get update_ms() { return update_ms; },
    get assembled_at() { return assembled_at; },
    get link() { return last_link; },
    // True when the server's diagnostics, tokens and fixes shown are those
    // of the editor's text.
    get served_ms() { return served_ms; },
    get served() { return served !== null && served.doc === view.state.doc; },
    get problems() { return problems.map(({ from, to, fixes, ...problem }) => ({ ...problem, fixes: fixes.map((fix) => fix.title) })); },
    server: server.client,
  };
  assemble_now();
  await open_fragment();

  // Served over HTTP, a service worker keeps the page for a reload offline.
  if ("serviceWorker" in navigator && location.protocol.startsWith("http"))
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
}

start().catch((error) => {
  document.getElementById("status").textContent = "The assembler could not be loaded: " + error;
  throw error;
});
