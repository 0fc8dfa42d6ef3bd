// The TextMate grammar and the snippets, made at build time from the
// language's facts (the JSON that language_facts prints from the core's
// tables), so that no mnemonic, register, directive or comment start is
// written here a second time.
//
// Scopes, one class for each semantic token type the server sends:
//   mnemonic          keyword.other.mnemonic
//   directive         keyword.control.directive
//   register          variable.other.register
//   label             entity.name.function.label (.definition / .reference)
//   number            constant.numeric.decimal
//   comment           comment.line

/// `text` with every regular-expression metacharacter escaped.
function escape(text) {
  return text.replace(/[.*+?^${}()|[\]\\/-]/g, "\\$&");
}

/// Alternatives that try a longer name first, so "addi" wins over "add".
function alternatives(names) {
  return [...names].sort((a, b) => b.length - a.length || (a < b ? -1 : 1)).map(escape).join("|");
}

export function make_grammar(facts) {
  const i = facts.case_insensitive ? "(?i:" : "(?:";
  const comment = facts.comment_starts.map(escape).join("");
  const label_end = escape(facts.label_end);
  // What ends a word of an operand: white space, a comma, a parenthesis of
  // lw's and sw's address, a comment start.
  const stop = `\\s,()${comment}`;
  const mnemonics = alternatives(facts.mnemonics.map((m) => m.name));
  const directives = alternatives(facts.directives.map((d) => d.name));
  const registers = alternatives(facts.registers);
  const starts = escape(facts.numbers.starts);
  return {
    $schema: "https://raw.githubusercontent.com/martinring/tmlanguage/master/tmlanguage.json",
    name: "Assemble",
    scopeName: "source.assemble",
    fileTypes: [facts.source_extension.replace(/^\./, "")],
    patterns: [{ include: "#comment" }, { include: "#statement" }, { include: "#operand" }],
    repository: {
      comment: { match: `[${comment}].*$`, name: "comment.line.assemble" },
      // The first word of a line is a label when a ':' ends it; the
      // statement may follow the ':' at once.
      statement: {
        match: `^[ \\t\\v\\f]*(?:([^\\s${label_end}${comment}]+)(${label_end})\\s*)?` +
          `(?:${i}(${mnemonics}))(?![^${stop}])|${i}(${directives}))(?![^${stop}]))?`,
        captures: {
          1: { name: "entity.name.function.label.definition.assemble" },
          2: { name: "punctuation.separator.label.assemble" },
          3: { name: "keyword.other.mnemonic.assemble" },
          4: { name: "keyword.control.directive.assemble" },
        },
      },
      operand: {
        patterns: [
          { match: `${i}(?:${registers}))(?![^${stop}])`, name: "variable.other.register.assemble" },
          { match: `(?<![^${stop}])[${starts}][^${stop}]*`, name: "constant.numeric.decimal.assemble" },
          { match: `(?<![^${stop}])[^${stop}${starts}][^${stop}]*`, name: "entity.name.function.label.reference.assemble" },
        ],
      },
    },
  };
}

/// One snippet for each mnemonic's form: its operands, as the table writes
/// them ("rA, value(rB)"), with each operand name a tab stop.
export function make_snippets(facts) {
  const snippets = {};
  for (const mnemonic of facts.mnemonics) {
    let stop = 0;
    const operands = mnemonic.operands.replace(/[A-Za-z][A-Za-z0-9]*/g, (name) => `\${${++stop}:${name}}`);
    snippets[mnemonic.name] = {
      prefix: mnemonic.name,
      body: operands === "" ? mnemonic.name : `${mnemonic.name} ${operands}`,
      description: `${mnemonic.name} ${mnemonic.operands}`.trim(),
    };
  }
  for (const directive of facts.directives)
    snippets[directive.name] = {
      prefix: directive.name,
      body: `${directive.name} \${1:value}`,
      description: `${directive.name} value (${directive.min}..${directive.max})`,
    };
  return snippets;
}
