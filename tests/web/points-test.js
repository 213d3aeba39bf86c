// The page's pool under Node.js: a second instance that mirrors the view (morvane_points_only,
// morvane_set_view) gives window points that, painted by the first (morvane_paint_points), make
// the frame the first paints by itself, slice by slice in any number of slices.
//   node points-test.js MORVANE_JS DATA_DIR
const assert = require("assert/strict");
const fs = require("fs");
const path = require("path");

const [moduleFile, dataDir] = process.argv.slice(2);
const create = require(path.resolve(moduleFile));

function check(name, body) {
  return body().then(() => console.log("ok   " + name), (error) => {
    console.log("FAIL " + name + "\n" + error.stack);
    process.exitCode = 1;
  });
}

// morvane_open_binary's bytes of a grid: the light, the counts, the heights.
function gridBytes(light, rows, cols, height) {
  const bytes = new Uint8Array(32 + 8 * rows * cols);
  const view = new DataView(bytes.buffer);
  light.forEach((v, i) => view.setFloat64(8 * i, v, true));
  view.setUint32(24, rows, true);
  view.setUint32(28, cols, true);
  for (let i = 0; i < rows * cols; ++i) view.setFloat64(32 + 8 * i, height(Math.floor(i / cols), i % cols), true);
  return bytes;
}

const surf40 = (() => {
  const numbers = fs.readFileSync(path.join(dataDir, "surf40.dat"), "utf8").trim().split(/\s+/).map(Number);
  return gridBytes(numbers.slice(0, 3), numbers[3], numbers[4], (i, j) => numbers[5 + i * numbers[4] + j]);
})();
// Wider than tall, a void in it (NaN), opened at the first view of an input other than a surface data file.
const holed = gridBytes([0.3, -0.7, 0.6], 9, 17, (i, j) => (i === 4 && j === 6 ? NaN : Math.sin(i / 2) * 30 + j * 1.7));

function instance() {
  return create().then((m) => ({
    m,
    frame: () => {
      const p = m._morvane_pixels();
      return Buffer.from(m.HEAPU8.slice(p, p + m._morvane_width() * m._morvane_height() * 4));
    },
    open(bytes, firstView) {
      const at = m._malloc(bytes.length);
      m.HEAPU8.set(bytes, at);
      m._morvane_first_view_next(firstView ? 1 : 0);
      const failed = m._morvane_open_binary(at, bytes.length);
      m._free(at);
      assert.equal(failed, 0, failed ? m.UTF8ToString(failed) : "");
    },
    view: () => new Float64Array(m.HEAPU8.buffer.slice(m._morvane_view(), m._morvane_view() + 64)),
    setView(view) {
      const at = m._malloc(64);
      m.HEAPU8.set(new Uint8Array(view.buffer), at);
      assert.equal(m._morvane_set_view(at), 0);
      m._free(at);
    },
    // The window points of every vertex row, asked for in `slices` slices.
    points(slices) {
      const rows = m._morvane_vertex_rows();
      const cols = m._morvane_vertex_cols();
      const all = new Int32Array(2 * rows * cols);
      const share = Math.ceil(rows / slices);
      for (let first = 0; first < rows; first += share) {
        const count = Math.min(share, rows - first);
        const at = m._morvane_window_points(first, count);
        assert.notEqual(at, 0);
        all.set(new Int32Array(m.HEAPU8.buffer, at, 2 * count * cols), 2 * first * cols);
      }
      return all;
    },
    paintWith(points) {
      const at = m._malloc(4 * points.length);
      new Int32Array(m.HEAPU8.buffer).set(points, at / 4);
      const result = m._morvane_paint_points(at, points.length);
      m._free(at);
      return result;
    },
  }));
}

// Steps as the page's clicks: [operation index, clicks]; "reset" for Reset.
const steps = [[7, 2], [3, -3], [0, 2], [4, 9], [5, -2], [1, -1], [2, 3], [6, 1], "reset", [4, -2], [7, -1]];

(async () => {
  const [page, worker] = await Promise.all([instance(), instance()]);

  await check("a mirroring instance's points paint the page's own frame, after every step and in any slices", async () => {
    for (const [grid, firstView, size] of [[surf40, false, 750], [holed, true, 500], [surf40, false, 1031]]) {
      assert.equal(page.m._morvane_frame(size), 0);
      assert.equal(worker.m._morvane_frame(size), 0);
      worker.m._morvane_points_only(1);
      // Opening keeps the observer: the page's turned one goes to the worker before it opens.
      page.m._morvane_step(3, 2);
      worker.setView(page.view());
      page.open(grid, firstView);
      worker.open(grid, firstView);
      for (const step of steps) {
        if (step === "reset") {
          page.m._morvane_reset();
          worker.m._morvane_reset();
        } else {
          page.m._morvane_step(...step);
          worker.m._morvane_step(...step);
        }
        const own = page.frame();
        for (const slices of [1, 3, 7]) {
          assert.equal(page.paintWith(worker.points(slices)), 0);
          assert.ok(page.frame().equals(own), `${size}: after ${step} in ${slices} slices`);
        }
      }
    }
  });

  await check("points written in the page's own buffer paint the same frame, not copied again", async () => {
    page.m._morvane_step(4, 3);
    worker.m._morvane_step(4, 3);
    const own = page.frame();
    const points = worker.points(2);
    const at = page.m._morvane_points_buffer();
    assert.notEqual(at, 0);
    new Int32Array(page.m.HEAPU8.buffer).set(points, at / 4);
    assert.equal(page.m._morvane_paint_points(at, points.length), 0);
    assert.ok(page.frame().equals(own));
  });

  await check("a frame resized keeps its view, the mirror's too", async () => {
    page.m._morvane_resize(640);
    worker.m._morvane_resize(640);
    const own = page.frame();
    assert.equal(page.paintWith(worker.points(2)), 0);
    assert.ok(page.frame().equals(own));
  });

  await check("points outside the grid, or not two for every vertex, are refused and paint nothing", async () => {
    const rows = worker.m._morvane_vertex_rows();
    for (const [first, count] of [[-1, 2], [0, 0], [rows - 1, 2], [rows, 1], [0, rows + 1]]) {
      assert.equal(worker.m._morvane_window_points(first, count), 0, `${first}, ${count}`);
    }
    const own = page.frame();
    const points = worker.points(1);
    assert.equal(page.paintWith(points.subarray(0, points.length - 2)), -1);
    assert.equal(page.paintWith(new Int32Array(points.length + 2)), -1);
    assert.ok(page.frame().equals(own));
    // Without a surface there are no rows.
    assert.equal(worker.m._morvane_frame(750), 0);
    assert.equal(worker.m._morvane_vertex_rows(), 0);
    assert.equal(worker.m._morvane_window_points(0, 1), 0);
    assert.equal(worker.m._morvane_points_buffer(), 0);
  });

  await check("a mirroring instance paints nothing, and its clicks move the view as the page's", async () => {
    worker.m._morvane_points_only(1);
    worker.open(surf40, false);
    page.m._morvane_frame(750);
    page.open(surf40, false);
    const blank = worker.frame();
    worker.m._morvane_step(2, -4);
    worker.m._morvane_choose(7);
    worker.m._morvane_click(1);
    worker.m._morvane_paint();
    assert.ok(worker.frame().equals(blank));
    page.m._morvane_step(2, -4);
    page.m._morvane_choose(7);
    page.m._morvane_click(1);
    const own = page.frame();
    assert.equal(page.paintWith(worker.points(4)), 0);
    assert.ok(page.frame().equals(own));
  });
})();
