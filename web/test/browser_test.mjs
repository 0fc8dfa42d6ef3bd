// Browser tests of the playground: the built page (web/dist) in headless
// Chromium, typed into as a user would, against the command-line programs
// built natively. What the page shows and downloads must be byte for byte
// what `assemble` writes for the same source and options. Each feature's
// checks are a file of their own (see helpers.mjs); this runs them all in
// one browser.
//
//   node test/browser_test.mjs        (from web/, after npm run build)
import { run_features } from "./helpers.mjs";
import examples from "./examples.test.mjs";
import editing from "./editing.test.mjs";
import files from "./files.test.mjs";
import largest from "./largest.test.mjs";
import diagnostics from "./diagnostics.test.mjs";
import server from "./server.test.mjs";
import layout from "./layout.test.mjs";
import storage from "./storage.test.mjs";
import panes from "./panes.test.mjs";
import bits from "./bits.test.mjs";
import format from "./format.test.mjs";

run_features([examples, editing, diagnostics, server, bits, format, files, panes, storage, largest, layout]).catch((error) => {
  console.log(`browser tests: FAILED, ${error.stack}`);
  process.exit(1);
});
