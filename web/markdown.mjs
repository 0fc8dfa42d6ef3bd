// Renders the language reference to a page at build time. It reads the
// Markdown that docs/ uses and no more: headings, paragraphs, lists, tables,
// fenced and indented code, and inline code, emphasis and links. A code
// block may scroll sideways, so it takes the keyboard focus too.

const escape = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

function inline(text) {
  // Code spans first, so that nothing inside them is read as markup.
  return text
    .split(/(`[^`]*`)/)
    .map((piece) => {
      if (piece.startsWith("`") && piece.endsWith("`") && piece.length >= 2)
        return "<code>" + escape(piece.slice(1, -1)) + "</code>";
      return escape(piece)
        .replace(/\*\*([^*]+)\*\*/g, "<strong>$1</strong>")
        .replace(/\*([^*\s][^*]*)\*/g, "<em>$1</em>")
        .replace(/\[([^\]]+)\]\(([^)\s]+)\)/g, '<a href="$2">$1</a>');
    })
    .join("");
}

const table_cells = (line) => line.trim().replace(/^\|/, "").replace(/\|$/, "").split("|").map((cell) => cell.trim());

/// The whole HTML page for the Markdown text `source`.
export function render_markdown(source, title) {
  const lines = source.split("\n");
  const out = [];
  let i = 0;
  const starts_block = (line) => /^(#{1,6} |```|\s*[-*] |\s*\d+\. |\|)/.test(line) || line.startsWith("    ");
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === "") {
      i++;
    } else if (line.startsWith("```")) {
      const language = line.slice(3).trim();
      const body = [];
      for (i++; i < lines.length && !lines[i].startsWith("```"); i++)
        body.push(lines[i]);
      i++;
      out.push(`<pre class="${escape(language || "text")}" tabindex="0"><code>${escape(body.join("\n"))}</code></pre>`);
    } else if (line.startsWith("    ")) {
      const body = [];
      for (; i < lines.length && (lines[i].startsWith("    ") || lines[i].trim() === ""); i++)
        body.push(lines[i].slice(4));
      while (body.length && body[body.length - 1].trim() === "")
        body.pop();
      out.push(`<pre tabindex="0"><code>${escape(body.join("\n"))}</code></pre>`);
    } else if (/^#{1,6} /.test(line)) {
      const level = line.indexOf(" ");
      const text = line.slice(level + 1);
      const id = text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "");
      out.push(`<h${level} id="${id}">${inline(text)}</h${level}>`);
      i++;
    } else if (line.startsWith("|")) {
      const header = table_cells(line);
      i += 2; // the header and its rule
      const rows = [];
      for (; i < lines.length && lines[i].startsWith("|"); i++)
        rows.push(table_cells(lines[i]));
      out.push("<table><thead><tr>" + header.map((cell) => `<th>${inline(cell)}</th>`).join("") + "</tr></thead><tbody>"
        + rows.map((row) => "<tr>" + row.map((cell) => `<td>${inline(cell)}</td>`).join("") + "</tr>").join("")
        + "</tbody></table>");
    } else if (/^\s*([-*]|\d+\.) /.test(line)) {
      const ordered = /^\s*\d+\. /.test(line);
      const items = [];
      for (; i < lines.length && lines[i].trim() !== "" && !lines[i].startsWith("```"); i++) {
        if (/^\s*([-*]|\d+\.) /.test(lines[i]))
          items.push(lines[i].replace(/^\s*([-*]|\d+\.) /, ""));
        else
          items[items.length - 1] += " " + lines[i].trim();
      }
      const tag = ordered ? "ol" : "ul";
      out.push(`<${tag}>` + items.map((item) => `<li>${inline(item)}</li>`).join("") + `</${tag}>`);
    } else {
      const body = [];
      for (; i < lines.length && lines[i].trim() !== "" && !starts_block(lines[i]); i++)
        body.push(lines[i].trim());
      out.push(`<p>${inline(body.join(" "))}</p>`);
    }
  }
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escape(title)}</title>
<style>
body { max-width: 52em; margin: 0 auto; padding: 1em; font: 15px/1.5 system-ui, "DejaVu Sans", sans-serif; color: #1e1e1c; }
pre { background: #f3f3f0; padding: 0.6em 0.8em; overflow-x: auto; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.92em; }
table { border-collapse: collapse; }
th, td { border: 1px solid #d6d6d0; padding: 0.2em 0.6em; text-align: left; }
</style>
</head>
<body>
<nav><a href="index.html">Back to the playground</a> · <a href="language.md">Markdown source</a></nav>
<main>
${out.join("\n")}
</main>
</body>
</html>
`;
}
