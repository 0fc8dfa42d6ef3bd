// A real VS Code for the tests: code-server (VS Code served to a browser)
// on 127.0.0.1 at a free port, with the extension installed from its .vsix,
// every file of its own in a folder of the run, no marketplace and no
// telemetry, and headless Chromium on its page.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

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
