// What the browser tests share: where the page and the tools are, Debian's Chromium started
// through Playwright, the canvas's pixels and a PNG's, and their comparison.
import { execFileSync, spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { after, before } from "node:test";
import { chromium } from "playwright-core";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const viewerPage = process.env.MORVANE_VIEWER_PAGE || join(root, "build/web/web/viewer.html");
export const render = process.env.MORVANE_RENDER || join(root, "build/native/cli/morvane-render");
export const golden = join(dirname(render), "../tests/golden/morvane-golden");
export const data = join(root, "data");

// The menus of the window, in order; "-" a separator.
export const menus = {
    File: ["Open", "-", "Exit"],
    Operations: ["TranslationX", "TranslationY", "TranslationZ", "-", "RotateObserverAzimuth",
        "RotateObserverElevation", "-", "RotateLightAzimuth", "RotateLightElevation", "-", "Zoom", "-", "Reset"],
    Additional: ["Demo"],
    Help: ["Contents", "About"],
};

export function chromiumPath() {
    for (const folder of (process.env.PATH || "").split(delimiter)) {
        const candidate = join(folder, "chromium");
        if (folder && existsSync(candidate)) {
            return candidate;
        }
    }
    throw new Error("chromium is not on PATH: script/install-deps browser installs it");
}

export async function launch() {
    return chromium.launch({ executablePath: chromiumPath(), timeout: 60000 });
}

export function scratch() {
    return mkdtempSync(join(tmpdir(), "morvane-browser-"));
}
export const removeScratch = (folder) => rmSync(folder, { recursive: true, force: true });

// A test file's one browser and scratch folder, started before its tests and gone after them.
export let browser = null;
export let folder = null;
export function useBrowser() {
    before(async () => {
        browser = await launch();
        folder = scratch();
    });
    after(async () => {
        await browser.close();
        removeScratch(folder);
    });
}

// morvane-render with these arguments, bounded in time; its standard error and status.
export function runRender(args, options = {}) {
    const run = spawnSync(render, args, { timeout: 120000, encoding: "utf8", ...options });
    return { status: run.status, stderr: run.stderr };
}

export function renderOrThrow(args, options = {}) {
    const run = runRender(args, options);
    if (run.status !== 0) {
        throw new Error(`morvane-render ${args.join(" ")} failed (${run.status}): ${run.stderr}`);
    }
}

// The fills whose corners the native build puts within 1e-9 of a whole pixel after the steps.
export function nearFills(surface, steps) {
    const out = execFileSync(golden, ["--near", surface, ...steps.flatMap((s) => ["--step", s])],
        { timeout: 120000, encoding: "utf8", maxBuffer: 1 << 28 });
    return out.split("\n").filter((line) => line).map((line) => {
        const n = line.split(" ").map(Number);
        return { p: [[n[0], n[1]], [n[2], n[3]], [n[4], n[5]]], corners: n[6], explained: 0 };
    });
}

// A page opened from the disk, with its console errors and every request it made besides itself;
// init, if given, runs in the page before its own scripts.
export async function openPage(browser, file, init = null) {
    const context = await browser.newContext({ viewport: { width: 1100, height: 1100 } });
    if (init) {
        await context.addInitScript(init);
    }
    const page = await context.newPage();
    const url = pathToFileURL(file).href;
    const seen = { errors: [], requests: [] };
    page.on("console", (message) => message.type() === "error" && seen.errors.push(message.text()));
    page.on("pageerror", (error) => seen.errors.push(String(error)));
    page.on("request", (request) => request.url() !== url && seen.requests.push(request.url()));
    await page.goto(url);
    await page.evaluate(() => window.morvane.ready);
    return { page, context, seen };
}

// The RGBA bytes of the view's canvas (png null) or of a PNG (base64) decoded by the browser
// exactly (no colour conversion), with their size.
async function pixelsIn(page, png) {
    const { width, height, base64 } = await page.evaluate(async (png) => {
        // A frame of the pool's may be on its way.
        if (png === null && window.morvane && window.morvane.framesDone) {
            await window.morvane.framesDone();
        }
        const source = png === null ? document.getElementById("view")
            : await createImageBitmap(new Blob([Uint8Array.from(atob(png), (c) => c.charCodeAt(0))], { type: "image/png" }),
                { colorSpaceConversion: "none", premultiplyAlpha: "none" });
        const copy = new OffscreenCanvas(source.width, source.height);
        const context = copy.getContext("2d");
        context.drawImage(source, 0, 0);
        const rgba = context.getImageData(0, 0, source.width, source.height).data;
        let text = "";
        for (let i = 0; i < rgba.length; i += 0x8000) {
            text += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
        }
        return { width: source.width, height: source.height, base64: btoa(text) };
    }, png);
    return { width, height, rgba: Buffer.from(base64, "base64") };
}

// The canvas as RGBA bytes, with its size.
export const canvasPixels = (page) => pixelsIn(page, null);

// A PNG decoded by the browser exactly, as RGBA bytes.
export const pngPixels = (page, file) => pixelsIn(page, readFileSync(file).toString("base64"));

function segmentDistance(x, y, a, b) {
    const dx = b[0] - a[0];
    const dy = b[1] - a[1];
    const length2 = dx * dx + dy * dy;
    let t = length2 > 0 ? ((x - a[0]) * dx + (y - a[1]) * dy) / length2 : 0;
    t = Math.min(1, Math.max(0, t));
    return Math.hypot(a[0] + t * dx - x, a[1] + t * dy - y);
}

// Every pixel equal, except beside a fill with a corner the native build places within 1e-9 of a
// whole pixel, which another maths library may truncate to the next pixel: a differing pixel is let
// through only within 1.5 pixels of an edge at such a corner, as the i686 build's frames are
// compared. near() gives those fills, asked for only when some pixel differs.
export function compareFrames(canvas, reference, near) {
    if (canvas.width !== reference.width || canvas.height !== reference.height) {
        return { differ: -1, unexplained: -1, text: `the canvas is ${canvas.width} x ${canvas.height}, the picture ${reference.width} x ${reference.height}` };
    }
    let fills = null;
    let differ = 0;
    let unexplained = 0;
    const first = [];
    for (let y = 0; y < canvas.height; ++y) {
        for (let x = 0; x < canvas.width; ++x) {
            const i = 4 * (y * canvas.width + x);
            if (canvas.rgba.readUInt32BE(i) === reference.rgba.readUInt32BE(i)) {
                continue;
            }
            ++differ;
            fills = fills || near();
            const beside = fills.find((n) => [0, 1, 2].some((k) => ((n.corners >> k) & 1) !== 0 &&
                (segmentDistance(x, y, n.p[k], n.p[(k + 1) % 3]) <= 1.5 ||
                 segmentDistance(x, y, n.p[k], n.p[(k + 2) % 3]) <= 1.5)));
            if (beside) {
                ++beside.explained;
            } else if (++unexplained <= 5) {
                first.push(`(${x},${y}) ${canvas.rgba.readUInt32BE(i).toString(16)} against ${reference.rgba.readUInt32BE(i).toString(16)}`);
            }
        }
    }
    const accepted = (fills || []).filter((n) => n.explained > 0).length;
    return {
        differ,
        unexplained,
        text: `${differ} pixels differ, ${unexplained} of them away from the fills with a corner within 1e-9 of a ` +
            `whole pixel natively (${accepted} such fills)${first.length ? ": " + first.join(", ") : ""}`,
    };
}

// The canvas against morvane-render's PNG of the same surface and steps.
// nearSurface: the surface data file of the grid as drawn, for inputs morvane-golden does not read.
// The picture is drawn at the canvas's size (the page fits its frame to the window); the fills
// near a whole pixel are known at the view's own size only, so elsewhere every pixel must match.
export async function expectSameAsRender(assert, page, folder, surface, steps, extra = [], nearSurface = surface) {
    const png = join(folder, `reference-${Math.random().toString(36).slice(2)}.png`);
    const canvas = await canvasPixels(page);
    const size = extra.includes("--size") ? [] : ["--size", String(canvas.width)];
    renderOrThrow([surface, "-o", png, ...steps.flatMap((s) => s === "reset" ? ["--reset"] : ["--step", s]), ...size, ...extra]);
    const result = compareFrames(canvas, await pngPixels(page, png),
        () => canvas.width === 750 ? nearFills(nearSurface, steps.slice(steps.lastIndexOf("reset") + 1)) : []);
    assert.equal(result.unexplained, 0, `${surface} after ${steps.join(" ") || "no step"}: ${result.text}`);
    if (process.env.MORVANE_BROWSER_REPORT) {
        console.log(`# pixels: ${surface.split("/").pop()} after ${steps.join(" ") || "no step"}: ${result.text}`);
    }
    return result;
}

// Chooses a menu item with the mouse.
export async function chooseByMouse(page, menu, item) {
    await page.getByRole("menuitem", { name: menu, exact: true }).click();
    await page.locator(`[role=menu][aria-label="${menu}"] [role=menuitem]`).filter({ hasText: new RegExp(`^${item}$`) }).click();
}

// Clicks on the canvas: > 0 right clicks, < 0 left clicks.
export async function clickCanvas(page, clicks) {
    const box = await page.locator("#view").boundingBox();
    for (let i = 0; i < Math.abs(clicks); ++i) {
        await page.mouse.click(box.x + box.width / 3, box.y + box.height / 3, { button: clicks > 0 ? "right" : "left" });
    }
}

export function fileSize(file) {
    return statSync(file).size;
}
