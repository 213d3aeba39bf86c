// Where the page's time goes at 1000 x 1000, by function (Chromium's sampling profiler): while a
// file opens by File > Open, on a view.html's first frame, and over clicks. Run by hand on a page
// whose WebAssembly keeps its function names:
//   cmake --preset web -B build/web-profile -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   NODE_PATH=/usr/share/nodejs cmake --build build/web-profile -j4 --target viewer_page
//   MORVANE_VIEWER_PAGE=$PWD/build/web-profile/web/viewer.html node tests/browser/profile.mjs
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { launch, openPage, removeScratch, renderOrThrow, scratch, viewerPage } from "./support.mjs";

const folder = scratch();
const browser = await launch();

// The self time of each function in a profile, in ms, the largest first.
function selfTimes(profile) {
    const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
    const times = new Map();
    profile.samples.forEach((id, i) => {
        const frame = nodes.get(id).callFrame;
        const name = frame.functionName || `(anonymous ${frame.url.split("/").pop()}:${frame.lineNumber})`;
        times.set(name, (times.get(name) || 0) + profile.timeDeltas[i] / 1000);
    });
    return [...times].sort((a, b) => b[1] - a[1]);
}

async function profiled(context, page, run) {
    const session = await context.newCDPSession(page);
    await session.send("Profiler.enable");
    await session.send("Profiler.setSamplingInterval", { interval: 200 });
    await session.send("Profiler.start");
    await run();
    const { profile } = await session.send("Profiler.stop");
    await session.detach();
    return selfTimes(profile);
}

function show(what, times) {
    const total = times.reduce((sum, [, ms]) => sum + ms, 0);
    console.log(`${what}: ${total.toFixed(0)} ms sampled`);
    for (const [name, ms] of times.slice(0, 15)) {
        console.log(`${ms.toFixed(1).padStart(9)} ms  ${name.slice(0, 110)}`);
    }
}

try {
    const large = join(folder, "large.dat");
    const lines = ["-0.8 1 0.5", "1000 1000"];
    for (let i = 0; i < 1000; ++i) {
        lines.push(Array.from({ length: 1000 }, (_, j) => String(40 * Math.sin(i / 37) * Math.cos(j / 53) + i / 7 + Math.sqrt(j + 1))).join(" "));
    }
    writeFileSync(large, lines.join("\n") + "\n");

    const { page, context } = await openPage(browser, viewerPage);
    show("opening the 1000 x 1000 file", await profiled(context, page, async () => {
        await page.setInputFiles("#chooser", large);
        await page.waitForFunction(() => document.title.startsWith("large.dat") && !window.morvane.busy, null, { timeout: 120000 });
    }));
    show("six clicks at 1000 x 1000", await profiled(context, page, () => page.evaluate(async () => {
        const canvas = document.getElementById("view");
        for (let i = 0; i < 6; ++i) {
            canvas.dispatchEvent(new KeyboardEvent("keydown", { key: i % 2 === 0 ? "+" : "-", bubbles: true, cancelable: true }));
            await new Promise((resolve) => setTimeout(resolve, 0));
        }
    })));
    await context.close();

    const view = join(folder, "large.html");
    renderOrThrow([large, "-o", view]);
    const viewContext = await browser.newContext({ viewport: { width: 1100, height: 1100 } });
    const viewTab = await viewContext.newPage();
    show("the 1000 x 1000 view.html up to its first frame", await profiled(viewContext, viewTab, async () => {
        await viewTab.goto(pathToFileURL(view).href);
        await viewTab.evaluate(() => window.morvane.ready);
    }));
    await viewContext.close();
} finally {
    await browser.close();
    removeScratch(folder);
}
