// The extension in VS Code's own Node (the extension host): the language
// server is the WebAssembly build of assemble-lsp, run by that Node, and
// the commands run the WebAssembly build of assemble, the command line's
// own program, so that the extension holds no native binary and every
// output and message is the command line's. assemble.server.path runs a
// native assemble-lsp instead. assemble.extended chooses the language's
// level for the server and the commands alike.
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { client_options, image_formats } = require("./shared.js");
const { listing_line_for, show_image_text } = require("./display.js");

let client = null;
let extension_context = null;

function program_path(program) {
  return extension_context.asAbsolutePath(path.join("dist", "programs", program + ".js"));
}

/// The extension host's own executable runs as Node with this variable set
/// (it is Electron in the desktop build).
function node_environment() {
  return { ...process.env, ELECTRON_RUN_AS_NODE: "1" };
}

/// Runs the WebAssembly `program` of the extension with `args` in `cwd`.
function run_program(program, args, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [program_path(program), ...args], { cwd, env: node_environment() });
    const stdout = [], stderr = [];
    child.stdout.on("data", (chunk) => stdout.push(chunk));
    child.stderr.on("data", (chunk) => stderr.push(chunk));
    child.on("error", reject);
    child.on("close", (status) => resolve({ status, stdout: Buffer.concat(stdout), stderr: Buffer.concat(stderr).toString("utf8") }));
  });
}

function settings() {
  return vscode.workspace.getConfiguration("assemble");
}

const warnings_on = () => settings().get("warnings", true);
const extended_on = () => settings().get("extended", false);

/// The options of the settings that every run of the assembler takes.
function language_options() {
  return [...(warnings_on() ? ["-W"] : []), ...(extended_on() ? ["--extended"] : [])];
}

function start_client() {
  const server_path = settings().get("server.path", "");
  // Over standard input and output, with no option added: the program
  // takes those of assemble-lsp alone.
  const server = server_path !== ""
    ? { command: server_path }
    : { command: process.execPath, args: [program_path("assemble-lsp")], options: { env: node_environment() } };
  client = new LanguageClient("assemble", "Assemble language server", { run: server, debug: server },
                              client_options(warnings_on, extended_on));
  return client.start();
}

async function restart_client() {
  if (client !== null) {
    const old = client;
    client = null;
    await old.stop().catch(() => {});
  }
  await start_client();
}

// The Problems panel's entries of the last Assemble, by source.
let assemble_problems = null;

/// The diagnostics of a json-format run, as the Problems panel shows them.
function problems_of(stderr, source) {
  let entries;
  try {
    entries = JSON.parse(stderr);
  } catch {
    return null;
  }
  return entries.map((entry) => {
    const line = Math.max(entry.line - 1, 0);
    const range = new vscode.Range(line, Math.max(entry.column - 1, 0), line, Math.max(entry.end_column - 1, entry.column));
    const problem = new vscode.Diagnostic(range, entry.message,
      entry.severity === "warning" ? vscode.DiagnosticSeverity.Warning : vscode.DiagnosticSeverity.Error);
    problem.source = "assemble";
    if (entry.code)
      problem.code = entry.code;
    if (Array.isArray(entry.notes) && entry.notes.length > 0)
      problem.relatedInformation = entry.notes.map((note) =>
        new vscode.DiagnosticRelatedInformation(new vscode.Location(source, range), typeof note === "string" ? note : note.message));
    return problem;
  });
}

function assembly_editor() {
  const editor = vscode.window.activeTextEditor;
  if (editor === undefined || editor.document.languageId !== "assemble") {
    vscode.window.showErrorMessage("Open an assembly source (.s) first.");
    return null;
  }
  return editor;
}

/// Assemble: writes the image beside the source, as `assemble` does, in
/// the format of the setting; errors go to the Problems panel, and a run
/// with an error writes nothing.
async function assemble_command() {
  const editor = assembly_editor();
  if (editor === null)
    return;
  const document = editor.document;
  if (document.uri.scheme !== "file") {
    vscode.window.showErrorMessage("Save the source as a file first: Assemble writes the image beside it.");
    return;
  }
  if (document.isDirty && !(await document.save()))
    return;
  const format = settings().get("image.format", "hex");
  const source = path.basename(document.uri.fsPath);
  const args = [...language_options(), "-f", format, "--error-format=json", "--max-errors=0", "--", source];
  const result = await run_program("assemble", args, path.dirname(document.uri.fsPath));
  const problems = problems_of(result.stderr, document.uri);
  assemble_problems.set(document.uri, problems ?? []);
  if (problems === null && result.stderr !== "")
    vscode.window.showErrorMessage(result.stderr.trim());
  if (result.status === 0)
    vscode.window.setStatusBarMessage(`Assembled ${source}`, 5000);
  else
    vscode.window.setStatusBarMessage(`${source}: not assembled, see the Problems panel`, 5000);
  return result.status;
}

/// Runs the assembler on the editor's text as it stands (saved or not), in
/// a folder of its own, with `options`; the program's result. Included
/// files are still found beside the source.
async function assemble_text(document, options) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "assemble-"));
  try {
    const on_disk = document.uri.scheme === "file";
    const name = on_disk ? path.basename(document.uri.fsPath) : "untitled.s";
    const source = name.includes(".s") ? name : name + ".s";
    fs.writeFileSync(path.join(folder, source), document.getText());
    const include = on_disk && extended_on() ? ["-I", path.dirname(document.uri.fsPath)] : [];
    return await run_program("assemble", [...language_options(), ...include, ...options, "--", source], folder);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// Read-only documents: the listings and images shown, by URI.
const shown = new Map();
const shown_changed = new vscode.EventEmitter();
const listings = new Map(); // source URI -> listing URI

function shown_uri(kind, document, extension) {
  const base = path.basename(document.uri.path).replace(/\..*$/, "") + extension;
  return vscode.Uri.from({ scheme: "assemble-" + kind, path: "/" + base, query: document.uri.toString() });
}

async function listing_text(document) {
  const result = await assemble_text(document, ["-l", "-", "-o", os.devNull]);
  return result.status === 0 ? result.stdout.toString("utf8") : result.stderr;
}

async function show_listing_command() {
  const editor = assembly_editor();
  if (editor === null)
    return;
  const uri = shown_uri("listing", editor.document, ".lst");
  shown.set(uri.toString(), await listing_text(editor.document));
  listings.set(editor.document.uri.toString(), uri);
  shown_changed.fire(uri);
  const listing = await vscode.workspace.openTextDocument(uri);
  await vscode.window.showTextDocument(listing, { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true, preview: false });
  follow_cursor(editor);
}

/// Shows, in the listing beside a source, the row of the cursor's line.
function follow_cursor(editor) {
  const uri = listings.get(editor.document.uri.toString());
  if (uri === undefined)
    return;
  const listing_editor = vscode.window.visibleTextEditors.find((e) => e.document.uri.toString() === uri.toString());
  if (listing_editor === undefined)
    return;
  const row = listing_line_for(listing_editor.document.getText(), editor.selection.active.line + 1);
  if (row === null)
    return;
  const range = listing_editor.document.lineAt(row).range;
  listing_editor.selection = new vscode.Selection(range.start, range.start);
  listing_editor.revealRange(range, vscode.TextEditorRevealType.InCenterIfOutsideViewport);
}

/// Makes the listing shown for `document` again, if one is.
async function update_listing(document) {
  const uri = listings.get(document.uri.toString());
  if (uri === undefined)
    return;
  shown.set(uri.toString(), await listing_text(document));
  shown_changed.fire(uri);
}

let refresh_timer = null;
function refresh_listing(document) {
  clearTimeout(refresh_timer);
  refresh_timer = setTimeout(() => update_listing(document), 300);
}

async function show_image_command(format) {
  const editor = assembly_editor();
  if (editor === null)
    return;
  if (format === undefined)
    format = await vscode.window.showQuickPick(image_formats.map((f) => f.name), { placeHolder: "The image's format" });
  const chosen = image_formats.find((f) => f.name === format);
  if (chosen === undefined)
    return;
  const result = await assemble_text(editor.document, ["-f", chosen.name, "-o", "-"]);
  const uri = shown_uri("image", editor.document, chosen.extension);
  shown.set(uri.toString(), result.status === 0 ? show_image_text(result.stdout) : result.stderr);
  shown_changed.fire(uri);
  const image = await vscode.workspace.openTextDocument(uri);
  await vscode.window.showTextDocument(image, { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true, preview: false });
}

function activate(context) {
  extension_context = context;
  // The palette lists the commands only where they are registered: the
  // browser entry has no command line to run them with.
  vscode.commands.executeCommand("setContext", "assemble.commandsRegistered", true);
  assemble_problems = vscode.languages.createDiagnosticCollection("assemble");
  const provider = { onDidChange: shown_changed.event, provideTextDocumentContent: (uri) => shown.get(uri.toString()) ?? "" };
  context.subscriptions.push(
    assemble_problems,
    vscode.workspace.registerTextDocumentContentProvider("assemble-listing", provider),
    vscode.workspace.registerTextDocumentContentProvider("assemble-image", provider),
    vscode.commands.registerCommand("assemble.assemble", assemble_command),
    vscode.commands.registerCommand("assemble.showListing", show_listing_command),
    vscode.commands.registerCommand("assemble.showImage", show_image_command),
    vscode.window.onDidChangeTextEditorSelection((event) => follow_cursor(event.textEditor)),
    vscode.workspace.onDidChangeTextDocument((event) => {
      if (event.document.languageId === "assemble") {
        assemble_problems.delete(event.document.uri);
        refresh_listing(event.document);
      }
    }),
    vscode.workspace.onDidChangeConfiguration((event) => {
      // The server's level follows assemble.extended by itself (the
      // client passes each change on); warnings are filtered here, so the
      // diagnostics shown are asked for again.
      if (event.affectsConfiguration("assemble.server.path") || event.affectsConfiguration("assemble.warnings"))
        restart_client();
      if (event.affectsConfiguration("assemble.extended") || event.affectsConfiguration("assemble.warnings"))
        for (const document of vscode.workspace.textDocuments)
          update_listing(document);
    }),
    { dispose: () => client?.stop() },
  );
  return start_client();
}

function deactivate() {
  return client?.stop();
}

module.exports = { activate, deactivate };
