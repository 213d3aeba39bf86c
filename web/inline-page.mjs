// Makes the viewer page one self-contained file: the style, the program, the page's script and the
// bundled sample put in place of their markers in index.html.
// node inline-page.mjs index.html viewer.css viewer.js PROGRAM.js surf40.dat OUT.html
import { readFileSync, writeFileSync, renameSync } from "node:fs";

const [page, style, script, program, sample, output] = process.argv.slice(2);
if (!output) {
    console.error("usage: node inline-page.mjs index.html viewer.css viewer.js PROGRAM.js surf40.dat OUT.html");
    process.exit(2);
}

// The page is windows-1252, one character a byte: everything put in it must be ASCII, and nothing
// in a script may end it or open a comment that would change how the rest is read.
function checked(file, text) {
    const wide = text.search(/[^\x00-\x7f]/);
    if (wide >= 0) {
        throw new Error(`${file}: a character that is not ASCII at offset ${wide}`);
    }
    const closing = text.search(/<\/script|<!--|<script/i);
    if (closing >= 0) {
        throw new Error(`${file}: '${text.substr(closing, 9)}' at offset ${closing} would end its script element`);
    }
    return text;
}

const read = (file) => checked(file, readFileSync(file, "latin1"));
let html = readFileSync(page, "latin1");
const parts = [
    ["<!--viewer.css-->", `<style>\n${read(style)}</style>`],
    ["<!--program-->", `<script>\n${read(program)}\n</script>`],
    ["<!--viewer.js-->", `<script>\n${read(script)}</script>`],
    ["<!--surf40.dat-->", `<script type="text/plain" id="morvane-bundled" data-name="surf40.dat">${read(sample)}</script>`],
];
for (const [marker, text] of parts) {
    const at = html.indexOf(marker);
    if (at < 0 || html.indexOf(marker, at + 1) >= 0) {
        throw new Error(`${page}: ${marker} must stand once`);
    }
    html = html.slice(0, at) + text + html.slice(at + marker.length);
}
if (html.split("<!--morvane-surface-->").length !== 2) {
    throw new Error(`${page}: <!--morvane-surface--> must stand once, for view.html's surface`);
}
writeFileSync(output + ".tmp", html, "latin1");
renameSync(output + ".tmp", output);
