// The viewer page as a page's users meet it: a phone, a high-DPI screen, a resized window, the
// keyboard alone, touch, drag and wheel, input while it is busy, its name and its colours. Every
// frame is still morvane-render's picture of the same clicks at the canvas's size.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";
import {
    browser, canvasPixels, chooseByMouse, data, expectSameAsRender, folder, pngPixels, renderOrThrow,
    useBrowser, viewerPage,
} from "./support.mjs";

const require = createRequire(import.meta.url);
const surf40 = join(data, "surf40.dat");
useBrowser();

async function open(options = {}) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 800 }, ...options });
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(String(error)));
    page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
    await page.goto(pathToFileURL(viewerPage).href);
    await page.evaluate(() => window.morvane.ready);
    return { page, context, errors };
}

// Where the canvas, the menu bar and the status line are, against the viewport, and the frame's size.
async function layout(page) {
    return page.evaluate(() => {
        const box = (id) => document.querySelector(id).getBoundingClientRect().toJSON();
        const canvas = document.getElementById("view");
        return {
            canvas: box("#view"), header: box("header"), status: box("#status"), ratio: devicePixelRatio,
            frame: canvas.width, frameHeight: canvas.height, width: innerWidth, height: innerHeight,
        };
    });
}

function assertFits(shown, what) {
    for (const part of ["canvas", "header", "status"]) {
        const b = shown[part];
        assert.ok(b.left >= 0 && b.top >= 0 && b.right <= shown.width + 0.5 && b.bottom <= shown.height + 0.5,
            `${what}: the ${part} is off screen: ${JSON.stringify(b)} in ${shown.width} x ${shown.height}`);
    }
    assert.equal(shown.frame, shown.frameHeight, `${what}: the frame is square`);
    // Drawn at device resolution: one frame pixel to each device pixel of the canvas.
    assert.ok(Math.abs(shown.frame - shown.canvas.width * shown.ratio) < 1,
        `${what}: a ${shown.frame} pixel frame on ${shown.canvas.width} CSS pixels at ratio ${shown.ratio}`);
}

test("fits a phone, a high-DPI screen and a resized window, each frame the picture at its size", async () => {
    const cases = [
        ["a 390 px phone", { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }],
        ["device pixel ratio 2", { viewport: { width: 900, height: 700 }, deviceScaleFactor: 2 }],
    ];
    for (const [what, options] of cases) {
        const { page, context, errors } = await open(options);
        const shown = await layout(page);
        assertFits(shown, what);
        assert.ok(shown.canvas.width >= Math.min(shown.width, shown.height - 80), `${what}: the canvas fills its room`);
        await chooseByMouse(page, "Operations", "Zoom");
        await page.locator("footer [data-step='1']").click();
        await expectSameAsRender(assert, page, folder, surf40, ["Zoom=1"]);
        assert.deepEqual(errors, []);
        await context.close();
    }
    // Resized: the frame follows, the view kept, and the picture is centred in its room.
    const { page, context } = await open();
    await chooseByMouse(page, "Operations", "RotateObserverAzimuth");
    await page.locator("footer [data-step='0']").click();
    for (const [width, height] of [[600, 500], [1200, 640]]) {
        await page.setViewportSize({ width, height });
        // The page has fitted its frame to the new window (not only kept the old one whole).
        await page.waitForFunction(() => {
            const canvas = document.getElementById("view");
            const box = canvas.getBoundingClientRect();
            return Math.abs(canvas.width - box.width * devicePixelRatio) < 1 && box.right <= innerWidth + 0.5 &&
                box.bottom <= innerHeight + 0.5;
        });
        const shown = await layout(page);
        assertFits(shown, `${width} x ${height}`);
        const room = shown.status.top - shown.header.bottom;
        assert.ok(Math.abs(shown.canvas.left + shown.canvas.width / 2 - width / 2) <= 1 ||
            Math.abs(shown.canvas.top + shown.canvas.height / 2 - (shown.header.bottom + room / 2)) <= 1,
        `${width} x ${height}: the picture is centred`);
        await expectSameAsRender(assert, page, folder, surf40, ["RotateObserverAzimuth=-1"]);
    }
    await context.close();
});

test("the keyboard alone: Tab reaches the canvas, keys step down and up, each step is heard", async () => {
    const { page, context } = await open();
    // The Operations menu by keyboard, then Tab on to the canvas.
    await page.keyboard.press("F10");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    for (let i = 0; i < 7; ++i) {
        await page.keyboard.press("ArrowDown");
    }
    await page.keyboard.press("Enter");
    for (let i = 0; i < 5 && await page.evaluate(() => document.activeElement.id) !== "view"; ++i) {
        await page.keyboard.press("Tab");
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), "view", "Tab reaches the canvas");
    assert.match(await page.locator("#status").textContent(), /^Operation: Zoom .*keys - and \+/);
    // The focus ring: at least 2 px, at 3:1 or more against the white view.
    const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.getElementById("view"));
        return { width: parseFloat(style.outlineWidth), style: style.outlineStyle, colour: style.outlineColor };
    });
    assert.ok(ring.width >= 2 && ring.style !== "none", JSON.stringify(ring));
    assert.ok(contrast(ring.colour, "rgb(255, 255, 255)") >= 3, `focus ${ring.colour} on white`);

    const heard = page.locator("#announce");
    for (const [key, words] of [["+", /^Zoom stepped up, 1 up/], ["ArrowUp", /^Zoom stepped up, 2 up/],
        ["PageUp", /^Zoom stepped up, 3 up/], ["-", /^Zoom stepped down, 2 up/], ["ArrowLeft", /^Zoom stepped down, 1 up/]]) {
        await page.keyboard.press(key);
        await page.waitForFunction((text) => new RegExp(text).test(document.getElementById("announce").textContent),
            words.source);
        assert.match(await heard.textContent(), words);
    }
    assert.equal(await heard.getAttribute("aria-live"), "polite");
    // Zoom's steps down and up are not each other's inverse bit for bit: the picture is of these clicks.
    await expectSameAsRender(assert, page, folder, surf40, ["Zoom=3", "Zoom=-2"]);
    // An observer turn at its stop says so. F10 goes back to Operations, the menu last used.
    await page.keyboard.press("F10");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Operations");
    await page.keyboard.press("Enter");
    for (let i = 0; i < 4; ++i) {
        await page.keyboard.press("ArrowDown");
    }
    await page.keyboard.press("Enter");
    await page.locator("#view").focus();
    for (let i = 0; i < 12; ++i) {
        await page.keyboard.press("ArrowUp");
    }
    await page.waitForFunction(() => /at its stop/.test(document.getElementById("announce").textContent));
    await context.close();
});

// The menu bar's and the menus' focus, too, at 3:1 against what is around it.
test("focus is visible at 3:1 on the menu bar and in the menus", async () => {
    const { page, context } = await open();
    await page.keyboard.press("F10");
    const bar = await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor);
    assert.ok(contrast(bar, "rgb(240, 240, 240)") >= 3, `menu bar focus ${bar} on #f0f0f0`);
    await page.keyboard.press("Enter");
    const item = await page.evaluate(() => getComputedStyle(document.activeElement).outlineColor);
    assert.ok(contrast(item, "rgb(145, 201, 247)") >= 3, `menu item focus ${item} on its highlight`);
    await context.close();
});

function luminance(colour) {
    const [r, g, b] = colour.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number).map((c) => {
        const s = c / 255;
        return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a, b) {
    const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
    return (x + 0.05) / (y + 0.05);
}

test("touch: a tap steps down, a press-and-hold steps up, and the page does not zoom", async () => {
    const { page, context } = await open({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    assert.deepEqual(await page.evaluate(() => [getComputedStyle(document.body).touchAction,
        getComputedStyle(document.getElementById("view")).touchAction]), ["manipulation", "none"]);
    await page.locator("[data-menu=operations]").tap();
    await page.locator("#operations [role=menuitem]", { hasText: /^Zoom$/ }).tap();
    const box = await page.locator("#view").boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    const cdp = await context.newCDPSession(page);
    const touch = (type) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
    const hold = async () => {
        await touch("touchStart");
        await page.waitForFunction(() => /stepped up/.test(document.getElementById("announce").textContent));
        await touch("touchEnd");
        await page.evaluate(() => document.getElementById("announce").textContent = "");
    };
    await page.touchscreen.tap(x, y);
    await page.waitForFunction(() => /stepped down/.test(document.getElementById("announce").textContent));
    await hold();
    await hold();
    await expectSameAsRender(assert, page, folder, surf40, ["Zoom=-1", "Zoom=2"]);
    await context.close();
});

test("a drag turns the observer and the wheel zooms by whole clicks, and neither is a click", async () => {
    const { page, context } = await open();
    // TranslationX is chosen: a click would move the surface, and the picture would show it.
    await chooseByMouse(page, "Operations", "TranslationX");
    const box = await page.locator("#view").boundingBox();
    const drag = async (dx, dy) => {
        const x = box.x + box.width / 2;
        const y = box.y + box.height / 2;
        await page.mouse.move(x, y);
        await page.mouse.down();
        await page.mouse.move(x + dx, y + dy, { steps: 8 });
        await page.mouse.up();
    };
    // 12 CSS pixels a click: 5 right, then 2 down.
    await drag(5 * 12 + 5, 0);
    await drag(0, 2 * 12 + 7);
    await page.mouse.wheel(0, -300);
    await page.waitForFunction(() => /^Zoom stepped up, 3 up/.test(document.getElementById("announce").textContent));
    assert.match(await page.locator("#status").textContent(), /^Operation: TranslationX/);
    await expectSameAsRender(assert, page, folder, surf40,
        ["RotateObserverAzimuth=5", "RotateObserverElevation=-2", "Zoom=3"]);
    // Far up: the elevation stops at +45 degrees, as its clicks do.
    await drag(0, -Math.min(box.height / 2 - 2, 40 * 12));
    const clicks = Math.trunc(Math.min(box.height / 2 - 2, 40 * 12) / 12);
    await expectSameAsRender(assert, page, folder, surf40,
        ["RotateObserverAzimuth=5", "RotateObserverElevation=-2", "Zoom=3", `RotateObserverElevation=${clicks}`]);
    await context.close();
});

test("no input is lost: the click that closes a menu is swallowed, a file chosen in the demonstration opens after it, Escape ends it", async () => {
    const ridge = join(folder, "ridge.dat");
    writeFileSync(ridge, "-0.8 1 0.5\n3 4\n0 1 2 3\n1 2 3 4\n0 2 1 0\n");
    const { page, context, errors } = await open();
    await chooseByMouse(page, "Operations", "Zoom");
    const before = await canvasPixels(page);
    await page.getByRole("menuitem", { name: "Help", exact: true }).click();
    assert.equal(await page.locator("#help").isVisible(), true);
    const box = await page.locator("#view").boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    assert.equal(await page.locator("#help").isVisible(), false, "the click closes the menu");
    assert.equal(Buffer.compare((await canvasPixels(page)).rgba, before.rgba), 0, "and does not step the view");
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await expectSameAsRender(assert, page, folder, surf40, ["Zoom=-1"]);
    // So is the press on a step button that closes one.
    await page.getByRole("menuitem", { name: "Help", exact: true }).click();
    await page.locator("footer [data-step='1']").click();
    assert.equal(await page.locator("#help").isVisible(), false);
    await expectSameAsRender(assert, page, folder, surf40, ["Zoom=-1"]);

    await chooseByMouse(page, "Additional", "Demo");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
    await chooser.setFiles(ridge);
    await page.waitForFunction(() => /ridge\.dat opens when this is over/.test(document.getElementById("status").textContent) &&
        /ridge\.dat opens when this is over/.test(document.getElementById("announce").textContent));
    assert.equal(await page.evaluate(() => window.morvane.busy), true);
    await page.keyboard.press("Escape");
    // The demonstration takes 20 s with its pauses; stopped, it ends at once and the file opens.
    await page.waitForFunction(() => !window.morvane.busy && document.title.startsWith("ridge.dat"), null, { timeout: 15000 });
    await expectSameAsRender(assert, page, folder, ridge, []);
    assert.match(await page.locator("#status").textContent(), /ridge\.dat/);
    assert.deepEqual(errors, []);
    await context.close();
});

test("names its surface and keeps a chosen colour map, on the view and on File > Open", async () => {
    const csv = join(folder, "heights.csv");
    writeFileSync(csv, "1,2,3,4\n2,3,4,6\n5,1,0,2\n");
    const { page, context } = await open();
    assert.equal(await page.title(), "surf40.dat \u2014 Morvane by Torlan");
    await chooseByMouse(page, "Operations", "RotateLightAzimuth");
    await page.locator("footer [data-step='1']").click();
    await page.locator("footer [data-step='1']").click();
    for (const colour of ["terrain", "viridis", "grey"]) {
        await page.locator("#colour").selectOption(colour);
        await expectSameAsRender(assert, page, folder, surf40, ["RotateLightAzimuth=2"], ["--colour", colour]);
    }
    assert.match(await page.locator("#status").textContent(), /^Operation: RotateLightAzimuth/);
    await page.locator("#colour").selectOption("terrain");
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
    await chooser.setFiles(csv);
    await page.waitForFunction(() => !window.morvane.busy && document.title.startsWith("heights.csv"));
    await expectSameAsRender(assert, page, folder, csv, [], ["--colour", "terrain"]);
    await context.close();
});

test("a colour change keeps the view: the observer's turns since the surface opened, and none before a Reset", async () => {
    const small = join(folder, "small.dat");
    writeFileSync(small, "-0.8 1 0.5\n3 4\n0 1 2 3\n1 2 3 4\n0 2 1.5 0\n");
    const { page, context } = await open();
    await chooseByMouse(page, "Operations", "RotateObserverAzimuth");
    await page.locator("footer [data-step='1']").click();
    await page.locator("footer [data-step='1']").click();
    await page.locator("#colour").selectOption("viridis");
    await expectSameAsRender(assert, page, folder, surf40, ["RotateObserverAzimuth=2"], ["--colour", "viridis"]);
    // A file opened now keeps the turned observer, as the window's File > Open does; after a
    // Reset a colour change draws it from the reset view.
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
    await chooser.setFiles(small);
    await page.waitForFunction(() => !window.morvane.busy && document.title.startsWith("small.dat"));
    await chooseByMouse(page, "Operations", "Reset");
    await page.locator("#colour").selectOption("grey");
    await expectSameAsRender(assert, page, folder, small, [], ["--colour", "grey"]);
    await context.close();
});

test("a view.html names the file it was made of, its odd characters shown safely", async () => {
    const name = "h\u00f6he \"<b>\u0007.dat";
    const surface = join(folder, name);
    writeFileSync(surface, "-0.8 1 0.5\n3 4\n0 1 2 3\n1 2 3 4\n0 2 1 0\n");
    const view = join(folder, "named.html");
    renderOrThrow([surface, "-o", view]);
    const context = await browser.newContext({ viewport: { width: 900, height: 800 } });
    const page = await context.newPage();
    await page.goto(pathToFileURL(view).href);
    await page.evaluate(() => window.morvane.ready);
    const shown = "h\u00f6he \"<b>\\x07.dat";
    assert.equal(await page.title(), shown + " \u2014 Morvane by Torlan");
    assert.ok((await page.locator("#status").textContent()).includes(shown));
    assert.equal(await page.locator("#status b").count(), 0, "the name is text, not markup");
    await context.close();
});

test("the height under the pointer: row, column and height of the triangle seen, nothing over the background", async () => {
    // Every height different, so that a read-out names its grid point.
    const heights = [[0.5, 1.25, 2, 3.5], [1, 2.75, 3, 4.125], [0, 2.5, 1.5, 0.1]];
    const surface = join(folder, "hover.dat");
    writeFileSync(surface, `-0.8 1 0.5\n3 4\n${heights.map((row) => row.join(" ")).join("\n")}\n`);
    const { page, context } = await open();
    const [chooser] = await Promise.all([page.waitForEvent("filechooser"), chooseByMouse(page, "File", "Open")]);
    await chooser.setFiles(surface);
    await page.waitForFunction(() => !window.morvane.busy && document.title.startsWith("hover.dat"));
    await chooseByMouse(page, "Operations", "RotateObserverElevation");
    await page.locator("footer [data-step='1']").click();
    // Pixels across the frame: each read-out against the grid, and against what the canvas shows.
    const samples = await page.evaluate(async () => {
        const canvas = document.getElementById("view");
        const box = canvas.getBoundingClientRect();
        const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext("2d");
        copy.drawImage(canvas, 0, 0);
        const pixels = copy.getImageData(0, 0, canvas.width, canvas.height).data;
        const seen = [];
        const n = 24;
        for (let a = 0; a < n; ++a) {
            for (let b = 0; b < n; ++b) {
                const x = Math.floor((a + 0.5) * canvas.width / n);
                const y = Math.floor((b + 0.5) * canvas.height / n);
                canvas.dispatchEvent(new PointerEvent("pointermove", { bubbles: true, pointerType: "mouse",
                    clientX: box.left + (x + 0.5) * box.width / canvas.width, clientY: box.top + (y + 0.5) * box.height / canvas.height }));
                await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
                const i = 4 * (y * canvas.width + x);
                const white = pixels[i] === 255 && pixels[i + 1] === 255 && pixels[i + 2] === 255;
                seen.push({ x, y, white, status: document.getElementById("status").textContent });
            }
        }
        return seen;
    });
    let over = 0;
    for (const { x, y, white, status } of samples) {
        const found = /row (\d+), column (\d+): height (\S+)/.exec(status);
        assert.equal(Boolean(found), !white, `(${x}, ${y}): ${white ? "background" : "surface"}, status '${status}'`);
        if (found) {
            ++over;
            const [row, col] = [Number(found[1]), Number(found[2])];
            assert.equal(Number(found[3]), heights[row][col], `(${x}, ${y}): ${status}`);
        }
    }
    assert.ok(over > 20 && over < samples.length, `${over} of ${samples.length} samples over the surface`);
    await context.close();
});

test("-o view.html --colour-bar draws the bar: the picture's colours end to end, its heights as labelled", async () => {
    const surface = join(folder, "bar.dat");
    writeFileSync(surface, "-0.8 1 0.5\n3 4\n-2.5 1 2 3\n1 2 3 4\n0 2 1 7.125\n");
    const cases = [
        ["with the bar", ["--colour", "viridis", "--colour-bar"], true],
        ["without it", ["--colour", "viridis"], false],
    ];
    for (const [what, options, wanted] of cases) {
        const view = join(folder, `bar-${wanted}.html`);
        renderOrThrow([surface, "-o", view, ...options]);
        const context = await browser.newContext({ viewport: { width: 900, height: 800 } });
        const page = await context.newPage();
        await page.goto(pathToFileURL(view).href);
        await page.evaluate(() => window.morvane.ready);
        assert.equal(await page.locator("#bar").isVisible(), wanted, what);
        if (wanted) {
            assert.deepEqual([await page.locator("#bar-low").textContent(), await page.locator("#bar-high").textContent()],
                ["-2.5", "7.125"]);
            const ends = await page.evaluate(() => {
                const strip = document.getElementById("bar-colours");
                const data = strip.getContext("2d").getImageData(0, 0, strip.width, 1).data;
                const at = (x) => [...data.subarray(4 * x, 4 * x + 3)].join(",");
                return [at(0), at(strip.width - 1)];
            });
            // The picture's bar, in its strip under the frame: its first and last colours.
            const png = join(folder, "bar.png");
            renderOrThrow([surface, "-o", png, ...options]);
            const picture = await pngPixels(page, png);
            const strip = [];
            for (let y = 750; y < picture.height && strip.length === 0; ++y) {
                const row = [];
                for (let x = 0; x < picture.width; ++x) {
                    const i = 4 * (y * picture.width + x);
                    const rgb = [...picture.rgba.subarray(i, i + 3)];
                    const grey = rgb[0] === rgb[1] && rgb[1] === rgb[2];
                    row.push(grey ? null : rgb.join(","));
                }
                const first = row.findIndex((c) => c);
                const last = row.length - 1 - [...row].reverse().findIndex((c) => c);
                if (first >= 0 && last - first > picture.width / 2) {
                    strip.push(row[first], row[last]);
                }
            }
            assert.deepEqual(ends, strip, "the bar's end colours are the picture's");
        }
        // Green colours every height alike: no bar.
        await page.locator("#colour").selectOption("green");
        assert.equal(await page.locator("#bar").isVisible(), false);
        await context.close();
    }
});

// axe-core, as its own script in the page (the page's policy allows inline scripts): no serious or
// critical finding on the page as it opens, with a menu open, and with the Help dialog shown.
test("axe-core finds nothing serious", async () => {
    const axe = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
    const { page, context } = await open();
    await page.addScriptTag({ content: axe });
    const findings = async (what) => {
        const result = await page.evaluate(async () => {
            const run = await window.axe.run(document, { runOnly: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"] });
            return run.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")) }));
        });
        const serious = result.filter((v) => v.impact === "serious" || v.impact === "critical");
        assert.deepEqual(serious, [], `${what}: ${JSON.stringify(serious)}`);
    };
    await findings("as it opens");
    await page.getByRole("menuitem", { name: "Operations", exact: true }).click();
    await findings("with the Operations menu open");
    await page.keyboard.press("Escape");
    await chooseByMouse(page, "Help", "Contents");
    await findings("with the Help dialog");
    await context.close();
});

// The WebAssembly heap cannot shrink: a small file after a large one is opened on a new instance
// of the program, so the large heap is let go; the small surface is then drawn exactly.
