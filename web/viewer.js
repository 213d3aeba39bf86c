// The viewer page: the window's menus, dialogs, mouse and file opening around the program
// (morvane.js, in the page as createMorvane; its C API is in web/README.md), which draws on the
// canvas. Besides that API it uses morvane_frame and morvane_colour (the frame size and colours of
// a view.html) and morvane_read (a file read on a second instance of the program, in a worker).
// Its helpers, in the same script before it: viewer-menus.js (the menu bar), viewer-input.js (keys,
// touch, drag, wheel), viewer-bar.js (the colour bar), viewer-worker.js (the reading worker).
(() => {
    "use strict";

    const commands = {
        open: 40001, exit: 40003, contents: 40021, about: 40022, reset: 40023, demo: 40026,
    };
    const operationNames = new Map([
        [501, "TranslationX"], [502, "TranslationY"], [40024, "TranslationZ"],
        [40015, "RotateObserverAzimuth"], [40017, "RotateObserverElevation"],
        [40018, "RotateLightAzimuth"], [40019, "RotateLightElevation"], [40020, "Zoom"],
        [40023, "Reset"], [40026, "Demo"],
    ]);

    // What tests and benchmarks read and set: the demonstration's captions and pauses as they
    // happen, a scale for the pauses' length, and when the page is ready.
    const state = window.morvane = Object.assign(window.morvane || {}, {
        trace: [],
        ready: null,
        busy: false,
    });

    const canvas = document.getElementById("view");
    const status = document.getElementById("status");
    const announcer = document.getElementById("announce");
    const chooser = document.getElementById("chooser");
    const colourChoice = document.getElementById("colour");
    let program = null;
    // The program's WebAssembly, where the page carries it apart from the program's JavaScript.
    let wasmBinary = null;
    let fileName = "";

    // windows-1252's characters of the bytes 0x80 to 0x9F, in the order of the bytes.
    const high = "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
        "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";
    // The byte of each 16-bit character: itself below 0x100 (but 0x80 to 0x9F, which stand only
    // for themselves where windows-1252 has no character there), windows-1252's above; 0 for any
    // other. A table, so that a large block costs one look-up a character.
    const byteOfCode = new Uint8Array(0x10000);
    for (let code = 0; code < 0x100; ++code) {
        byteOfCode[code] = code >= 0x80 && code < 0xa0 ? 0 : code;
    }
    for (let i = 0; i < high.length; ++i) {
        byteOfCode[high.charCodeAt(i)] = 0x80 + i;
    }

    // The bytes of a data block, as the render tool's writer put them in the page.
    function blockBytes(text) {
        const bytes = new Uint8Array(text.length);
        let n = 0;
        for (let i = 0; i < text.length; ++i) {
            const code = text.charCodeAt(i);
            bytes[n++] = code === 0x1b ? text.charCodeAt(++i) - 0x40 : byteOfCode[code];
        }
        return bytes.subarray(0, n);
    }

    async function inflate(bytes) {
        const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
        return new Uint8Array(await new Response(stream).arrayBuffer());
    }

    function describe(command) {
        const name = operationNames.get(command);
        return name ? "Operation: " + name : "No operation chosen: choose one in the Operations menu";
    }

    const keysHint = "keys - and + (or the arrows) step down and up";

    function showStatus(extra) {
        const operation = program ? program.operation() : 0;
        status.textContent = describe(operation) + (fileName ? " \u2014 " + fileName : "") +
            (extra ? " \u2014 " + extra : "") + (operationNames.has(operation) && operation !== commands.reset ? " \u2014 " + keysHint : "");
    }

    // The page's title names the surface, as the window's caption names its program.
    function showName(name) {
        // Control characters of a file's name shown as escapes, never as themselves.
        name = name.replace(/[\u0000-\u001f\u007f-\u009f]/g,
            (c) => "\\x" + c.charCodeAt(0).toString(16).padStart(2, "0"));
        fileName = name;
        document.title = name ? name + " \u2014 Morvane by Torlan" : "Morvane by Torlan";
        document.getElementById("heading").textContent = document.title;
    }

    // What a screen reader hears after a step: the operation and where it now stands.
    function announce(text) {
        announcer.textContent = "";
        // A new text node each time, so that the same words said twice are said again.
        requestAnimationFrame(() => announcer.textContent = text);
    }

    // A file read on a second instance of the program in a worker (viewer-worker.js); null where
    // workers cannot run.
    const readInWorker = (name, bytes) => morvaneReadInWorker(name, bytes, wasmBinary);

    // A frame of the browser's own, so that a status written before a long call is shown.
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

    function withMemory(module, bytes, use) {
        const at = module._malloc(Math.max(bytes.length, 1));
        if (at === 0) {
            return "not enough memory for " + bytes.length + " bytes";
        }
        try {
            module.HEAPU8.set(bytes, at);
            return use(at);
        } finally {
            module._free(at);
        }
    }

    function makeProgram(module) {
        const text = (pointer) => pointer ? module.UTF8ToString(pointer) : "";
        // The operations by command number, as the program numbers them (the menu's order).
        const indexOf = new Map();
        for (let i = 0; i < module._morvane_operation_count(); ++i) {
            const name = text(module._morvane_operation_name(i));
            for (const [number, menuText] of operationNames) {
                if (menuText === name) {
                    indexOf.set(number, i);
                }
            }
        }
        const commandOf = new Map([...indexOf].map(([number, index]) => [index, number]));
        return {
            frame: (size) => module._morvane_frame(size),
            resize: (size) => module._morvane_resize(size),
            stepChanged: () => module._morvane_step_changed() === 1,
            // Row, column and height of the grid point under a frame pixel, or null.
            pick: (x, y) => {
                const at = module._morvane_pick(x, y);
                if (!at) {
                    return null;
                }
                const view = new DataView(module.HEAPU8.buffer, at, 24);
                return [view.getFloat64(0, true), view.getFloat64(8, true), view.getFloat64(16, true)];
            },
            skipPauses: (on) => module._morvane_skip_pauses(on ? 1 : 0),
            colour: (name) => module.ccall("morvane_colour", "number", ["string"], [name]),
            range: () => [...new Float64Array(module.HEAPU8.buffer.slice(module._morvane_range(), module._morvane_range() + 16))],
            colourAt: (t) => module._morvane_colour_at(t) >>> 0,
            heightLabel: (height, metres) => text(module._morvane_height_label(height, metres ? 1 : 0)),
            openSample: () => text(module._morvane_open_sample()),
            openBytes: (name, bytes) => withMemory(module, bytes, (at) =>
                text(module.ccall("morvane_open", "number", ["number", "number", "string"], [at, bytes.length, name]))),
            openBinary: (bytes, firstView = false, greyUnderside = false) => {
                module._morvane_first_view_next(firstView ? 1 : 0);
                module._morvane_underside_grey_next(greyUnderside ? 1 : 0);
                return withMemory(module, bytes, (at) => text(module._morvane_open_binary(at, bytes.length)));
            },
            command: (number) => number === commands.reset ? module._morvane_reset()
                : module._morvane_choose(indexOf.get(number)),
            step: (number, clicks) => number === commands.reset ? module._morvane_reset()
                : module._morvane_step(indexOf.get(number), clicks),
            demo: () => module.ccall("morvane_demo", "number", [], [], { async: true }),
            click: (kind) => module._morvane_click(kind),
            paint: () => module._morvane_paint(),
            restoreOpenedView: () => module._morvane_restore_opened_view(),
            // What action changes is painted only by a paint() after it: one frame for many
            // changes, or a large surface's model and its picture in tasks of their own.
            held: (action) => {
                module._morvane_hold_frames(1);
                try {
                    return action();
                } finally {
                    module._morvane_hold_frames(0);
                }
            },
            operation: () => commandOf.get(module._morvane_operation()) || 0,
            notes: () => text(module._morvane_notes()),
            trace: (on) => module._morvane_trace(on),
            traceText: () => text(module._morvane_trace_text()),
        };
    }

    function showError(text) {
        document.getElementById("error-text").textContent = text;
        openDialog("error-dialog");
    }

    let lastFocus = null;
    function openDialog(id) {
        lastFocus = document.activeElement;
        const dialog = document.getElementById(id);
        dialog.showModal();
        dialog.addEventListener("close", () => lastFocus && lastFocus.focus && lastFocus.focus(), { once: true });
    }

    // The steps since the surface was opened or Reset, run-length merged: a colour change draws the
    // surface anew in the other colours and replays them, so the view stays.
    let history = [];
    // Opens the current surface again (in the colour now chosen); null before one is open.
    let reopen = null;

    function noteStep(command, clicks) {
        const last = history[history.length - 1];
        if (last && last.command === command && Math.sign(last.clicks) === Math.sign(clicks)) {
            last.clicks += clicks;
        } else {
            history.push({ command, clicks });
        }
    }

    function netClicks(command) {
        return history.filter((h) => h.command === command).reduce((sum, h) => sum + h.clicks, 0);
    }

    function announceStep(command, up) {
        const name = operationNames.get(command);
        if (!name || command === commands.reset) {
            announce("No operation chosen: nothing stepped");
            return;
        }
        const net = netClicks(command);
        const where = net === 0 ? "at its start" : Math.abs(net) + (net > 0 ? " up" : " down") + " from its start";
        announce(name + " stepped " + (up ? "up" : "down") + (program.stepChanged() ? ", " + where : ": at its stop, unchanged"));
    }

    // One click, as the window's left (0, a step down) or right (1, a step up) button.
    function click(kind) {
        whenFree(() => {
            const command = program.operation();
            program.click(kind);
            if (operationNames.has(command) && command !== commands.reset && program.stepChanged()) {
                noteStep(command, kind === 1 ? 1 : -1);
            }
            announceStep(command, kind === 1);
        });
    }

    // Whole clicks of one operation, then the operation chosen before is chosen again, as the
    // menu would: the frames are those of these clicks.
    function turn(name, clicks) {
        if (clicks === 0) {
            return;
        }
        whenFree(() => {
            const before = program.operation();
            const command = [...operationNames].find(([, text]) => text === name)[0];
            program.step(command, clicks);
            noteStep(command, clicks);
            announceStep(command, clicks > 0);
            if (before && before !== command) {
                program.command(before);
            }
            showStatus();
        });
    }

    // The height under the pointer on the status line, at most once a frame (a large surface's
    // triangles are searched for it).
    let hoverEvent = null;
    function hover(event) {
        const waiting = hoverEvent !== null;
        hoverEvent = event;
        if (!waiting) {
            requestAnimationFrame(() => {
                const last = hoverEvent;
                hoverEvent = null;
                showHeight(last);
            });
        }
    }
    function showHeight(event) {
        if (state.busy || !program) {
            return;
        }
        const box = canvas.getBoundingClientRect();
        const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
        const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
        const point = x >= 0 && y >= 0 && x < canvas.width && y < canvas.height ? program.pick(x, y) : null;
        // The height as the surface holds it, in the shortest text that reads back to the same double.
        showStatus(point ? "row " + point[0] + ", column " + point[1] + ": height " + point[2] : "");
    }

    // The colour bar (viewer-bar.js).
    const bar = morvaneColourBar(canvas, colourChoice);
    const drawBar = () => bar.draw(program);
    const setBarRange = (range, metres) => bar.setRange(program, range, metres);

    // A file to open after what runs now (the demonstration or another file): the last one chosen.
    let queuedFile = null;

    // File > Open: the file's bytes to the program; a file that cannot be read leaves the surface.
    async function openFile(file) {
        if (state.busy) {
            queuedFile = file;
            showStatus(file.name + " opens when this is over");
            announce(file.name + " opens when this is over");
            return;
        }
        state.busy = true;
        try {
            showStatus("opening " + file.name);
            const read = await readInWorker(file.name, new Uint8Array(await file.arrayBuffer()));
            let message;
            let notes = "";
            let again;
            let range = null;
            if (read && read.message !== undefined) {
                message = read.message;
            } else if (read) {
                showStatus("building the model of " + file.name);
                await nextFrame();
                // A file other than a surface data file opens at morvane-render's first view.
                again = () => program.openBinary(read.grid, read.firstView);
                // The model in one task and its first picture in the next, so that neither holds
                // the page as long as both would.
                message = await openOnFreshProgram(read.grid, read.firstView);
                if (message === null) {
                    message = program.held(again);
                }
                if (!message) {
                    await new Promise((resolve) => setTimeout(resolve, 0));
                    program.paint();
                }
                notes = read.notes;
                range = read.range;
            } else {
                await nextFrame();
                const bytes = new Uint8Array(await file.arrayBuffer());
                again = () => program.openBytes(file.name, bytes);
                message = again();
                notes = program.notes();
                range = program.range();
            }
            if (message) {
                showError(message);
                showStatus();
                return;
            }
            reopen = again;
            history = [];
            showName(file.name);
            setBarRange(range, false);
            // What morvane-render would say of the file on standard error (reduced, flat, ...).
            showStatus(notes.trim().split("\n").join("; "));
        } finally {
            state.busy = false;
            afterBusy();
        }
    }

    // The window handles what was clicked or chosen during the demonstration after it: so does the page.
    const waiting = [];

    function afterBusy() {
        while (waiting.length > 0 && !state.busy) {
            waiting.shift()();
        }
        if (!state.busy && pendingFit) {
            fitCanvas();
        }
        if (!state.busy && queuedFile) {
            const file = queuedFile;
            queuedFile = null;
            openFile(file);
        }
    }

    async function runDemo() {
        state.busy = true;
        document.body.classList.add("demonstrating");
        showStatus("demonstration (Escape stops it)");
        program.trace(1);
        try {
            await program.demo();
        } finally {
            // Each caption and pause as the program made them: "caption X Y TEXT", "pause MS".
            state.trace = program.traceText().split("\n").filter((line) => line)
                .map((line) => line.replace(/^caption -?\d+ -?\d+ /, "caption "));
            program.trace(0);
            program.skipPauses(false);
            // It ends on the first view.
            history = [];
            state.busy = false;
            document.body.classList.remove("demonstrating");
            showStatus();
            afterBusy();
        }
    }

    // Now, or after the demonstration or the file being opened.
    function whenFree(action) {
        if (state.busy) {
            waiting.push(action);
        } else {
            action();
        }
    }

    function onCommand(number) {
        switch (number) {
            case commands.open:
                chooser.value = "";
                chooser.click();
                break;
            case commands.exit:
                window.close();
                showStatus("close the page to leave Morvane");
                break;
            case commands.contents:
                openDialog("help-dialog");
                break;
            case commands.about:
                openDialog("about-dialog");
                break;
            case commands.demo:
                whenFree(runDemo);
                break;
            default:
                whenFree(() => {
                    program.command(number);
                    if (number === commands.reset) {
                        history = [];
                    }
                    showStatus();
                });
                break;
        }
    }

    // Closes the open menu, if one is: whether one was (viewer-menus.js).
    let closeMenus = () => false;

    // The frame is the canvas's CSS size times the device pixel ratio, in whole device pixels, so
    // that it is morvane-render --size N's picture for that N; a view.html made with --size keeps
    // its N and is shown as large as it fits.
    let fixedSize = 0;
    let frameSize = 750;
    let pendingFit = false;
    function room() {
        const main = document.querySelector("main");
        return Math.max(1, Math.floor(Math.min(main.clientWidth, main.clientHeight)));
    }
    function wantedSize() {
        return fixedSize || Math.max(1, Math.min(16384, Math.floor(room() * (window.devicePixelRatio || 1))));
    }
    function fitCanvas() {
        const size = wantedSize();
        canvas.style.width = canvas.style.height = Math.min(size / (window.devicePixelRatio || 1), room()) + "px";
        if (size === frameSize || !program) {
            return;
        }
        if (state.busy) {
            pendingFit = true;
            return;
        }
        pendingFit = false;
        if (program.resize(size) === 0) {
            frameSize = size;
        }
        drawBar();
    }

    function setUpCanvas() {
        morvaneInput({
            canvas,
            click,
            turn,
            hover,
            // The click that closes an open menu does nothing else, as a Windows menu swallows it.
            swallowed: (event) => {
                if (!closeMenus()) {
                    return false;
                }
                event.preventDefault();
                return true;
            },
        });
        new ResizeObserver(() => fitCanvas()).observe(document.querySelector("main"));
        window.addEventListener("resize", () => fitCanvas());
        // Escape stops the demonstration: its remaining frames follow without their pauses.
        document.addEventListener("keydown", (event) => {
            if (event.key === "Escape" && document.body.classList.contains("demonstrating") &&
                !document.querySelector("dialog[open]")) {
                program.skipPauses(true);
                showStatus("stopping the demonstration");
            }
        });
        colourChoice.addEventListener("change", () => whenFree(recolour));
        chooser.addEventListener("change", () => chooser.files.length > 0 && openFile(chooser.files[0]));
        const body = document.body;
        body.addEventListener("dragover", (event) => {
            event.preventDefault();
            body.classList.add("dropping");
        });
        body.addEventListener("dragleave", () => body.classList.remove("dropping"));
        body.addEventListener("drop", (event) => {
            event.preventDefault();
            body.classList.remove("dropping");
            const files = event.dataTransfer && event.dataTransfer.files;
            if (files && files.length > 0) {
                openFile(files[0]);
            }
        });
    }

    // The surface drawn anew in the colours chosen, the same steps replayed on it.
    function recolour() {
        if (program.colour(colourChoice.value) !== 0 || !reopen) {
            return;
        }
        const operation = program.operation();
        // One frame, after the steps.
        const message = program.held(() => {
            // The observer as it was when the surface was opened: the steps replayed turn it again.
            program.restoreOpenedView();
            const failed = reopen();
            if (failed) {
                return failed;
            }
            for (const { command, clicks } of history) {
                program.step(command, clicks);
            }
            if (operation) {
                program.command(operation);
            }
            return "";
        });
        if (message) {
            showError(message);
            return;
        }
        program.paint();
        drawBar();
        showStatus();
    }

    // The surface the page carries: the one view.html was made with, at the view after its steps,
    // else the bundled sample.
    async function openCarried() {
        const block = document.getElementById("morvane-surface");
        if (!block) {
            reopen = () => program.openSample();
            const message = reopen();
            if (message) {
                throw new Error(message);
            }
            showName("surf40.dat");
            setBarRange(program.range(), false);
            return;
        }
        let bytes = blockBytes(block.textContent);
        // The text is not needed again: it would hold as much memory as the heights.
        block.textContent = "";
        if (block.dataset.encoding === "deflate") {
            bytes = await inflate(bytes);
        }
        const colour = block.dataset.colour || "green";
        if (program.colour(colour) === 0) {
            colourChoice.value = colour;
        }
        const greyUnderside = block.dataset.underside === "grey";
        reopen = () => program.openBinary(bytes, false, greyUnderside);
        // One frame, after the steps: the page's first picture.
        const message = program.held(() => {
            const failed = reopen();
            if (failed) {
                return failed;
            }
            for (const step of (block.dataset.steps || "").split(" ").filter((s) => s)) {
                const [command, clicks] = step.split(":").map(Number);
                if (command === commands.reset) {
                    history = [];
                } else {
                    noteStep(command, clicks);
                }
                program.step(command, clicks);
            }
            return "";
        });
        if (message) {
            throw new Error(message);
        }
        program.paint();
        let name = block.dataset.name || "";
        try {
            name = decodeURIComponent(name);
        } catch {
            // Not UTF-8: shown as the writer encoded it.
        }
        showName(name);
        // The bar's heights as morvane-render read them: "LOWEST HIGHEST m" (or "-" for no unit).
        const written = (block.dataset.bar || "").split(" ");
        bar.want(written.length === 3);
        if (written.length === 3) {
            setBarRange([Number(written[0]), Number(written[1])], written[2] === "m");
        } else {
            drawBar();
        }
    }

    let programOptions = null;
    function useProgram(module) {
        program = makeProgram(module);
        // The program's heap, for the page's benchmark and tests.
        state.heapBytes = () => module.HEAPU8.length;
    }

    // A WebAssembly heap never shrinks: after a large surface it keeps its size. A file that needs
    // far less is opened on a new instance of the program instead, and the old one, with its heap,
    // is let go once the file is shown there (on failure the old one and its surface stay).
    const heapToKeep = 128 * 1048576;
    async function openOnFreshProgram(grid, firstView) {
        const heap = state.heapBytes();
        // About what a surface takes: its model is some 40 times the bytes of its heights.
        if (heap <= heapToKeep || heap <= 4 * (40 * grid.length + 32 * 1048576)) {
            return null;
        }
        const old = program;
        const oldHeap = state.heapBytes;
        // A copy: the program takes the object it is given as its own and fills it in.
        useProgram(await createMorvane({ ...programOptions }));
        const message = (frameSize === 750 ? 0 : program.frame(frameSize)) !== 0
            ? "the frame cannot be " + frameSize + " pixels wide"
            : (program.colour(colourChoice.value), program.held(() => program.openBinary(grid, firstView)));
        if (message) {
            program = old;
            state.heapBytes = oldHeap;
        }
        return message;
    }

    async function start() {
        closeMenus = morvaneMenus(onCommand);
        setUpCanvas();
        const block = document.getElementById("morvane-surface");
        fixedSize = block && Number(block.dataset.size) !== 750 ? Number(block.dataset.size) || 0 : 0;
        const wasmBlock = document.getElementById("morvane-wasm");
        const options = {};
        if (wasmBlock) {
            wasmBinary = blockBytes(wasmBlock.textContent);
            wasmBlock.textContent = "";
            if (wasmBlock.dataset.encoding === "deflate") {
                wasmBinary = await inflate(wasmBinary);
            }
            options.wasmBinary = wasmBinary;
            // Compiled and started at once, without waiting for a task: the sample's first frame is
            // then drawn before the page's load event. Compiled once, for every instance.
            let compiled = null;
            options.instantiateWasm = (imports, receive) => {
                compiled = compiled || new WebAssembly.Module(wasmBinary);
                const instance = new WebAssembly.Instance(compiled, imports);
                receive(instance, compiled);
                return instance.exports;
            };
        }
        programOptions = {
            ...options,
            canvas,
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        };
        useProgram(await createMorvane({ ...programOptions }));
        const size = wantedSize();
        if (size !== 750 && program.frame(size) !== 0) {
            throw new Error("the frame cannot be " + size + " pixels wide");
        }
        frameSize = size;
        fitCanvas();
        await openCarried();
        state.firstFrameAt = performance.now();
        showStatus();
    }

    state.ready = start().catch((error) => {
        status.textContent = "The viewer could not start: " + (error && error.message ? error.message : error);
        console.error(error);
        throw error;
    });
})();
