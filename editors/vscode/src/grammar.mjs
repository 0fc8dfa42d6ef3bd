// The TextMate grammar and the snippets, made at build time from the
// language's facts (the JSON that language_facts prints from the core's
// tables), so that no mnemonic, register, directive or comment start is
// written here a second time.
//
// Each mnemonic's operands are read as its form in the table writes them
// ("rA, value(rB)"): registers, numbers or labels, and the text the
// assembler does not read left plain.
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

/// The kind of each operand of a form, from the way the table writes its
/// operands: "rA" a register, "label" or "value" a number or a label,
/// "code" a control code (always read as a number), "value(rB)" an offset
/// and a base register.
function operand_kinds(operands) {
  if (operands === "")
    return [];
  return operands.split(",").map((operand) => {
    const written = operand.trim();
    if (/^r[A-Z]$/.test(written))
      return "register";
    if (/\(r[A-Z]\)$/.test(written))
      return "value_and_base";
    return written === "code" ? "code" : "value";
  });
}

export function make_grammar(facts) {
  const i = facts.case_insensitive ? "(?i:" : "(?:";
  const comment = facts.comment_starts.map(escape).join("");
  const label_end = escape(facts.label_end);
  const blank = "[ \\t\\v\\f]";
  // An operand is cut at its first space, tab or carriage return (a vertical tab or a form
  // feed stays in it); what follows, up to the comma (or the line's end,
  // after the last operand), is not read. The last operand runs to the
  // line's end before that cut, so a comma after it is part of it.
  const word = `([^ \\t\\r,${comment}]*)`;
  const last_word = `([^ \\t\\r${comment}]*)`;
  const rest = `([^,${comment}]*)`;
  const last_rest = `([^${comment}]*)`;
  const value_before_base = `([^ \\t,()${comment}]*)`;
  const base = `([^ \\t\\r,()${comment}]*)`;
  const registers = alternatives(facts.registers);
  const starts = escape(facts.numbers.starts);
  // Every name a statement may begin with, and a word that is none of them.
  const every_name = alternatives([...facts.mnemonics.map((m) => m.name), ...facts.directives.map((d) => d.name)]);
  const not_a_name = `(?!${i}(?:${every_name}))(?![^\\s${comment}]))`;
  // Inside an operand's capture, which starts after a blank, a comma or
  // a parenthesis and is matched whole.
  const from_start = "(?<![^\\s,(])";
  const register = { patterns: [{ match: `${from_start}${i}(?:${registers}))$`, name: "variable.other.register.assemble" }] };
  const value = {
    patterns: [
      { match: `${from_start}[${starts}].*`, name: "constant.numeric.decimal.assemble" },
      { match: `${from_start}.+`, name: "entity.name.function.label.reference.assemble" },
    ],
  };
  const number = { name: "constant.numeric.decimal.assemble" };
  const ignored = {};

  /// The rule of the statements of one operand layout, `kinds`, begun by
  /// one of `names`.
  function statement(names, kinds, name_scope) {
    let operands = "", captures = {}, group = 4;
    const capture = (what) => { captures[++group] = what; };
    captures[4] = { name: name_scope };
    kinds.forEach((kind, index) => {
      const last = index === kinds.length - 1;
      let slot;
      if (kind === "value_and_base") {
        // The offset is cut at its first blank too, but the base is looked
        // for at the parenthesis all the same.
        slot = `${value_before_base}([^,()${comment}]*)(?:(\\()${blank}*${base}(\\))?)?`;
        capture(value);
        capture(ignored);
        capture({ name: "punctuation.section.parens.begin.assemble" });
        capture(register);
        capture({ name: "punctuation.section.parens.end.assemble" });
      } else {
        slot = last ? last_word : word;
        capture(kind === "register" ? register : kind === "code" ? number : value);
      }
      slot += last ? last_rest : rest;
      capture(ignored);
      operands += (index === 0 ? `(?:${blank}+` : `(?:,${blank}*`) + slot;
    });
    operands += ")?".repeat(kinds.length);
    // A label, or a first word that names no statement before one that
    // does: a label that lacks its ':', as the server reads it.
    const label = `(?:([^ \\t\\r${label_end}${comment}]*)(${label_end})\\s*|${not_a_name}([^\\s${label_end}${comment}]+)[ \\t\\r]+(?=${i}(?:${every_name}))(?![^\\s${comment}])))?`;
    return {
      match: `^${blank}*${label}${i}(${alternatives(names)}))(?![^\\s${comment}])${operands}`,
      captures: {
        1: { name: "entity.name.function.label.definition.assemble" },
        2: { name: "punctuation.separator.label.assemble" },
        3: { name: "entity.name.function.label.definition.assemble" },
        ...captures,
      },
    };
  }

  // One rule for each layout of operands, the mnemonics of that layout in it.
  const layouts = new Map();
  for (const mnemonic of facts.mnemonics) {
    const kinds = operand_kinds(mnemonic.operands);
    const key = kinds.join(" ");
    if (!layouts.has(key))
      layouts.set(key, { kinds, names: [] });
    layouts.get(key).names.push(mnemonic.name);
  }
  const statements = [...layouts.values()].map(({ kinds, names }) => statement(names, kinds, "keyword.other.mnemonic.assemble"));
  statements.push(statement(facts.directives.map((d) => d.name), ["code"], "keyword.control.directive.assemble"));
  // A label alone on its line, or before a statement of no known name.
  statements.push({
    match: `^${blank}*([^ \\t\\r${label_end}${comment}]*)(${label_end})`,
    captures: {
      1: { name: "entity.name.function.label.definition.assemble" },
      2: { name: "punctuation.separator.label.assemble" },
    },
  });
  return {
    $schema: "https://raw.githubusercontent.com/martinring/tmlanguage/master/tmlanguage.json",
    name: "Assemble",
    scopeName: "source.assemble",
    fileTypes: [facts.source_extension.replace(/^\./, "")],
    patterns: [{ include: "#statement" }, { include: "#comment" }],
    repository: {
      comment: { match: `[${comment}].*$`, name: "comment.line.assemble" },
      statement: { patterns: statements },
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
