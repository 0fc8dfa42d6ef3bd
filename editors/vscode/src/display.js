// Listings and images as the extension shows them; plain functions of
// text and bytes, which the tests use too.
/// The row of `listing` (0-based) that shows source line `line` (1-based),
/// or null. A row that starts a source line holds its number in the first
/// column, right-aligned; the rows that continue a line leave it blank.
function listing_line_for(listing, line) {
  const rows = listing.split("\n");
  // The extended language's listing starts with a line that names it.
  const start = rows.findIndex((row) => /^ *\d+ /.test(row));
  if (start < 0)
    return null;
  const width = /^( *\d+) /.exec(rows[start])[1].length;
  for (let row = start; row < rows.length; ++row) {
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

module.exports = { listing_line_for, show_image_text };
