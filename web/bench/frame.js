// The page's figures under Node.js, beside bench/FrameBench.cpp's native ones (Google Benchmark,
// whose sources Debian does not ship, is not built for the web): the first frame of the bundled
// surf40.dat, and one click with its frame on the rolling 1000 x 1000 surface of frameAfterClick
// (a Zoom, in and out in turn), on the one thread the page has. Run by hand:
//   node --no-experimental-fetch web/bench/frame.js build/web/web/morvane.js
const path = require("path");
const createMorvane = require(path.resolve(process.argv[2] || "build/web/web/morvane.js"));

// The same heights as bench/FrameBench.cpp's writeGrid, as a surface data file.
function rollingSurface(n) {
  const lines = ["0.4 1 0.7", n + " " + n];
  for (let i = 0; i < n; ++i) {
    const row = [];
    for (let j = 0; j < n; ++j) {
      const u = (6.0 * i) / n;
      const v = (6.0 * j) / n;
      row.push((20 + 8 * Math.sin(u) * Math.cos(v) + 4 * Math.sin(2 * v)).toFixed(3));
    }
    lines.push(row.join(" "));
  }
  return new TextEncoder().encode(lines.join("\n") + "\n");
}

function open(m, bytes, name) {
  const pointer = m._malloc(bytes.length);
  m.HEAPU8.set(bytes, pointer);
  const failed = m.ccall("morvane_open", "number", ["number", "number", "string"], [pointer, bytes.length, name]);
  m._free(pointer);
  if (failed) throw new Error(m.UTF8ToString(failed));
}

// The median of runs of f, in milliseconds.
function median(runs, f) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    f(i);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

createMorvane().then((m) => {
  console.log("first frame of surf40.dat (read, model, paint): %s ms",
              median(20, () => m._morvane_open_sample()).toFixed(2));
  const n = 1000;
  const bytes = rollingSurface(n);
  console.log("open %d x %d (read, model, first frame): %s ms", n, n,
              median(3, () => open(m, bytes, "rolling.dat")).toFixed(1));
  m._morvane_choose(7);  // Zoom
  console.log("click and frame at %d x %d, one thread: %s ms", n, n,
              median(10, (i) => m._morvane_click(i % 2 === 0 ? 1 : 0)).toFixed(1));
  console.log("heap after: %s MB", (m.HEAPU8.length / 1048576).toFixed(0));
});
