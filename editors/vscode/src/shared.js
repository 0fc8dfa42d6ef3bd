// What the extension's two builds share: the language client's options,
// the image formats the manifest names (made from the core's table at
// build time), and the reading of listings and images for display.
const vscode = require("vscode");

/// The client's options; `warnings_on` says whether warnings are shown.
function client_options(warnings_on) {
  return {
    documentSelector: [{ language: "assemble" }],
    middleware: {
      handleDiagnostics(uri, diagnostics, next) {
        next(uri, warnings_on() ? diagnostics : diagnostics.filter((d) => d.severity !== vscode.DiagnosticSeverity.Warning));
      },
    },
  };
}

/// The image formats, [{name, extension}], in the core's order (written
/// from the core's table at build time).
const image_formats = require("../dist/image_formats.json");

/// The row of `listing` (0-based) that shows source line `line` (1-based),
/// or null. A row that starts a source line holds its number in the first
/// column, right-aligned; the rows that continue a line leave it blank.
function listing_line_for(listing, line) {
  const rows = listing.split("\n");
  const first = /^( *\d+) /.exec(rows[0] ?? "");
  if (first === null)
    return null;
  const width = first[1].length;
  for (let row = 0; row < rows.length; ++row) {
    const number = rows[row].slice(0, width).trim();
    if (number !== "" && Number(number) === line)
      return row;
  }
  return null;
}

/// An image as text: a text format as it is, a binary one as rows of
/// sixteen bytes in hexadecimal.
function show_image_text(bytes) {
  if (!bytes.some((b) => b < 0x09 || (b > 0x0d && b < 0x20) || b > 0x7e))
    return bytes.toString("latin1");
  let text = "";
  for (let offset = 0; offset < bytes.length; offset += 16) {
    const row = [...bytes.subarray(offset, offset + 16)].map((b) => b.toString(16).padStart(2, "0"));
    text += offset.toString(16).padStart(8, "0") + "  " + row.join(" ") + "\n";
  }
  return text;
}

module.exports = { client_options, image_formats, listing_line_for, show_image_text };
