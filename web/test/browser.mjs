// What the browser tests stand on: a static server for the built page on
// 127.0.0.1 and a headless Chromium driven by puppeteer-core. Nothing here
// downloads a browser: Chromium is the one installed on the machine.
import { createServer } from "node:http";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, extname, join, normalize, resolve } from "node:path";
import puppeteer from "puppeteer-core";

const content_types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".md": "text/plain; charset=utf-8",
  ".png": "image/png",
};

/// Serves the files of `folder` on 127.0.0.1 at a free port; resolves to
/// { url, close }.
export function serve_folder(folder) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname);
    const file = normalize(join(root, path.endsWith("/") ? path + "index.html" : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    let body;
    try {
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": content_types[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => done({
      url: `http://127.0.0.1:${server.address().port}/`,
      // Open connections are cut, so that the page sees a server gone.
      close: () => new Promise((closed) => {
        server.close(closed);
        server.closeAllConnections();
      }),
    }));
  });
}

/// The Chromium to drive: $CHROMIUM, else chromium (or chromium-browser)
/// on PATH, else Debian's /usr/bin/chromium.
export function find_chromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser"])
    for (const folder of (process.env.PATH ?? "").split(delimiter).filter(Boolean)) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not in this folder
      }
    }
  return "/usr/bin/chromium";
}

/// Starts headless Chromium with a fresh profile; resolves to { browser,
/// close }. The flags keep it off the network, which this machine closes.
export async function launch_browser() {
  const profile = mkdtempSync(join(tmpdir(), "playground-profile-"));
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start as root with its sandbox on; a user's run
  // keeps it.
  if (process.getuid?.() === 0)
    args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: find_chromium(),
    headless: true,
    args,
    ignoreDefaultArgs: ["--enable-automation"],
    protocolTimeout: 120000,
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
