// The page's figures, measured in Debian's Chromium (run by hand: node tests/browser/bench.mjs):
// the first frame of surf40.dat from the navigation's start, the longest task of the page while a
// 1000 x 1000 and a 2000 x 2000 file open and its heap after them, one click at 1000 x 1000, the
// size of view.html, and the page's peak memory at 1000 x 1000 against morvane-render's.
import { spawnSync } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { data, fileSize, launch, openPage, removeScratch, render, renderOrThrow, scratch, viewerPage } from "./support.mjs";

const folder = scratch();
const browser = await launch();
// A smooth surface data file of n x n heights.
function surfaceFile(file, n) {
    const lines = ["-0.8 1 0.5", `${n} ${n}`];
    for (let i = 0; i < n; ++i) {
        lines.push(Array.from({ length: n }, (_, j) => String(40 * Math.sin(i / 37) * Math.cos(j / 53) + i / 7 + Math.sqrt(j + 1))).join(" "));
    }
    writeFileSync(file, lines.join("\n") + "\n");
}
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The renderer processes' peak resident memory, in kB (Chromium runs one page in one of them).
function rendererPeaks() {
    const peaks = new Map();
    for (const pid of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
        try {
            if (!readFileSync(`/proc/${pid}/cmdline`, "latin1").includes("--type=renderer")) {
                continue;
            }
            const hwm = /VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "latin1"));
            peaks.set(pid, Number(hwm[1]));
        } catch {
            // gone meanwhile
        }
    }
    return peaks;
}

try {
    // Both times count from the navigation's start: the page may draw before its load event, so
    // a time after that event could be negative.
    const first = [];
    const loads = [];
    for (let i = 0; i < 7; ++i) {
        const { page, context } = await openPage(browser, viewerPage);
        const { frame, load } = await page.evaluate(() => ({
            frame: window.morvane.firstFrameAt,
            load: performance.getEntriesByType("navigation")[0].loadEventStart,
        }));
        first.push(frame);
        loads.push(load);
        await context.close();
    }
    console.log(`first frame of surf40.dat: median ${median(first).toFixed(1)} ms after the navigation's start ` +
        `(of ${first.map((t) => t.toFixed(1)).join(", ")}); the load event at median ${median(loads).toFixed(1)} ms`);

    const large = join(folder, "large.dat");
    surfaceFile(large, 1000);
    const huge = join(folder, "huge.dat");
    surfaceFile(huge, 2000);
    const view = join(folder, "large.html");
    renderOrThrow([large, "-o", view]);
    const small = join(folder, "surf40.html");
    renderOrThrow([join(data, "surf40.dat"), "-o", small]);
    console.log(`view.html: surf40.dat ${fileSize(small)} bytes; 1000 x 1000 ${fileSize(view)} bytes, ${(fileSize(view) / 8e6).toFixed(3)} x its doubles`);

    // The page's long tasks while a large file opens by File > Open (read in the worker), and the
    // program's heap with it open and after a small file follows it (the large one closed).
    for (const [file, n] of [[large, 1000], [huge, 2000]]) {
        const { page, context } = await openPage(browser, viewerPage);
        await page.evaluate(() => {
            window.longTasks = [];
            new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
                .observe({ type: "longtask" });
        });
        const start = Date.now();
        await page.setInputFiles("#chooser", file);
        await page.waitForFunction(() => /^(large|huge)\.dat/.test(document.title) && !window.morvane.busy, null, { timeout: 300000 });
        await page.evaluate(() => window.morvane.framesDone && window.morvane.framesDone());
        const opened = Date.now() - start;
        const tasks = await page.evaluate(() => window.longTasks);
        const heapOpen = await page.evaluate(() => window.morvane.heapBytes());
        await page.setInputFiles("#chooser", join(data, "surf40.dat"));
        await page.waitForFunction(() => document.title.startsWith("surf40.dat") && !window.morvane.busy, null, { timeout: 120000 });
        const heapAfter = await page.evaluate(() => window.morvane.heapBytes());
        console.log(`opening the ${n} x ${n} file: ${opened} ms; the page's long tasks ${tasks.map((t) => t.toFixed(0)).join(", ") || "none"} ms` +
            (tasks.length ? `, the longest ${Math.max(...tasks).toFixed(0)} ms` : "") +
            `; the program's heap ${Math.round(heapOpen / 1024)} kB, after surf40.dat follows it ${Math.round(heapAfter / 1024)} kB`);
        await context.close();
    }

    // A blank page's renderer, for what Chromium itself takes.
    const blankBefore = rendererPeaks();
    const blank = await browser.newContext();
    await (await blank.newPage()).goto("about:blank");
    const blankPeak = Math.max(...[...rendererPeaks()].filter(([pid]) => !blankBefore.has(pid)).map(([, kb]) => kb));
    await blank.close();

    const before = rendererPeaks();
    const { page, context } = await openPage(browser, view);
    const carried = await page.evaluate(() => ({
        frame: window.morvane.firstFrameAt,
        load: performance.getEntriesByType("navigation")[0].loadEventStart,
    }));
    console.log(`first frame of the 1000 x 1000 view.html: ${carried.frame.toFixed(1)} ms after the navigation's start, ` +
        `${(carried.frame - carried.load).toFixed(1)} ms after the load event`);
    const { clicks, copies } = await page.evaluate(async () => {
        const canvas = document.getElementById("view");
        // The copy to the canvas timed apart from the frame in WebAssembly.
        const put = CanvasRenderingContext2D.prototype.putImageData;
        let copy = 0;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
            const start = performance.now();
            put.apply(this, args);
            copy += performance.now() - start;
        };
        const times = [];
        const copies = [];
        for (let i = 0; i < 5; ++i) {
            copy = 0;
            const start = performance.now();
            // A key steps at once, as the right (+) and left (-) buttons do; the frame is the canvas's.
            canvas.dispatchEvent(new KeyboardEvent("keydown", { key: i % 2 === 0 ? "+" : "-", bubbles: true, cancelable: true }));
            // Up to the frame shown: a pool's frame comes after the key's task.
            if (window.morvane.framesDone) {
                await window.morvane.framesDone();
            }
            times.push(performance.now() - start);
            copies.push(copy);
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
        CanvasRenderingContext2D.prototype.putImageData = put;
        return { clicks: times, copies };
    });
    const list = (values) => values.map((t) => t.toFixed(1)).join(", ");
    console.log(`one click at 1000 x 1000: median ${median(clicks).toFixed(1)} ms, min ${Math.min(...clicks).toFixed(1)} ms ` +
        `(of ${list(clicks)}); of which the putImageData median ${median(copies).toFixed(1)} ms (of ${list(copies)})`);
    const heap = await page.evaluate(() => window.morvane.heapBytes());
    const peaks = [...rendererPeaks()].filter(([pid]) => !before.has(pid)).map(([, kb]) => kb);
    const pagePeak = Math.max(...peaks);
    await context.close();
    const native = spawnSync("/usr/bin/time", ["-f", "%M", render, large, "-o", join(folder, "large.png")],
        { encoding: "utf8", timeout: 120000 });
    const nativePeak = Number(native.stderr.trim().split("\n").pop());
    console.log(`peak memory at 1000 x 1000: page ${pagePeak} kB (its renderer process), morvane-render ${nativePeak} kB, ` +
        `${(pagePeak / nativePeak).toFixed(2)} x; a blank page's renderer ${blankPeak} kB, the page less it ` +
        `${((pagePeak - blankPeak) / nativePeak).toFixed(2)} x; the program's heap ${Math.round(heap / 1024)} kB, ` +
        `${(heap / 1024 / nativePeak).toFixed(2)} x`);
} finally {
    await browser.close();
    removeScratch(folder);
}
