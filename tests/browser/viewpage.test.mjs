// view.html: morvane-render's page of one surface, opened from the disk with nothing else beside it.
import assert from "node:assert/strict";
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
    browser, clickCanvas, data, expectSameAsRender, fileSize, folder, openPage, renderOrThrow, runRender,
    useBrowser,
} from "./support.mjs";

const surf40 = join(data, "surf40.dat");
useBrowser();

const stepArguments = (steps) => steps.flatMap((s) => s === "reset" ? ["--reset"] : ["--step", s]);

// A smooth surface data file of rows x cols heights, none of them short decimals.
function surfaceFile(file, rows, cols) {
    const lines = ["-0.8 1 0.5", `${rows} ${cols}`];
    for (let i = 0; i < rows; ++i) {
        const row = new Array(cols);
        for (let j = 0; j < cols; ++j) {
            row[j] = String(40 * Math.sin(i / 37) * Math.cos(j / 53) + i / 7 + Math.sqrt(j + 1));
        }
        lines.push(row.join(" "));
    }
    writeFileSync(file, lines.join("\n") + "\n");
}

test("opens at the view after the steps, the last operation chosen, and steps on", async () => {
    const steps = ["Zoom=2", "TranslationY=-1", "RotateObserverAzimuth=-3"];
    const view = join(folder, "view.html");
    renderOrThrow([surf40, "-o", view, ...stepArguments(steps)]);
    assert.ok(fileSize(view) <= 1 << 20, `view.html of surf40.dat is ${fileSize(view)} bytes`);
    const { page, context, seen } = await openPage(browser, view);
    await expectSameAsRender(assert, page, folder, surf40, steps);
    assert.match(await page.locator("#status").textContent(), /^Operation: RotateObserverAzimuth/);
    await clickCanvas(page, 1);
    await expectSameAsRender(assert, page, folder, surf40, [...steps, "RotateObserverAzimuth=1"]);
    assert.deepEqual(seen.requests, [], "no request besides the page itself");
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("draws a view's replayed steps as one frame, on opening and on a colour change", async () => {
    // An observer turn too: a colour change replays it on the observer as the surface was opened.
    const steps = ["Zoom=1", "RotateLightElevation=2", "RotateObserverAzimuth=-1"];
    const view = join(folder, "frames.html");
    renderOrThrow([surf40, "-o", view, ...stepArguments(steps)]);
    // The frames put on the view's canvas (the colour bar has a canvas of its own).
    const { page, context } = await openPage(browser, view, () => {
        window.framesDrawn = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
            window.framesDrawn += this.canvas.id === "view" ? 1 : 0;
            return put.apply(this, args);
        };
    });
    assert.equal(await page.evaluate(() => window.framesDrawn), 1);
    await expectSameAsRender(assert, page, folder, surf40, steps);
    await page.locator("#colour").selectOption("viridis");
    assert.equal(await page.evaluate(() => window.framesDrawn), 2);
    await expectSameAsRender(assert, page, folder, surf40, steps, ["--colour", "viridis"]);
    await context.close();
});

test("keeps the frame size and the colours of the picture, and a Reset among the steps", async () => {
    const steps = ["RotateLightAzimuth=4", "reset", "RotateObserverElevation=2"];
    const view = join(folder, "coloured.html");
    const options = ["--size", "400", "--colour", "terrain"];
    renderOrThrow([surf40, "-o", view, ...stepArguments(steps), ...options]);
    const { page, context, seen } = await openPage(browser, view);
    await expectSameAsRender(assert, page, folder, surf40, steps, options);
    await clickCanvas(page, -1);
    await expectSameAsRender(assert, page, folder, surf40, [...steps, "RotateObserverElevation=-1"], options);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("is made of a raster as of any input the tool reads", async () => {
    const grid = join(folder, "hill.asc");
    writeFileSync(grid, "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 30\nNODATA_value -9999\n" +
        "1 2 3 4\n2 5 7 3\n1 3 -9999 2\n");
    const view = join(folder, "hill.html");
    const drawn = join(folder, "hill.dat");
    renderOrThrow([grid, "-o", view, "--step", "Zoom=1", "--write-dat", drawn]);
    const { page, context, seen } = await openPage(browser, view);
    await expectSameAsRender(assert, page, folder, grid, ["Zoom=1"], [], drawn);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("of a 1000 x 1000 grid is at most 1.2 times its doubles, opens and answers a click", async () => {
    const surface = join(folder, "large.dat");
    surfaceFile(surface, 1000, 1000);
    const view = join(folder, "large.html");
    renderOrThrow([surface, "-o", view, "--step", "Zoom=-1"]);
    assert.ok(fileSize(view) <= 1.2 * 8e6, `view.html of 1000 x 1000 is ${fileSize(view)} bytes`);
    const { page, context, seen } = await openPage(browser, view);
    await clickCanvas(page, 1);
    await expectSameAsRender(assert, page, folder, surface, ["Zoom=-1", "Zoom=1"]);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("is not written without the viewer page", () => {
    const view = join(folder, "none.html");
    const run = runRender([surf40, "-o", view], { env: { ...process.env, MORVANE_VIEWER_PAGE: join(folder, "missing.html") } });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /the viewer page is not built: /);
    assert.equal(existsSync(view), false);
});
