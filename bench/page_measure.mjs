// The playground's figure on examples/memory.s: from a pause in typing to
// every pane updated (the worker's assembly and outputs, the listing, the
// symbol map, the image and the disassembly formed on the page), and to
// the next frame painted. Each edit changes one word's value, so that the
// image and the disassembly change too; each pane is shown in turn, and
// the time is taken once all four hold the new text, their blocks out of
// view (drawn in the tasks after the update) included.
//
//   node bench/page_measure.mjs [--edits N]     (after npm --prefix web run build)
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { launch_browser, serve_folder } from "../web/test/browser.mjs";

const top = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const edits_at = process.argv.indexOf("--edits");
const edits = edits_at < 0 ? 20 : Number(process.argv[edits_at + 1]);

function figures(samples) {
  const ordered = [...samples].sort((a, b) => a - b);
  const at = (share) => ordered[Math.min(ordered.length - 1, Math.floor(ordered.length * share))];
  return `median ${at(0.5).toFixed(1).padStart(6)} ms   p90 ${at(0.9).toFixed(1).padStart(6)} ms   max ${ordered.at(-1).toFixed(1).padStart(6)} ms`;
}

const server = await serve_folder(join(top, "web", "dist"));
const { browser, close } = await launch_browser();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(server.url, { waitUntil: "load" });
  await page.waitForFunction(() => window.playground?.last && window.playground.served, { timeout: 30000 });
  const text = readFileSync(join(top, "examples", "memory.s"), "utf8");
  await page.evaluate((source) => {
    const view = window.playground.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: source } });
  }, text);
  await page.waitForFunction(() => window.playground.assembled && window.playground.served, { timeout: 60000 });
  const lines = text.split("\n");
  // The table's words, all over the text: each edit is at another place.
  const targets = lines.map((line, index) => (/\.dw -?\d+$/.test(line) ? index + 1 : 0)).filter(Boolean);
  const samples = { panes: [], painted: [], assembly: [], outputs: [] };
  for (let edit = 0; edit < edits; edit++) {
    const line = targets[(edit * 7919) % targets.length];
    const got = await page.evaluate((number, value) => new Promise((done) => {
      const view = window.playground.view;
      const at = view.state.doc.line(number);
      const column = at.text.indexOf(".dw ") + 4;
      const before = window.playground.assemblies;
      view.dispatch({ changes: { from: at.from + column, to: at.to, insert: String(value) } });
      const tabs = ["listing", "symbols", "image", "disassembly"];
      const wait = () => {
        if (window.playground.assemblies === before || window.playground.pending) {
          setTimeout(wait, 1);
          return;
        }
        // Every pane formed from this run, as a click on its tab does.
        for (const tab of tabs)
          document.getElementById(`tab-${tab}`).click();
        document.getElementById("tab-listing").click();
        // The blocks out of view are drawn in the tasks after.
        window.playground.panes_drawn().then(() => {
          const panes = performance.now() - window.playground.paused_at;
          requestAnimationFrame(() => done({
            panes,
            painted: performance.now() - window.playground.paused_at,
            worker: window.playground.last.worker_ms,
          }));
        });
      };
      wait();
    }), line, 1000 + edit);
    samples.panes.push(got.panes);
    samples.painted.push(got.painted);
    samples.assembly.push(got.worker.assembly);
    samples.outputs.push(got.worker.outputs);
  }
  console.log(`examples/memory.s: ${lines.length - 1} lines, 65,536 words; ${edits} one-word edits`);
  console.log(`pause to every pane updated:  ${figures(samples.panes)}`);
  console.log(`pause to the next frame:      ${figures(samples.painted)}`);
  console.log(`  of which, in the worker: the assembly ${figures(samples.assembly)}`);
  console.log(`                           the outputs  ${figures(samples.outputs)}`);
} finally {
  await close();
  await server.close();
}
