// A language server between a client and the real one, passing every byte
// through and writing one line for each message to LOG: the time it passed
// (ms since the epoch), "in" (to the server) or "out", its method (or
// "response"), its id, its size in bytes.
//
//   node bench/lsp_trace.mjs LOG PROGRAM [ARGUMENTS...]
import { spawn } from "node:child_process";
import { appendFileSync } from "node:fs";

const [log, program, ...args] = process.argv.slice(2);
const server = spawn(program, args, { stdio: ["pipe", "pipe", "inherit"] });

/// A reader of framed messages that logs each as it completes.
function tap(direction) {
  let buffer = Buffer.alloc(0);
  return (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      const end = buffer.indexOf("\r\n\r\n");
      if (end < 0)
        return;
      const length = Number(/Content-Length: *(\d+)/i.exec(buffer.subarray(0, end).toString())?.[1] ?? 0);
      if (buffer.length < end + 4 + length)
        return;
      const message = JSON.parse(buffer.subarray(end + 4, end + 4 + length).toString("utf8"));
      buffer = buffer.subarray(end + 4 + length);
      const time = (performance.timeOrigin + performance.now()).toFixed(1);
      appendFileSync(log, `${time} ${direction} ${message.method ?? "response"} ${message.id ?? "-"} ${length}\n`);
    }
  };
}
const to_server = tap("in"), from_server = tap("out");
process.stdin.on("data", (chunk) => {
  to_server(chunk);
  server.stdin.write(chunk);
});
process.stdin.on("end", () => server.stdin.end());
server.stdout.on("data", (chunk) => {
  from_server(chunk);
  process.stdout.write(chunk);
});
server.on("exit", (status) => process.exit(status ?? 1));
