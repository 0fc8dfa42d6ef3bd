// The playground page, composed of its parts: the editor, the assembler's
// worker (the language server and the outputs of each assembly), the pause
// in typing, the last assembly and the panes that show it, the server's
// tokens, the Problems list and message line, the bit strip, the settings,
// the source file, the kept work, the links, and the controls. Each part
// owns its state; this file only makes them and wires them together.
//
// At each pause in typing the editor's text goes to the worker, which
// assembles it once: the diagnostics and the outputs of that run come back
// together. The page's thread runs no assembler.
import { parse_names, parse_syntax, served_tokens } from "./language.js";
import { document_uri, start_language_server } from "./server.js";
import { format_button, format_keys } from "./format_button.js";
import { worker_client } from "./worker_client.js";
import { later, output_panes } from "./panes.js";
import { problem_view } from "./problems.js";
import { bit_strip } from "./bits.js";
import { editor } from "./editor.js";
import { page_settings } from "./settings.js";
import { kept_work } from "./storage.js";
import { notice_line, setup_tabs } from "./controls.js";
import { link_sharing } from "./share.js";
import { opening_text, source_file } from "./source_file.js";
import { typing_pause } from "./typing.js";
import { last_assembly } from "./assembly.js";

async function start() {
  const element = (id) => document.getElementById(id);
  const status_line = element("status");
  status_line.textContent = "Loading the assembler…";
  const worker = new worker_client(new URL("worker.js", import.meta.url));
  const facts = await worker.facts;

  const notice = new notice_line(element("notice"));
  const kept = kept_work.load();
  const settings = new page_settings({
    format: element("format"),
    extended: element("extended"),
    warnings: element("warnings"),
    warnings_are_errors: element("warnings-are-errors"),
    file_name: element("file-name"),
  }, facts.formats, (what) => {
    if (what === "run") {
      typing.start_clock();
      run_settings_changed();
    } else if (what === "shown") {
      problems.refresh();
    }
    work.keep();
  });
  if (kept !== null)
    settings.restore(kept);
  const configure = () => {
    const { format, extended, warnings_are_errors } = settings.options;
    worker.configure({ uri: document_uri, format, extended, warnings_are_errors });
  };
  const run_settings_changed = () => {
    configure();
    source.set_extended(settings.options.extended);
  };
  configure();

  const typing = new typing_pause(() => server.sync());
  const panes = new output_panes({
    listing: element("listing"),
    symbols: element("symbols"),
    image: element("image"),
    disassembly: element("disassembly"),
  }, element("stale-notice"), facts, {
    pending: () => typing.pending,
    go_to_line: (line) => source.go_to_line(line),
  });
  const problems = new problem_view({ list: element("problems"), count: element("problem-count"), message: element("message") }, {
    view: () => source.view,
    options: () => settings.options,
    go: (from, to) => source.select(from, to),
    on_shown: () => typing.served_shown(),
  });
  const server = start_language_server(worker.transport, (served) => {
    problems.take(served);
    bits.refresh(source.view);
  });
  const bits = new bit_strip(element("bits"), server, document_uri);

  const source = new editor({
    parent: element("editor"),
    text: opening_text(kept),
    names: parse_names(facts.names),
    syntax: { ...parse_syntax(facts.syntax), extended: settings.options.extended },
    extensions: [server.extensions, format_keys],
    on_change({ replaced }) {
      panes.source_changed();
      if (replaced)
        file.replaced(null);
      typing.soon();
      work.keep_soon();
    },
    on_cursor(line) {
      panes.cursor_moved(line);
      bits.refresh(source.view);
    },
    on_drop: (dropped) => file.open(dropped),
  });

  const assembly = new last_assembly({ status: status_line, download: element("download") }, { server, source, panes, settings, typing });
  worker.on_outputs((outputs) => assembly.take(outputs));
  // The server's tokens of the same run, drawn over the highlighting once
  // the panes' blocks are: the panes first, then the colours, each in
  // tasks of their own.
  const tokens = new served_tokens(source.view, server, () => later.settled());
  worker.on_tokens((run_tokens) => tokens.take(run_tokens));

  const file = new source_file({
    examples: element("examples"),
    open: element("open"),
    open_input: element("open-file"),
    save: element("save"),
  }, {
    source,
    settings,
    notice,
    kept,
    on_replaced: () => panes.clear(),
    on_loaded: () => typing.now(),
    on_saved: () => work.keep(),
  });
  const work = new kept_work(notice, () => ({ text: source.text, clean: file.clean, ...settings.kept() }));
  format_button(element("format-source"), () => source.view);
  const links = new link_sharing(element("copy-link"), { file, settings, notice, on_settings: run_settings_changed });
  setup_tabs([...document.querySelectorAll(".tabs [role=tab]")], (name) => panes.select(name));

  // For the browser tests and the curious.
  window.playground = {
    view: source.view,
    server: server.client,
    /// The last outputs, and whether they and the tokens of their run are
    /// of the editor's text now, with the panes' blocks out of view drawn.
    get last() { return assembly.outputs; },
    get assembled() { return assembly.doc === source.view.state.doc && tokens.doc === assembly.doc && later.done; },
    /// Resolves once the panes' blocks out of view are drawn.
    panes_drawn: () => later.settled(),
    get pending() { return typing.pending; },
    get assemblies() { return assembly.count; },
    get link() { return links.link; },
    /// From the last pause to the panes updated, and to the server's
    /// diagnostics shown, in ms.
    get panes_ms() { return typing.panes_ms; },
    get served_ms() { return typing.served_ms; },
    get paused_at() { return typing.paused_at; },
    // True when the diagnostics, tokens and fixes shown are of the text now.
    get served() { return problems.is_of(source.view.state.doc); },
    get problems() { return problems.problems.map(({ from, to, fixes, ...problem }) => ({ ...problem, fixes: fixes.map((fix) => fix.title) })); },
    /// The bit strip's answer for the cursor now (undefined until it is in).
    get bits() { return bits.answer_for(source.view); },
    get panes_dimmed() { return panes.dimmed; },
  };
  await links.open_fragment();

  // Served over HTTP, a service worker keeps the page for a reload offline.
  if ("serviceWorker" in navigator && location.protocol.startsWith("http"))
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
}

start().catch((error) => {
  document.getElementById("status").textContent = "The assembler could not be loaded: " + error;
  throw error;
});
