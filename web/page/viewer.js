// The viewer page: the window's menus, dialogs, mouse and file opening around the program
// (morvane.js, in the page as createMorvane; its C API is in web/README.md), which draws on the
// canvas. Besides that API it uses morvane_frame and morvane_colour (the frame size and colours of
// a view.html) and morvane_read (a file read on a second instance of the program, in a worker).
// Its helpers, in the same script before it: viewer-bytes.js (the blocks the page carries),
// viewer-program.js (the C API's calls), viewer-open.js (the surface opened and its steps),
// viewer-menus.js (the menu bar), viewer-input.js (keys, touch, drag, wheel), viewer-bar.js (the
// colour bar), viewer-worker.js (the reading worker), viewer-pool.js (the workers that project a
// large surface's frames).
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

    function announceStep(command, up) {
        const name = operationNames.get(command);
        if (!name || command === commands.reset) {
            announce("No operation chosen: nothing stepped");
            return;
        }
        const net = surfaces.netClicks(command);
        const where = net === 0 ? "at its start" : Math.abs(net) + (net > 0 ? " up" : " down") + " from its start";
        announce(name + " stepped " + (up ? "up" : "down") + (program.stepChanged() ? ", " + where : ": at its stop, unchanged"));
    }

    // One click, as the window's left (0, a step down) or right (1, a step up) button.
    function click(kind) {
        whenFree(() => {
            const command = program.operation();
            program.click(kind);
            if (operationNames.has(command) && command !== commands.reset && program.stepChanged()) {
                surfaces.noteStep(command, kind === 1 ? 1 : -1);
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
            surfaces.noteStep(command, clicks);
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
    // The program compiled once, for every instance.
    let compiled = null;
    // A large surface's frames: their window points projected by workers (viewer-pool.js).
    const pool = morvanePool({ state, wasm: () => wasmBinary });
    // Resolves once the frame shown is the view's (a pool's frame may be on its way).
    state.framesDone = () => pool.settled();
    const makeProgram = (module) => morvaneProgram(module, operationNames, commands, pool);

    const laterWork = [];
    // The surface shown and its steps (viewer-open.js).
    let frameSize = 750;
    const surfaces = morvaneSurfaces({
        state,
        commands,
        colourChoice,
        bar,
        program: () => program,
        useProgram,
        freshProgram: async () => makeProgram(await createMorvane({ ...programOptions })),
        frameSize: () => frameSize,
        readInWorker,
        pool,
        // Work that can wait until the first picture is shown.
        afterFirstFrame: (work) => laterWork.push(work),
        showStatus,
        announce,
        showError,
        showName,
        drawBar,
        setBarRange,
        afterBusy: () => afterBusy(),
    });

    // The window handles what was clicked or chosen during the demonstration after it: so does the page.
    const waiting = [];

    function afterBusy() {
        while (waiting.length > 0 && !state.busy) {
            waiting.shift()();
        }
        if (!state.busy && pendingFit) {
            fitCanvas();
        }
        surfaces.openQueued();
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
            surfaces.clearSteps();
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
                        surfaces.clearSteps();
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
        colourChoice.addEventListener("change", () => whenFree(surfaces.recolour));
        chooser.addEventListener("change", () => chooser.files.length > 0 && surfaces.openFile(chooser.files[0]));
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
                surfaces.openFile(files[0]);
            }
        });
    }

    let programOptions = null;

    function useProgram(next) {
        program = next;
        // The program's heap, for the page's benchmark and tests.
        state.heapBytes = () => program.heapBytes();
    }

    async function start() {
        closeMenus = morvaneMenus(onCommand);
        setUpCanvas();
        const block = document.getElementById("morvane-surface");
        fixedSize = block && Number(block.dataset.size) !== 750 ? Number(block.dataset.size) || 0 : 0;
        const wasmBlock = document.getElementById("morvane-wasm");
        const options = {};
        if (wasmBlock) {
            wasmBinary = morvaneBlockBytes(wasmBlock.textContent);
            wasmBlock.textContent = "";
            if (wasmBlock.dataset.encoding === "deflate") {
                wasmBinary = await morvaneInflate(wasmBinary);
            }
            if (block) {
                // A large surface's workers are made first of all (some 8 bytes a vertex): they
                // start while the page waits for the surface's bytes to inflate.
                pool.warm(block.textContent.length / 8);
            }
            options.wasmBinary = wasmBinary;
            // Compiled and started at once, without waiting for a task: the sample's first frame is
            // then drawn before the page's load event.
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
        useProgram(makeProgram(await createMorvane({ ...programOptions })));
        const size = wantedSize();
        if (size !== 750 && program.frame(size) !== 0) {
            throw new Error("the frame cannot be " + size + " pixels wide");
        }
        frameSize = size;
        fitCanvas();
        await surfaces.openCarried();
        await pool.settled();
        state.firstFrameAt = performance.now();
        setTimeout(() => laterWork.forEach((work) => work()), 0);
        showStatus();
    }

    state.ready = start().catch((error) => {
        status.textContent = "The viewer could not start: " + (error && error.message ? error.message : error);
        console.error(error);
        throw error;
    });
})();
