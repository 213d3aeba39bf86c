// The page's pool of workers: frames painted with the window points its workers project are still
// morvane-render's pictures of the same clicks, for any number of workers, and without workers the
// page draws the same frames itself.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
    browser, chooseByMouse, clickCanvas, data, expectSameAsRender, folder, openPage, renderOrThrow, useBrowser,
    viewerPage,
} from "./support.mjs";

const surf40 = join(data, "surf40.dat");
useBrowser();

// The page's pool for every surface, of this many workers (the page's own choice when undefined).
const poolOf = (workers) => `window.morvane = { poolVertices: 1${workers === undefined ? "" : ", poolWorkers: " + workers} };`;
const poolFrames = (page) => page.evaluate(() => window.morvane.poolFrames || 0);

// Runs action, then checks that the page drew a frame with the pool's points since.
async function pooled(page, action) {
    const before = await poolFrames(page);
    await action();
    await page.evaluate(() => window.morvane.framesDone());
    assert.ok(await poolFrames(page) > before, "a frame painted with the workers' points");
}

test("a view.html's frames painted with the pool's points are the tool's pictures, for one worker and for three", async () => {
    const view = join(folder, "pooled.html");
    const made = ["RotateObserverAzimuth=2", "Zoom=1"];
    renderOrThrow([surf40, "-o", view, ...made.flatMap((s) => ["--step", s])]);
    for (const workers of [1, 3]) {
        const { page, context, seen } = await openPage(browser, view, poolOf(workers));
        assert.ok(await poolFrames(page) > 0, `${workers}: the first frame is the pool's`);
        await expectSameAsRender(assert, page, folder, surf40, made);
        const steps = [...made];
        for (const [operation, clicks] of [["TranslationX", 2], ["RotateObserverElevation", -3], ["Zoom", -1],
            ["RotateLightAzimuth", 2], ["TranslationZ", -1], ["RotateObserverAzimuth", 12]]) {
            await chooseByMouse(page, "Operations", operation);
            await pooled(page, () => clickCanvas(page, clicks));
            steps.push(`${operation}=${clicks}`);
            await expectSameAsRender(assert, page, folder, surf40, steps);
        }
        await pooled(page, () => chooseByMouse(page, "Operations", "Reset"));
        steps.push("reset");
        await expectSameAsRender(assert, page, folder, surf40, steps);
        await chooseByMouse(page, "Operations", "RotateObserverElevation");
        await pooled(page, () => clickCanvas(page, 2));
        steps.push("RotateObserverElevation=2");
        // A colour change opens the surface again and replays the steps since the Reset.
        await pooled(page, () => page.selectOption("#colour", "grey"));
        await expectSameAsRender(assert, page, folder, surf40, steps, ["--colour", "grey"]);
        assert.deepEqual(seen.errors, []);
        await context.close();
    }
});

test("File > Open of a text grid, a resized window and the demonstration's end, with the pool", async () => {
    // Matrix text: opened at the first view, a void left out.
    const text = join(folder, "heights.txt");
    const rows = [];
    for (let i = 0; i < 23; ++i) {
        rows.push(Array.from({ length: 31 }, (_, j) => i === 7 && j === 9 ? "nan" : String(Math.round(100 * Math.sin(i / 4) * Math.cos(j / 5)) / 7)).join(" "));
    }
    writeFileSync(text, rows.join("\n") + "\n");
    const { page, context, seen } = await openPage(browser, viewerPage, poolOf(2));
    await pooled(page, async () => {
        await page.setInputFiles("#chooser", text);
        await page.waitForFunction(() => document.title.startsWith("heights.txt") && !window.morvane.busy);
    });
    await expectSameAsRender(assert, page, folder, text, []);
    await chooseByMouse(page, "Operations", "TranslationY");
    await pooled(page, () => clickCanvas(page, -2));
    await pooled(page, async () => {
        const width = await page.evaluate(() => document.getElementById("view").width);
        await page.setViewportSize({ width: 700, height: 650 });
        await page.waitForFunction((w) => document.getElementById("view").width !== w, width);
    });
    await expectSameAsRender(assert, page, folder, text, ["TranslationY=-2"]);

    // The demonstration paints its own frames, and ends on the first view with Zoom chosen.
    await chooseByMouse(page, "Additional", "Demo");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !window.morvane.busy, null, { timeout: 60000 });
    await pooled(page, () => clickCanvas(page, -1));
    await expectSameAsRender(assert, page, folder, text, ["reset", "Zoom=-1"]);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("without workers the page projects the same frames itself", async () => {
    const view = join(folder, "alone.html");
    renderOrThrow([surf40, "-o", view, "--step", "Zoom=2"]);
    for (const init of [poolOf(0), `${poolOf(3)} window.Worker = undefined;`]) {
        const { page, context, seen } = await openPage(browser, view, init);
        await chooseByMouse(page, "Operations", "TranslationX");
        await clickCanvas(page, 1);
        await expectSameAsRender(assert, page, folder, surf40, ["Zoom=2", "TranslationX=1"]);
        assert.equal(await poolFrames(page), 0, init);
        assert.deepEqual(seen.errors, []);
        await context.close();
    }
});

test("a 1000 x 1000 file opened by File > Open is drawn with the pool's points, off the page's thread", async () => {
    const large = join(folder, "large.dat");
    const lines = ["-0.8 1 0.5", "1000 1000"];
    for (let i = 0; i < 1000; ++i) {
        lines.push(Array.from({ length: 1000 }, (_, j) => (40 * Math.sin(i / 37) * Math.cos(j / 53) + i / 7 + Math.sqrt(j + 1)).toFixed(6)).join(" "));
    }
    writeFileSync(large, lines.join("\n") + "\n");
    // The page's own choice of workers, for a surface as large as the pool is for.
    const { page, context, seen } = await openPage(browser, viewerPage, "window.morvane = { poolWorkers: 2 };");
    await pooled(page, async () => {
        await page.setInputFiles("#chooser", large);
        await page.waitForFunction(() => document.title.startsWith("large.dat") && !window.morvane.busy, null, { timeout: 120000 });
    });
    await chooseByMouse(page, "Operations", "Zoom");
    await pooled(page, () => clickCanvas(page, 1));
    await expectSameAsRender(assert, page, folder, large, ["Zoom=1"]);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("gives a large surface's heap back when a small file follows it, its workers' too", async () => {
    const n = 1300;
    const rows = [];
    for (let i = 0; i < n; ++i) {
        rows.push(Array.from({ length: n }, (_, j) => ((i * 7 + j * 13) % 101) / 4).join(" "));
    }
    const large = join(folder, "large.txt");
    writeFileSync(large, rows.join("\n") + "\n");
    const small = join(folder, "small.csv");
    writeFileSync(small, "1,2,3\n2,3,4\n5,1,0\n");
    const { page, context, seen } = await openPage(browser, viewerPage, "window.morvane = { poolWorkers: 2 };");
    const openByChooser = async (file, name) => {
        const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
        await chooser.setFiles(file);
        await page.waitForFunction((n) => !window.morvane.busy && document.title.startsWith(n), name, { timeout: 120000 });
    };
    await openByChooser(large, "large.txt");
    const largeHeap = await page.evaluate(() => window.morvane.heapBytes());
    assert.ok(largeHeap > 128 * 1048576, `the large surface's heap: ${largeHeap} bytes`);
    assert.equal(await page.evaluate(() => window.morvane.workersRunning()), 2);
    await openByChooser(small, "small.csv");
    const smallHeap = await page.evaluate(() => window.morvane.heapBytes());
    assert.ok(smallHeap < 64 * 1048576, `after the small file the heap is ${smallHeap} bytes`);
    assert.equal(await page.evaluate(() => window.morvane.workersRunning()), 0, "the workers are let go");
    await expectSameAsRender(assert, page, folder, small, []);
    // The new program works on: its clicks are the viewer's.
    await chooseByMouse(page, "Operations", "Zoom");
    await page.locator("footer [data-step='1']").click();
    await expectSameAsRender(assert, page, folder, small, ["Zoom=1"]);
    assert.deepEqual(seen.errors, []);
    await context.close();
});
