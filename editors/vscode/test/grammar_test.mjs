// The grammar against the server: on the examples, every seed program of
// the fuzzers (the test tables' sources) and the student-mistake programs, each
// character's TextMate scope class is the class of the server's semantic
// token there. On a line with an error or a warning, the characters the
// server classifies are compared too (a label that lacks its ':', an
// operand too many); those it leaves unclassified are not, since the
// server gives no token for the words of a statement the assembler
// refused, and the grammar colours them as they are written. One kind of
// token cannot be compared, as the table below says. The grammar is run
// by VS Code's own tokenizer, from the code-server install.
//
//   node grammar_test.mjs CODE_SERVER_DIR GRAMMAR.json ASSEMBLE_LSP
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const [install_dir, grammar_file, server_program] = process.argv.slice(2).map((p) => resolve(p));
const top = resolve(import.meta.dirname, "..", "..", "..");
const vscode_modules = join(install_dir, "node_modules", "code-server", "lib", "vscode", "node_modules");
const require = createRequire(join(vscode_modules, "index.js"));
const textmate = require("vscode-textmate");
const oniguruma = require("vscode-oniguruma");

// The scope class of each semantic token type the server's legend names.
const class_of_type = {
  keyword: "keyword.other.mnemonic",
  macro: "keyword.control.directive",
  variable: "variable.other.register",
  function: "entity.name.function.label",
  number: "constant.numeric.decimal",
  comment: "comment.line",
};
const classes = Object.values(class_of_type);

// Diagnostics whose marked text the server classifies by the language's
// level, which one grammar for both levels cannot know.
const read_by_level = {
  // `la $t0, 5`: a label named 5 in the base language (so an error), the
  // address 5 in the extended one; the grammar colours the number.
  "expected-label": "la's operand written as a number",
};

function scope_class(scopes) {
  for (let i = scopes.length - 1; i >= 0; --i) {
    const found = classes.find((c) => scopes[i].startsWith(c + "."));
    if (found)
      return found;
  }
  return null;
}

await oniguruma.loadWASM(readFileSync(join(vscode_modules, "vscode-oniguruma", "release", "onig.wasm")).buffer);
const registry = new textmate.Registry({
  onigLib: Promise.resolve({ createOnigScanner: (s) => new oniguruma.OnigScanner(s), createOnigString: (s) => new oniguruma.OnigString(s) }),
  loadGrammar: async () => textmate.parseRawGrammar(readFileSync(grammar_file, "utf8"), grammar_file),
});
const grammar = await registry.loadGrammar("source.assemble");

/// A language server over a pipe: request(method, params) resolves to the
/// result; notifications it sends are kept by method.
function start_server() {
  const child = spawn(server_program, [], { stdio: ["pipe", "pipe", "inherit"] });
  let buffer = Buffer.alloc(0), next_id = 1;
  const waiting = new Map(), notified = [];
  child.stdout.on("data", (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0)
        return;
      const length = Number(/Content-Length: (\d+)/i.exec(buffer.subarray(0, end).toString())[1]);
      if (buffer.length < end + 4 + length)
        return;
      const message = JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString("utf8"));
      buffer = buffer.subarray(end + 4 + length);
      if (message.id !== undefined && waiting.has(message.id)) {
        waiting.get(message.id)(message.result);
        waiting.delete(message.id);
      } else if (message.method)
        notified.push(message);
    }
  });
  const send = (message) => {
    const body = Buffer.from(JSON.stringify({ jsonrpc: "2.0", ...message }), "utf8");
    child.stdin.write(`Content-Length: ${body.length}\r\n\r\n`);
    child.stdin.write(body);
  };
  return {
    notified,
    request: (method, params) => new Promise((done) => {
      const id = next_id++;
      waiting.set(id, done);
      send({ id, method, params });
    }),
    notify: (method, params) => send({ method, params }),
    close: () => child.kill(),
  };
}

const server = start_server();
const legend = (await server.request("initialize", { capabilities: { general: { positionEncodings: ["utf-16"] } } }))
  .capabilities.semanticTokensProvider.legend;
server.notify("initialized", {});

const seeds = mkdtempSync(join(tmpdir(), "assemble-grammar-"));
execFileSync("python3", [join(top, "fuzz", "make_seeds.py"), seeds], { stdio: "ignore" });
// The student-mistake programs of the diagnostics' tests, beside them.
execFileSync("python3", ["-c", `
import pathlib, sys
sys.path.insert(0, sys.argv[1])
from student_mistakes import ROWS
for index, row in enumerate(ROWS):
    pathlib.Path(sys.argv[2], "mistake%03d.s" % index).write_text(row[0])
`, join(top, "tests"), seeds]);
const sources = readdirSync(seeds).sort().map((name) => ({ name, text: readFileSync(join(seeds, name), "latin1") }));
rmSync(seeds, { recursive: true, force: true });

let failures = 0, characters = 0, unclassified = 0, level_dependent = 0;
for (const [index, { name, text }] of sources.entries()) {
  const uri = `file:///seeds/${name}`;
  server.notify("textDocument/didOpen", { textDocument: { uri, languageId: "assemble", version: 1, text } });
  const tokens = (await server.request("textDocument/semanticTokens/full", { textDocument: { uri } })).data;
  const published = server.notified.filter((m) => m.method === "textDocument/publishDiagnostics" && m.params.uri === uri).at(-1);
  const diagnostics = published?.params.diagnostics ?? [];
  const flagged_lines = new Set(diagnostics.map((d) => d.range.start.line));
  // The characters of the diagnostics of read_by_level, as "line:character".
  const by_level = new Set();
  for (const d of diagnostics.filter((d) => d.code in read_by_level && d.range.start.line === d.range.end.line))
    for (let c = d.range.start.character; c < d.range.end.character; ++c)
      by_level.add(`${d.range.start.line}:${c}`);
  // Lines as the assembler and the server count them: a line feed ends one.
  const lines = text.split("\n");
  const expected = lines.map((line) => new Array(line.length).fill(null));
  for (let i = 0, line = 0, start = 0; i < tokens.length; i += 5) {
    line += tokens[i];
    start = tokens[i] === 0 ? start + tokens[i + 1] : tokens[i + 1];
    for (let c = start; c < start + tokens[i + 2] && c < expected[line].length; ++c)
      expected[line][c] = class_of_type[legend.tokenTypes[tokens[i + 3]]];
  }
  let state = textmate.INITIAL;
  for (const [number, line] of lines.entries()) {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    for (const token of result.tokens)
      for (let c = token.startIndex; c < token.endIndex && c < line.length; ++c) {
        const given = scope_class(token.scopes), wanted = expected[number][c];
        ++characters;
        if (given === wanted || /\s/.test(line[c]) && wanted === null)
          continue;
        if (flagged_lines.has(number) && wanted === null) {
          ++unclassified;
          continue;
        }
        if (by_level.has(`${number}:${c}`)) {
          ++level_dependent;
          continue;
        }
        if (failures++ < 20)
          console.log(`${name}:${number + 1}:${c + 1}: ${JSON.stringify(line)}: the grammar gives ${given}, the server ${wanted}`);
        break;
      }
  }
  server.notify("textDocument/didClose", { textDocument: { uri } });
  void index;
}
server.close();
if (failures > 0) {
  console.log(`${failures} lines where the grammar and the server differ`);
  process.exit(1);
}
console.log(`grammar: ${sources.length} programs, ${characters} characters, each of the class the server gives it, but ${unclassified} `
            + `on lines with a diagnostic that the server does not classify, and ${level_dependent} whose class depends on the language's level`);
