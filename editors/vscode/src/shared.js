// What the extension's two builds share: the language client's options,
// the image formats the manifest names (made from the core's table at
// build time).
const vscode = require("vscode");

/// The client's options; `warnings_on` says whether warnings are shown,
/// `extended_on` whether the server reads the extended language. The
/// server takes the level when it starts and again from every change of
/// the "assemble" settings, and reads its open documents again.
function client_options(warnings_on, extended_on) {
  return {
    documentSelector: [{ language: "assemble" }],
    initializationOptions: () => ({ extended: extended_on() }),
    synchronize: { configurationSection: "assemble" },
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

module.exports = { client_options, image_formats };
