// The page's program as a page drives it, under Node.js: morvane.js's C API (web/README.md).
//   node viewer-test.js MORVANE_JS DATA_DIR
const assert = require("assert/strict");
const fs = require("fs");
const path = require("path");

const [moduleFile, dataDir] = process.argv.slice(2);
const operations = ["TranslationX", "TranslationY", "TranslationZ", "RotateObserverAzimuth",
                    "RotateObserverElevation", "RotateLightAzimuth", "RotateLightElevation", "Zoom"];

function check(name, body) {
  try {
    body();
    console.log("ok   " + name);
  } catch (error) {
    console.log("FAIL " + name + "\n" + error.stack);
    process.exitCode = 1;
  }
}

require(path.resolve(moduleFile))().then((m) => {
  const frame = () => {
    const p = m._morvane_pixels();
    return Buffer.from(m.HEAPU8.slice(p, p + m._morvane_width() * m._morvane_height() * 4));
  };
  const message = (pointer) => (pointer ? m.UTF8ToString(pointer) : null);
  const open = (bytes, name) => {
    const pointer = m._malloc(Math.max(1, bytes.length));
    m.HEAPU8.set(bytes, pointer);
    const result = message(m.ccall("morvane_open", "number", ["number", "number", "string"],
                                   [pointer, bytes.length, name]));
    m._free(pointer);
    return result;
  };
  const openBinary = (bytes) => {
    const pointer = m._malloc(Math.max(1, bytes.length));
    m.HEAPU8.set(bytes, pointer);
    const result = message(m._morvane_open_binary(pointer, bytes.length));
    m._free(pointer);
    return result;
  };
  const white = Buffer.alloc(750 * 750 * 4, 0);
  for (let i = 0; i < 750 * 750; ++i) white.writeUInt32LE(0x00ffffff, 4 * i);

  check("the operations, in the menu's order", () => {
    assert.equal(m._morvane_operation_count(), operations.length);
    operations.forEach((name, i) => assert.equal(m.UTF8ToString(m._morvane_operation_name(i)), name));
    assert.equal(m._morvane_operation_name(8), 0);
    assert.equal(m._morvane_choose(8), -1);
    assert.equal(m._morvane_click(2), -1);
  });

  check("nothing drawn before a surface, then the bundled one", () => {
    assert.equal(m._morvane_operation(), -1);
    assert.equal(message(m._morvane_open_sample()), null);
    assert.equal(m._morvane_width(), 750);
    assert.ok(!frame().equals(white));
  });

  check("a step of N clicks is N clicks; Reset leaves no operation chosen", () => {
    m._morvane_reset();
    m._morvane_step(3, 3);
    const stepped = frame();
    assert.equal(m._morvane_operation(), 3);
    m._morvane_reset();
    assert.equal(m._morvane_operation(), -1);
    m._morvane_choose(3);
    assert.equal(m._morvane_operation(), 3);
    for (let i = 0; i < 3; ++i) m._morvane_click(1);
    assert.ok(frame().equals(stepped));
    m._morvane_click(0);
    assert.ok(!frame().equals(stepped));
    m._morvane_reset();
  });

  check("a file that cannot be read says where, as the render tool does, and keeps the surface", () => {
    m._morvane_step(7, 2);
    const before = frame();
    const cases = [
      ["a/b/bad.txt", "1 2 3\n4 x 6\n", "bad.txt:2: 'x' is not a number (value 2)"],
      ["ragged.csv", "1,2\n3,4,5\n", "ragged.csv:2: a row of 3 values, but the row on line 1 has 2 (every row must have as many)"],
      ["cut.dat", "-0.8 1 0.5\n3 3\n1 2 3\n", "cut.dat:4:1: reading stopped: expected a real number for height row 2, column 1"],
    ];
    for (const [name, text, expected] of cases) {
      const said = open(new TextEncoder().encode(text), name);
      assert.equal(said, expected, name);
      assert.ok(frame().equals(before), name);
      assert.equal(m._morvane_operation(), 7, name);
    }
  });

  check("matrix text opens and its notes are the render tool's", () => {
    assert.equal(open(new TextEncoder().encode("5 5\n5 5\n"), "flat.txt"), null);
    assert.match(m.UTF8ToString(m._morvane_notes()), /^flat.txt: the surface is flat: every height is 5\n/);
    assert.equal(open(new TextEncoder().encode("1 2 3\n"), "row.txt"), null);
    assert.match(m.UTF8ToString(m._morvane_notes()), /nothing to draw: row.txt gives 1 x 3 points/);
    assert.ok(frame().equals(white));
  });

  check("a view's binary heights draw as the surface data file they came from", () => {
    const numbers = fs.readFileSync(path.join(dataDir, "surf40.dat"), "utf8").trim().split(/\s+/).map(Number);
    const [lx, ly, lz, rows, cols] = numbers;
    const bytes = new Uint8Array(32 + 8 * rows * cols);
    const view = new DataView(bytes.buffer);
    [lx, ly, lz].forEach((v, i) => view.setFloat64(8 * i, v, true));
    view.setUint32(24, rows, true);
    view.setUint32(28, cols, true);
    numbers.slice(5).forEach((v, i) => view.setFloat64(32 + 8 * i, v, true));
    m._morvane_reset();
    m._morvane_open_sample();
    m._morvane_step(5, -4);
    const fromText = frame();
    m._morvane_reset();
    assert.equal(openBinary(bytes), null);
    m._morvane_step(5, -4);
    assert.ok(frame().equals(fromText));
    // Counts that the bytes do not hold, even where their product would overflow.
    assert.equal(openBinary(bytes.slice(0, 31)), "the view's heights are cut short");
    assert.match(openBinary(bytes.slice(0, bytes.length - 8)), /do not match their counts 40 x 40/);
    view.setUint32(24, 0xffffffff, true);
    view.setUint32(28, 0xffffffff, true);
    assert.match(openBinary(bytes), /do not match their counts/);
    assert.ok(frame().equals(fromText));
  });

  check("a view's binary heights keep their rows first: 3 x 5 is no 5 x 3", () => {
    const [rows, cols] = [3, 5];
    const heights = Array.from({length: rows * cols}, (_, i) => (i % cols) * 0.25 + Math.floor(i / cols) * 0.1);
    const text = new TextEncoder().encode(["0.5 -1 1", rows, cols, ...heights].join(" ") + "\n");
    const bytes = new Uint8Array(32 + 8 * rows * cols);
    const view = new DataView(bytes.buffer);
    [0.5, -1, 1].forEach((v, i) => view.setFloat64(8 * i, v, true));
    view.setUint32(24, rows, true);
    view.setUint32(28, cols, true);
    heights.forEach((v, i) => view.setFloat64(32 + 8 * i, v, true));
    m._morvane_reset();
    assert.equal(open(text, "wide.dat"), null);
    m._morvane_step(4, 3);
    const fromText = frame();
    m._morvane_reset();
    assert.equal(openBinary(bytes), null);
    m._morvane_step(4, 3);
    assert.ok(frame().equals(fromText));
    assert.match(openBinary(bytes.slice(0, bytes.length - 8)), /do not match their counts 3 x 5/);
  });
});
