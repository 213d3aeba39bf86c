// The viewer page as a user meets it: opened from the disk on the bundled surf40.dat, driven by
// the mouse and the keyboard, its frames against morvane-render's pictures.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import {
    browser, canvasPixels, chooseByMouse, clickCanvas, data, expectSameAsRender, folder, menus, openPage,
    runRender, useBrowser, viewerPage,
} from "./support.mjs";

const surf40 = join(data, "surf40.dat");
useBrowser();

test("opens on surf40.dat and draws what morvane-render draws, step after step", async () => {
    const { page, context, seen } = await openPage(browser, viewerPage);
    await expectSameAsRender(assert, page, folder, surf40, []);
    // Several operations, down and up, chosen from the menu; then Reset.
    const steps = [];
    for (const [operation, clicks] of [["Zoom", 3], ["RotateObserverAzimuth", -2], ["TranslationX", 2],
        ["RotateLightElevation", -3], ["RotateObserverElevation", 2], ["TranslationZ", -1]]) {
        await chooseByMouse(page, "Operations", operation);
        await clickCanvas(page, clicks);
        steps.push(`${operation}=${clicks}`);
        await expectSameAsRender(assert, page, folder, surf40, steps);
    }
    await chooseByMouse(page, "Operations", "Reset");
    await expectSameAsRender(assert, page, folder, surf40, [...steps, "reset"]);
    assert.deepEqual(seen.errors, []);
    assert.deepEqual(seen.requests, []);
    await context.close();
});

test("has the window's menus, works them with the keyboard, and names the operation", async () => {
    const { page, context } = await openPage(browser, viewerPage);
    const bar = await page.locator("[role=menubar] > li > [role=menuitem]").allTextContents();
    assert.deepEqual(bar, Object.keys(menus));
    for (const [menu, items] of Object.entries(menus)) {
        const listed = await page.locator(`[role=menu][aria-label="${menu}"] > li`).evaluateAll((lis) =>
            lis.map((li) => li.getAttribute("role") === "separator" ? "-" : li.textContent));
        assert.deepEqual(listed, items, menu);
    }
    const status = page.locator("#status");
    assert.match(await status.textContent(), /^No operation chosen/);

    // Keyboard: to the bar, right to Operations, open, down to Zoom, Enter.
    await page.getByRole("menuitem", { name: "File", exact: true }).focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    assert.equal(await page.locator("#operations").isVisible(), true);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "TranslationX");
    for (let i = 0; i < 7; ++i) {
        await page.keyboard.press("ArrowDown");
    }
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Zoom");
    await page.keyboard.press("Enter");
    assert.equal(await page.locator("#operations").isVisible(), false);
    assert.match(await status.textContent(), /^Operation: Zoom/);
    // Escape closes a menu and leaves the focus on its name; arrows wrap along the bar.
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Escape");
    assert.equal(await page.locator("#operations").isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Operations");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Help");
    // The mouse: another operation, the status follows; the canvas has no context menu.
    await chooseByMouse(page, "Operations", "RotateLightAzimuth");
    assert.match(await status.textContent(), /^Operation: RotateLightAzimuth/);
    const prevented = await page.evaluate(() => !document.getElementById("view").dispatchEvent(
        new MouseEvent("contextmenu", { bubbles: true, cancelable: true })));
    assert.equal(prevented, true);
    await context.close();
});

test("shows the Help and About dialogs with the window's texts", async () => {
    const { page, context } = await openPage(browser, viewerPage);
    await chooseByMouse(page, "Help", "Contents");
    const help = page.locator("#help-dialog");
    assert.equal(await help.isVisible(), true);
    assert.deepEqual(await help.locator("p").allTextContents(), [
        "File::Open  Open a file from hard disk and display it. It just return when error occors in opening",
        "Operations::TranslationX  user can move object to left(by left button) or right(by right button)",
        "Operations::TranslationY  user can move object down(by left button) or up(by right button)",
        "Operations::RotateObserverAzimuth user can rotate the viewpoint around the y axis",
        "Operations::RotateObserverElevation user can rotate the viewpoint around the x axis",
        "Operations::RotateLightAzimuth user can rotate the light around the y axis",
        "Operations::RotateLightElevation user can rotate the light around the x axis",
        "Operations::Zoom  user can zoom out(left button) and zoom in(right button)",
        "Operations::Reset user can reset the object",
        "Additional::Demo After user open a file, it automatically demo all the functions",
    ]);
    assert.equal(await help.locator("h2").textContent(), "Help");
    assert.equal(await help.locator("legend").textContent(), "Contents");
    await page.keyboard.press("Enter");
    assert.equal(await help.isVisible(), false);

    await chooseByMouse(page, "Help", "About");
    const about = page.locator("#about-dialog");
    assert.equal(await about.locator("h2").textContent(), "About Morvane");
    assert.equal(await about.locator("p").textContent(), "Morvane 0.1, a surface viewer by Torlan");
    await about.getByRole("button", { name: "OK" }).click();
    assert.equal(await about.isVisible(), false);
    await context.close();
});

test("plays the demonstration: its captions in order and its pauses, the page answering meanwhile", async () => {
    const { page, context, seen } = await openPage(browser, viewerPage);
    await chooseByMouse(page, "Additional", "Demo");
    // The page answers while the demonstration runs (about 20 s): menus and dialogs open, and a
    // click waits its turn, as in the window's message queue.
    assert.equal(await page.evaluate(() => window.morvane.busy), true, "the page answers during the demonstration");
    await chooseByMouse(page, "Help", "About");
    await page.keyboard.press("Enter");
    await clickCanvas(page, -1);
    await page.waitForFunction(() => !window.morvane.busy, null, { timeout: 120000 });
    const trace = await page.evaluate(() => window.morvane.trace);
    const operations = ["TranslationX", "TranslationY", "TranslationZ", "RotateObserverAzimuth",
        "RotateObserverElevation", "RotateLightAzimuth", "RotateLightElevation", "Zoom"];
    const wanted = [];
    for (const operation of operations) {
        wanted.push(`caption Demo ${operation}`, "pause 10", "pause 1500", ...Array(10).fill("pause 100"));
    }
    wanted.push("caption Demo Finished!", "pause 10", "pause 200");
    assert.deepEqual(trace, wanted);
    // It ends on the default view with Zoom chosen: the click made meanwhile zooms it out once.
    assert.match(await page.locator("#status").textContent(), /^Operation: Zoom/);
    await expectSameAsRender(assert, page, folder, join(data, "surf40.dat"), ["Zoom=-1"]);
    assert.deepEqual(seen.errors, []);
    await context.close();
});

test("opens a good and a broken file by the chooser and by a drop", async () => {
    const good = join(folder, "ridge.dat");
    writeFileSync(good, "-0.8 1 0.5\n3 4\n0 1 2 3\n1 2 3 4\n0 2 1 0\n");
    const csv = join(folder, "heights.csv");
    writeFileSync(csv, "1,2,3\n2,3,4\n5,1,0\n");
    const broken = join(folder, "broken.dat");
    writeFileSync(broken, "-0.8 1 0.5\n2 2\n1 2\n3 x\n");
    const tool = runRender(["broken.dat", "-o", join(folder, "broken.png")], { cwd: folder });
    assert.notEqual(tool.status, 0);
    const message = tool.stderr.trim().replace(/^morvane-render: /, "");
    assert.match(message, /^broken\.dat:4:3: /);

    const { page, context, seen } = await openPage(browser, viewerPage);
    const byChooser = async (file) => {
        const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
        await chooser.setFiles(file);
    };
    const byDrop = async (name, text) => {
        await page.evaluate(([n, t]) => {
            const transfer = new DataTransfer();
            transfer.items.add(new File([t], n));
            document.getElementById("view").dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));
        }, [name, text]);
    };
    // Opened: read (in a worker, the page answering meanwhile), built and drawn.
    const opened = async (name) => page.waitForFunction((n) => !window.morvane.busy &&
        document.getElementById("status").textContent.includes(n), name);

    await byChooser(good);
    await opened("ridge.dat");
    await expectSameAsRender(assert, page, folder, good, []);
    const before = await canvasPixels(page);
    await byChooser(broken);
    await page.locator("#error-dialog").waitFor({ state: "visible" });
    assert.equal(await page.locator("#error-text").textContent(), message);
    await page.keyboard.press("Enter");
    assert.equal(Buffer.compare((await canvasPixels(page)).rgba, before.rgba), 0, "the surface stays");
    assert.match(await page.locator("#status").textContent(), /ridge\.dat/);

    await byDrop("heights.csv", "1,2,3\n2,3,4\n5,1,0\n");
    await opened("heights.csv");
    await expectSameAsRender(assert, page, folder, csv, []);
    await byDrop("broken.dat", "-0.8 1 0.5\n2 2\n1 2\n3 x\n");
    await page.locator("#error-dialog").waitFor({ state: "visible" });
    assert.equal(await page.locator("#error-text").textContent(), message);
    await page.keyboard.press("Escape");
    await expectSameAsRender(assert, page, folder, csv, []);
    assert.deepEqual(seen.errors, []);
    await context.close();
});
