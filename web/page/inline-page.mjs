// Makes the viewer page one self-contained file: the style, the program and the page's script put
// in place of their markers in index.html.
// node inline-page.mjs index.html viewer.css viewer.js PROGRAM.js OUT.html [SCRIPT.js...]
// (each SCRIPT.js goes before viewer.js, in the same script element)
import { readFileSync, writeFileSync, renameSync } from "node:fs";

const [page, style, script, program, output, ...helpers] = process.argv.slice(2);
if (!output) {
    console.error("usage: node inline-page.mjs index.html viewer.css viewer.js PROGRAM.js OUT.html");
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

// The bytes as the page carries them, one character a byte in the windows-1252 page: NUL, carriage
// return, '<' and the escape 0x1B itself written as 0x1B and the byte + 0x40 (as writers/ViewPageWriter
// writes view.html's heights).
function pageBytes(bytes) {
    const parts = [];
    let text = "";
    for (const byte of bytes) {
        text += byte === 0x00 || byte === 0x0d || byte === 0x3c || byte === 0x1b
            ? "\x1b" + String.fromCharCode(byte + 0x40) : String.fromCharCode(byte);
        if (text.length >= 0x10000) {
            parts.push(text);
            text = "";
        }
    }
    parts.push(text);
    return parts.join("");
}

// The WebAssembly of a single-file build is in its JavaScript as base64, a third larger than the
// bytes; carried as bytes it is 1.6 % larger, and the page compiles it at once, without a wait for
// decoding (the program gets it as Module.wasmBinary, which it uses before any data URI of its own),
// so that the first frame is drawn as the page loads.
function separateWasm(file, text) {
    const found = /(wasmBinaryFile\s*=\s*"data:application\/octet-stream;base64,)([A-Za-z0-9+/=]+)"/.exec(text);
    if (!found) {
        return { program: text, wasm: "" };
    }
    const wasm = Buffer.from(found[2], "base64");
    if (wasm.subarray(0, 4).toString("latin1") !== "\0asm") {
        throw new Error(`${file}: the data URI of the WebAssembly does not hold a module`);
    }
    const program = text.slice(0, found.index) + found[1] + '"' + text.slice(found.index + found[0].length);
    const block = `<script type="application/x-morvane-wasm" id="morvane-wasm" data-encoding="raw">` +
        `${pageBytes(wasm)}</script>\n`;
    return { program, wasm: block };
}
let html = readFileSync(page, "latin1");
const { program: programText, wasm: wasmBlock } = separateWasm(program, read(program));
const parts = [
    ["<!--viewer.css-->", `<style>\n${read(style)}</style>`],
    ["<!--program-->", `${wasmBlock}<script id="morvane-program">\n${programText}\n</script>`],
    ["<!--viewer.js-->", `<script>\n${[...helpers, script].map(read).join("\n")}</script>`],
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
