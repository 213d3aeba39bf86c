// The bytes a page carries in its text (view.html's surface, the program's WebAssembly), as the
// render tool's writer and inline-page.mjs put them: one windows-1252 character a byte, a few bytes
// escaped, maybe deflated. viewer.js reads its blocks with morvaneBlockBytes and morvaneInflate.
const morvaneBlockBytes = (() => {
    "use strict";
    // windows-1252's characters of the bytes 0x80 to 0x9F, in the order of the bytes.
    const high = "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
        "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";
    // The byte of each 16-bit character: itself below 0x100 (but 0x80 to 0x9F, which stand only
    // for themselves where windows-1252 has no character there), windows-1252's above; 0 for any
    // other. A table, so that a large block costs one look-up a character.
    const byteOfCode = new Uint8Array(0x10000);
    for (let code = 0; code < 0x100; ++code) {
        byteOfCode[code] = code >= 0x80 && code < 0xa0 ? 0 : code;
    }
    for (let i = 0; i < high.length; ++i) {
        byteOfCode[high.charCodeAt(i)] = 0x80 + i;
    }

    // The bytes of a data block, as the render tool's writer put them in the page.
    return function blockBytes(text) {
        const bytes = new Uint8Array(text.length);
        let n = 0;
        for (let i = 0; i < text.length; ++i) {
            const code = text.charCodeAt(i);
            bytes[n++] = code === 0x1b ? text.charCodeAt(++i) - 0x40 : byteOfCode[code];
        }
        return bytes.subarray(0, n);
    };
})();

async function morvaneInflate(bytes) {
    "use strict";
    // Written in one piece: a Blob's stream would feed it in many small ones, each a task.
    const inflating = new DecompressionStream("deflate");
    const writer = inflating.writable.getWriter();
    writer.write(bytes).catch(() => {});
    writer.close().catch(() => {});
    return new Uint8Array(await new Response(inflating.readable).arrayBuffer());
}
