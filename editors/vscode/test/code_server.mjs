// A real VS Code for the tests: code-server (VS Code served to a browser)
// on 127.0.0.1 at a free port, with the extension installed from its .vsix,
// every file of its own in a folder of the run, no marketplace and no
// telemetry, and headless Chromium on its page; and what the tests that
// drive it share: their checks, waiting on the page, one code-server from start
// to close, and the end of a run.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { launch_browser } from "../../../web/test/browser.mjs";

/// VS Code's own class names and ids (internals of VS Code 1.99.3), all
/// here, so that another version needs changes in this one place.
export const ui = {
  workbench: ".monaco-workbench",
  explorer_row: ".explorer-folders-view .monaco-list-row",
  editor_line: ".editor-instance .view-line",
  editor_lines: ".editor-instance .view-lines",
  editor_text: ".editor-instance .monaco-editor textarea",
  squiggle_error: ".editor-instance .squiggly-error",
  squiggle_warning: ".editor-instance .squiggly-warning",
  hover: ".monaco-hover:not(.hidden)",
  problems_status: '[id="status.problems"]',
  problems_row: ".markers-panel .monaco-list-row",
  suggest_row: ".editor-widget.suggest-widget.visible .monaco-list-row",
  quick_input: ".quick-input-widget .quick-input-box input",
  quick_input_row: ".quick-input-widget .monaco-list-row",
  action_row: ".action-widget .monaco-list-row.action",
  cursor_position: '[id="status.editor.selection"]',
  rename_input: ".rename-box input",
  tab: ".tabs-container .tab",
  active_tab: ".editor-group-container.active .tabs-container .tab.active",
  settings_search: ".settings-editor .settings-header .suggest-input-container",
  settings_row: ".settings-editor .setting-item-contents",
  settings_checkbox: ".setting-value-checkbox",
  // the web worker extension host's worker, whose name the workers an
  // extension starts there take first
  web_host_worker: "ExtensionHostWorker",
};

function free_port() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/// Installs `vsix` into a code-server of `folder` (a fresh folder of the
/// test) and starts it on `workspace`; resolves to { url, pid, log, close }.
export async function start_code_server(install_dir, folder, vsix, workspace, settings) {
  const program = join(install_dir, "node_modules", ".bin", "code-server");
  const data = join(folder, "data");
  const extensions = join(folder, "extensions");
  const config = join(folder, "config.yaml");
  mkdirSync(join(data, "User"), { recursive: true });
  writeFileSync(config, "auth: none\ncert: false\n");
  writeFileSync(join(data, "User", "settings.json"), JSON.stringify(settings, null, 2));
  const env = {
    ...process.env,
    EXTENSIONS_GALLERY: "{}",
    XDG_DATA_HOME: join(folder, "xdg-data"),
    XDG_CONFIG_HOME: join(folder, "xdg-config"),
    XDG_CACHE_HOME: join(folder, "xdg-cache"),
    HOME: join(folder, "home"),
  };
  mkdirSync(env.HOME, { recursive: true });
  const common = ["--config", config, "--user-data-dir", data, "--extensions-dir", extensions];
  execFileSync(program, [...common, "--install-extension", vsix], { env, stdio: ["ignore", "ignore", "inherit"] });
  const port = await free_port();
  const child = spawn(program, [...common, "--bind-addr", `127.0.0.1:${port}`, "--auth", "none", "--disable-telemetry",
                                "--disable-update-check", "--disable-workspace-trust", workspace],
                      { env, stdio: ["ignore", "pipe", "pipe"], detached: true });
  let log = "";
  child.stdout.on("data", (chunk) => { log += chunk; });
  child.stderr.on("data", (chunk) => { log += chunk; });
  const url = `http://127.0.0.1:${port}`;
  for (let waited = 0; ; waited += 200) {
    try {
      if ((await fetch(url + "/healthz")).ok)
        break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null || waited > 60000)
      throw new Error("code-server did not start:\n" + log);
    await new Promise((r) => setTimeout(r, 200));
  }
  return {
    url: `${url}/?folder=${encodeURIComponent(workspace)}`,
    pid: child.pid,
    log: () => log,
    close: () => new Promise((resolve) => {
      if (child.exitCode !== null)
        return resolve();
      child.once("exit", resolve);
      process.kill(-child.pid, "SIGTERM");
    }),
  };
}

/// The checks that failed, and the requests of the pages to anywhere but
/// 127.0.0.1, of this test run.
export const failures = [];
export const outside = [];

export function check(condition, what) {
  console.log(`${condition ? "ok  " : "FAIL"} ${what}`);
  if (!condition)
    failures.push(what);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/// Waits until `probe` (run in the page) gives a true value; that value, or
/// null after `ms`.
export async function until(page, probe, arg, ms = 20000) {
  try {
    const handle = await page.waitForFunction(probe, { timeout: ms, polling: 200 }, arg);
    return await handle.jsonValue();
  } catch {
    return null;
  }
}

/// Opens the command palette and types `typed` into it.
export async function open_palette(page, typed) {
  await page.keyboard.down("Control");
  await page.keyboard.down("Shift");
  await page.keyboard.press("P");
  await page.keyboard.up("Shift");
  await page.keyboard.up("Control");
  await page.waitForSelector(ui.quick_input, { visible: true });
  await page.keyboard.type(typed);
}

/// Puts the cursor of the editor at `line`:`column` (from 1) with Go to Line.
export async function go_to_line(page, line, column) {
  await page.keyboard.down("Control");
  await page.keyboard.press("g");
  await page.keyboard.up("Control");
  await page.waitForSelector(ui.quick_input, { visible: true });
  await page.keyboard.type(`${line}:${column}`);
  await page.keyboard.press("Enter");
  await until(page, (s) => document.querySelector(s.status)?.textContent.includes(s.where) || null,
              { status: ui.cursor_position, where: `Ln ${line}, Col ${column}` }, 5000);
}

/// The settings of every test's VS Code: nothing shown or asked that the
/// test did not open, nothing saved or fetched behind its back.
export const test_settings = {
  "workbench.startupEditor": "none",
  "workbench.tips.enabled": false,
  "workbench.enableExperiments": false,
  "extensions.ignoreRecommendations": true,
  "telemetry.telemetryLevel": "off",
  "update.mode": "none",
  "git.enabled": false,
  "security.workspace.trust.enabled": false,
  "editor.hover.delay": 100,
  "editor.inlayHints.enabled": "off",
  "files.autoSave": "off",
};

/// A runner of code-servers: `(name, workspace, settings, body)` starts
/// code-server with the extension of `vsix` on `workspace` in the folder
/// `name` of `run`, opens it in Chromium and runs `body(page, server,
/// browser)` once the Explorer shows; an exception is a failure.
export function code_server_runner(install_dir, vsix, run) {
  return async (name, workspace, settings, body) => {
    const server = await start_code_server(install_dir, join(run, name), vsix, workspace, settings);
    const { browser, close } = await launch_browser();
    try {
      // The clipboard is how a test reads a document's text whole.
      await browser.defaultBrowserContext().overridePermissions(new URL(server.url).origin,
                                                                ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
      const page = await browser.newPage();
      await page.setViewport({ width: 1400, height: 900 });
      page.on("request", (request) => {
        const url = new URL(request.url());
        if (/^(https?|wss?):$/.test(url.protocol) && url.hostname !== "127.0.0.1")
          outside.push(request.url());
      });
      await page.goto(server.url, { waitUntil: "domcontentloaded" });
      await page.waitForSelector(ui.explorer_row, { timeout: 60000 });
      await sleep(1500);
      await body(page, server, browser);
    } catch (error) {
      failures.push(String(error));
      console.log(error);
      await (await browser.pages()).at(-1)?.screenshot({ path: join(run, name + "-failure.png") }).catch(() => {});
    } finally {
      await close();
      await server.close();
    }
  };
}

/// Ends a test run: no request left the machine, and no check failed (the
/// run's folder is kept for a look) or all passed (it is removed).
export function finish(run, passed) {
  check(outside.length === 0, `no request leaves 127.0.0.1${outside.length ? ": " + outside.slice(0, 5).join(" ") : ""}`);
  if (failures.length > 0) {
    console.log(`${failures.length} checks failed; code-server's files (logs under */data/logs) are in ${run}`);
    process.exit(1);
  }
  rmSync(run, { recursive: true, force: true });
  console.log(passed);
}
