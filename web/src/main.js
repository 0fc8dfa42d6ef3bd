// The playground page, composed of its parts: the editor, the assembler's
// worker (the language server and the outputs of each assembly), the
// panes, the Problems list and message line, the bit strip, the settings,
// the kept work, the links, and the controls. Each part owns its state;
// this file only wires them together.
//
// At each pause in typing the editor's text goes to the worker, which
// assembles it once: the diagnostics and the outputs of that run come back
// together. The page's thread runs no assembler.
import examples from "playground-examples";
import { LSPPlugin } from "@codemirror/lsp-client";
import { parse_names, parse_syntax, tokens_effect } from "./language.js";
import { document_uri, start_language_server } from "./server.js";
import { format_button, format_keys } from "./format_button.js";
import { worker_client } from "./worker_client.js";
import { later, output_panes } from "./panes.js";
import { problem_view } from "./problems.js";
import { bit_strip } from "./bits.js";
import { editor } from "./editor.js";
import { page_settings } from "./settings.js";
import { fingerprint, kept_work } from "./storage.js";
import { notice_line, offer_download, setup_tabs } from "./controls.js";
import { fragment_key, link_error, longest_link, program_fragment, program_of_fragment } from "./share.js";

const pause_ms = 200;
// The work is kept a second after the last change: a large text takes a
// while to store.
const keep_delay_ms = 1000;
const encoder = new TextEncoder();

/// The pause in typing: `run` is called once the text has not changed for
/// pause_ms, or at once by now().
class pause {
  constructor(run) {
    this.run = run;
    this.timer = null;
  }
  soon() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.now(), pause_ms);
  }
  now() {
    clearTimeout(this.timer);
    this.timer = null;
    this.run();
  }
  get pending() {
    return this.timer !== null;
  }
}

/// The last outputs the worker sent, with the text they are of.
class latest_outputs {
  constructor() {
    this.outputs = null;
    this.doc = null;
    this.waiting = [];
  }
  take(outputs, doc) {
    this.outputs = outputs;
    this.doc = doc;
    for (const done of this.waiting.splice(0))
      done();
  }
  /// Resolves once outputs of `doc` are in.
  of(doc) {
    return this.doc === doc ? Promise.resolve() : new Promise((done) => this.waiting.push(() => this.of(doc).then(done)));
  }
}

async function start() {
  const element = (id) => document.getElementById(id);
  const status_line = element("status");
  status_line.textContent = "Loading the assembler…";
  const worker = new worker_client(new URL("worker.js", import.meta.url));
  const facts = await worker.facts;

  const notice = new notice_line(element("notice"));
  const work = new kept_work(notice);
  const kept = work.load();
  const settings = new page_settings({
    format: element("format"),
    extended: element("extended"),
    warnings: element("warnings"),
    warnings_are_errors: element("warnings-are-errors"),
    file_name: element("file-name"),
  }, facts.formats, settings_changed);
  if (kept !== null)
    settings.restore(kept);
  // The fingerprint of the text as it was last loaded or saved: other text
  // has unsaved edits.
  let clean = kept === null ? fingerprint(examples[0]?.text ?? "") : typeof kept.clean === "string" ? kept.clean : fingerprint(kept.text);

  const configure = () => {
    const { format, extended, warnings_are_errors } = settings.options;
    worker.configure({ uri: document_uri, format, extended, warnings_are_errors });
  };
  configure();

  const panes = new output_panes({
    listing: element("listing"),
    symbols: element("symbols"),
    image: element("image"),
    disassembly: element("disassembly"),
  }, element("stale-notice"), facts);
  const outputs = new latest_outputs();
  let assemblies = 0; // outputs shown so far
  const typing = new pause(() => {
    timing.paused_at = performance.now();
    try {
      server.client.sync();
    } catch {
      // not connected yet: the text is opened when it is
    }
  });
  const timing = { paused_at: 0, panes_ms: 0, served_ms: 0 };

  const problems = new problem_view({ list: element("problems"), count: element("problem-count"), message: element("message") },
    (from, to) => source.select(from, to));
  const server = start_language_server(worker.transport, (served) => {
    latest_served = served;
    show_served();
    bits.refresh(source.view);
  });
  let latest_served = null;
  const bits = new bit_strip(element("bits"), server, document_uri);

  function show_served() {
    if (latest_served === null || latest_served.view !== source.view)
      return;
    problems.show(latest_served, settings.options);
    timing.served_ms = performance.now() - timing.paused_at;
  }

  const source = new editor({
    parent: element("editor"),
    text: kept?.text ?? examples[0]?.text ?? "",
    names: parse_names(facts.names),
    syntax: { ...parse_syntax(facts.syntax), extended: settings.options.extended },
    extensions: [server.extensions, format_keys],
    on_change({ replaced }) {
      // The panes' line table is that of the text before the change. The
      // marks go at the next frame: taken away now, the pane they are in
      // would be laid out again before the editor draws the key typed.
      requestAnimationFrame(() => {
        if (typing.pending)
          panes.highlight(null);
      });
      if (replaced)
        text_replaced(null);
      typing.soon();
      keep_soon();
    },
    on_cursor(line) {
      if (!typing.pending)
        panes.highlight(line);
      bits.refresh(source.view);
    },
    on_drop: (file) => open_file(file),
  });

  worker.on_outputs((result) => {
    const file = server.client.workspace.getFile(document_uri);
    if (!file || result.version !== file.version)
      return; // of a text since changed again
    outputs.take(result, file.doc);
    assemblies++;
    if (result.status === 0) {
      panes.cursor_line = source.cursor_line;
      panes.show(result, settings.options.format);
    } else {
      panes.show_failure();
    }
    element("download").disabled = result.status !== 0;
    status_line.textContent = result.status === 0 ? `${result.word_count} words` : "Error: no output";
    timing.panes_ms = performance.now() - timing.paused_at;
  });

  // The server's tokens of the same run, drawn over the highlighting.
  let tokens_doc = null; // the text whose tokens are drawn
  // They are drawn once the panes' blocks are: the panes first, then the
  // colours, each in tasks of their own.
  worker.on_tokens(({ version, data }) => later.settled().then(() => setTimeout(() => {
    const file = server.client.workspace.getFile(document_uri);
    const plugin = LSPPlugin.get(source.view);
    const legend = server.client.serverCapabilities?.semanticTokensProvider?.legend;
    if (!file || version !== file.version)
      return; // of a text since changed again
    if (plugin && legend)
      source.view.dispatch({ effects: tokens_effect(data, legend, file.doc, plugin.unsyncedChanges) });
    tokens_doc = file.doc;
  }, 0)));

  function settings_changed(what) {
    if (what === "run") {
      timing.paused_at = performance.now();
      configure();
      source.set_extended(settings.options.extended);
    } else if (what === "shown") {
      show_served();
    }
    keep_work();
  }

  function keep_work() {
    work.keep({ text: source.text, clean, ...settings.kept() });
  }
  let keep_timer = null;
  function keep_soon() {
    clearTimeout(keep_timer);
    keep_timer = setTimeout(() => {
      keep_timer = null;
      keep_work();
    }, keep_delay_ms);
  }

  /// The text is another now, from the file `file` (or none): the panes
  /// empty until it assembles, and the names follow it.
  function text_replaced(file) {
    panes.clear();
    settings.set_source_file(file);
    examples_menu.value = "";
  }

  /// True when the text may be replaced: it has no unsaved edits, or the
  /// user says so.
  function may_replace(what) {
    return fingerprint(source.text) === clean || window.confirm(`Replace your edited text with ${what}? Ctrl-Z in the editor brings it back.`);
  }

  /// Puts `text` from `file` (a name, or null) in the editor.
  function load_text(text, file) {
    source.replace(text);
    clean = fingerprint(text);
    text_replaced(file);
    typing.now();
  }

  async function open_file(file) {
    if (!may_replace(file.name))
      return;
    // Decoded as UTF-8, as the assembler reads the bytes; line ends are
    // kept as they are (see carriage_returns).
    const text = new TextDecoder().decode(await file.arrayBuffer());
    load_text(text, file.name);
    notice.clear("file");
  }

  // The examples.
  const examples_menu = element("examples");
  examples_menu.add(new Option("—", ""));
  examples_menu.options[0].hidden = true;
  for (const [index, example] of examples.entries())
    examples_menu.add(new Option(example.name, String(index)));
  const kept_example = examples.findIndex((example) => example.text === source.text);
  examples_menu.value = kept === null ? "0" : kept_example >= 0 ? String(kept_example) : "";
  let chosen_example = examples_menu.value;
  examples_menu.addEventListener("change", () => {
    const example = examples[Number(examples_menu.value)];
    if (!may_replace(example.name)) {
      examples_menu.value = chosen_example;
      return;
    }
    const index = examples_menu.value;
    load_text(example.text, null);
    examples_menu.value = chosen_example = index;
  });

  element("download").addEventListener("click", async () => {
    // What is downloaded is what the text says now, not what it said at
    // the last pause in typing.
    if (typing.pending)
      typing.now();
    const doc = source.view.state.doc;
    await outputs.of(doc);
    if (outputs.outputs.status === 0)
      offer_download(outputs.outputs.image, settings.image_name());
  });

  const open_input = element("open-file");
  element("open").addEventListener("click", () => open_input.click());
  open_input.addEventListener("change", () => {
    const file = open_input.files[0];
    open_input.value = "";
    if (file)
      open_file(file);
  });
  format_button(element("format-source"), () => source.view);
  element("save").addEventListener("click", () => {
    const text = source.text;
    offer_download(encoder.encode(text), settings.source_name());
    clean = fingerprint(text);
    keep_work();
  });

  let last_link = null; // the link last copied
  element("copy-link").addEventListener("click", async () => {
    const fragment = await program_fragment({ text: source.text, ...settings.options, name: settings.source_name() });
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
    if (!settings.knows_format(program.format)) {
      notice.say("The program in this link could not be opened: it names no known format. Your text is as it was.", "link");
      return;
    }
    if (program.text !== source.text && !may_replace(`the program of the link (${program.name})`))
      return;
    notice.clear("link");
    settings.set_options(program);
    configure();
    source.set_extended(settings.options.extended);
    // A link names a file only when its text came from one.
    load_text(program.text, program.name === "prog.s" ? null : program.name);
  }
  window.addEventListener("hashchange", () => open_fragment());

  // A click on a listing row or an image word goes to its source line.
  for (const name of ["listing", "image"])
    element(name).addEventListener("click", (event) => {
      if (!window.getSelection().isCollapsed)
        return; // text being selected, not a click
      const line = panes.line_at(name, event.clientX, event.clientY);
      if (line !== null)
        source.go_to_line(line);
    });
  setup_tabs([...document.querySelectorAll(".tabs [role=tab]")], (name) => panes.select(name));

  // The work is kept after each pause in typing, and when the page goes.
  window.addEventListener("pagehide", () => {
    clearTimeout(keep_timer);
    keep_work();
  });

  // For the browser tests and the curious.
  window.playground = {
    view: source.view,
    server: server.client,
    /// The last outputs, and whether they and the tokens of their run are
    /// of the editor's text now, with the panes' blocks out of view drawn.
    get last() { return outputs.outputs; },
    get assembled() { return outputs.doc === source.view.state.doc && tokens_doc === outputs.doc && later.done; },
    /// Resolves once the panes' blocks out of view are drawn.
    panes_drawn: () => later.settled(),
    get pending() { return typing.pending; },
    get assemblies() { return assemblies; },
    get link() { return last_link; },
    /// From the last pause to the panes updated, and to the server's
    /// diagnostics shown, in ms.
    get panes_ms() { return timing.panes_ms; },
    get served_ms() { return timing.served_ms; },
    get paused_at() { return timing.paused_at; },
    // True when the diagnostics, tokens and fixes shown are of the text now.
    get served() { return latest_served !== null && latest_served.doc === source.view.state.doc; },
    get problems() { return problems.problems.map(({ from, to, fixes, ...problem }) => ({ ...problem, fixes: fixes.map((fix) => fix.title) })); },
    /// The bit strip's answer for the cursor now (undefined until it is in).
    get bits() { return bits.answer_for(source.view); },
    get panes_dimmed() { return panes.dimmed; },
  };
  await open_fragment();

  // Served over HTTP, a service worker keeps the page for a reload offline.
  if ("serviceWorker" in navigator && location.protocol.startsWith("http"))
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
}

start().catch((error) => {
  document.getElementById("status").textContent = "The assembler could not be loaded: " + error;
  throw error;
});
