// The viewer page: the window's menus, dialogs, mouse and file opening around the program
// (morvane.js, in the page as createMorvane; its C API is in web/README.md), which draws on the
// canvas. Besides that API it uses morvane_frame and morvane_colour (the frame size and colours of
// a view.html) and morvane_read (a file read on a second instance of the program, in a worker).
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
    const chooser = document.getElementById("chooser");
    let program = null;
    // The program's WebAssembly, where the page carries it apart from the program's JavaScript.
    let wasmBinary = null;
    let fileName = "";

    // windows-1252's characters of the bytes 0x80 to 0x9F, in the order of the bytes.
    const high = "\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f" +
        "\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178";
    const byteOfCode = new Map();
    for (let i = 0; i < high.length; ++i) {
        byteOfCode.set(high.charCodeAt(i), 0x80 + i);
    }

    // The bytes of a data block, as the render tool's writer put them in the page.
    function blockBytes(text) {
        const bytes = new Uint8Array(text.length);
        let n = 0;
        for (let i = 0; i < text.length; ++i) {
            let code = text.charCodeAt(i);
            if (code >= 0x100 || (code >= 0x80 && code < 0xa0)) {
                code = byteOfCode.get(code);
            }
            if (code === 0x1b) {
                code = text.charCodeAt(++i) - 0x40;
            }
            bytes[n++] = code;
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

    function showStatus(extra) {
        const operation = program ? program.operation() : 0;
        status.textContent = describe(operation) + (fileName ? " \u2014 " + fileName : "") + (extra ? " \u2014 " + extra : "");
    }

    // A second instance of the program in a worker, reading a file while the page answers; made
    // from the program's own text in the page, so that nothing is loaded. None where workers cannot
    // run: then files are read on the page's thread.
    const workerSource = `
self.onmessage = async (event) => {
    const { name, bytes } = event.data;
    try {
        const options = {};
        if (event.data.wasm) {
            options.wasmBinary = event.data.wasm;
        }
        const module = await createMorvane(options);
        const at = module._malloc(Math.max(bytes.length, 1));
        module.HEAPU8.set(bytes, at);
        const failed = module.ccall("morvane_read", "number", ["number", "number", "string"], [at, bytes.length, name]);
        module._free(at);
        if (failed) {
            self.postMessage({ message: module.UTF8ToString(failed) });
            return;
        }
        const start = module._morvane_read_bytes();
        const grid = module.HEAPU8.slice(start, start + module._morvane_read_length());
        const firstView = module._morvane_read_first_view() === 1;
        self.postMessage({ grid, notes: module.UTF8ToString(module._morvane_notes()), firstView }, [grid.buffer]);
    } catch (error) {
        self.postMessage({ failed: String(error && error.message ? error.message : error) });
    }
};`;

    function readInWorker(name, bytes) {
        const source = document.getElementById("morvane-program");
        if (!source || typeof Worker !== "function") {
            return Promise.resolve(null);
        }
        return new Promise((resolve) => {
            let worker;
            let url;
            try {
                url = URL.createObjectURL(new Blob([source.textContent, workerSource], { type: "text/javascript" }));
                worker = new Worker(url);
            } catch {
                resolve(null);
                return;
            }
            const done = (result) => {
                worker.terminate();
                URL.revokeObjectURL(url);
                resolve(result);
            };
            worker.onmessage = (event) => done(event.data.failed ? null : event.data);
            worker.onerror = (event) => {
                event.preventDefault();
                done(null);
            };
            worker.postMessage({ name, bytes, wasm: wasmBinary }, [bytes.buffer]);
        });
    }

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
            openSample: () => text(module._morvane_open_sample()),
            openBytes: (name, bytes) => withMemory(module, bytes, (at) =>
                text(module.ccall("morvane_open", "number", ["number", "number", "string"], [at, bytes.length, name]))),
            openBinary: (bytes, colour, firstView = false, greyUnderside = false) => {
                module.ccall("morvane_colour", "number", ["string"], [colour]);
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

    // File > Open: the file's bytes to the program; a file that cannot be read leaves the surface.
    async function openFile(file) {
        if (state.busy) {
            return;
        }
        state.busy = true;
        try {
            showStatus("opening " + file.name);
            const read = await readInWorker(file.name, new Uint8Array(await file.arrayBuffer()));
            let message;
            let notes = "";
            if (read && read.message !== undefined) {
                message = read.message;
            } else if (read) {
                showStatus("building the model of " + file.name);
                await nextFrame();
                // A file other than a surface data file opens at morvane-render's first view.
                message = program.openBinary(read.grid, "green", read.firstView);
                notes = read.notes;
            } else {
                await nextFrame();
                message = program.openBytes(file.name, new Uint8Array(await file.arrayBuffer()));
                notes = program.notes();
            }
            if (message) {
                showError(message);
                showStatus();
                return;
            }
            fileName = file.name;
            // What morvane-render would say of the file on standard error (reduced, flat, ...).
            showStatus(notes.trim().split("\n").join("; "));
        } finally {
            state.busy = false;
        }
    }

    // The window handles what was clicked or chosen during the demonstration after it: so does the page.
    const waiting = [];

    async function runDemo() {
        state.busy = true;
        document.body.classList.add("demonstrating");
        showStatus("demonstration");
        program.trace(1);
        try {
            await program.demo();
        } finally {
            // Each caption and pause as the program made them: "caption X Y TEXT", "pause MS".
            state.trace = program.traceText().split("\n").filter((line) => line)
                .map((line) => line.replace(/^caption -?\d+ -?\d+ /, "caption "));
            program.trace(0);
            state.busy = false;
            document.body.classList.remove("demonstrating");
            showStatus();
            while (waiting.length > 0 && !state.busy) {
                waiting.shift()();
            }
        }
    }

    // Now, or after the demonstration.
    function whenFree(action) {
        if (document.body.classList.contains("demonstrating")) {
            waiting.push(action);
        } else if (!state.busy) {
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
                    showStatus();
                });
                break;
        }
    }

    // The menu bar: the mouse opens a menu and chooses an item; the keyboard moves along the bar
    // with the arrows, opens a menu with Enter, Space or Down, moves in it with Up and Down,
    // chooses with Enter or Space and closes with Escape.
    function setUpMenus() {
        const bar = document.querySelector("[role=menubar]");
        const tops = [...bar.querySelectorAll(":scope > li > button")];
        const menuOf = (top) => document.getElementById(top.dataset.menu);
        const itemsOf = (menu) => [...menu.querySelectorAll("[role=menuitem]")];
        let open = null;
        tops.forEach((top, i) => top.tabIndex = i === 0 ? 0 : -1);

        function close(focusTop) {
            if (!open) {
                return;
            }
            menuOf(open).hidden = true;
            open.setAttribute("aria-expanded", "false");
            if (focusTop) {
                open.focus();
            }
            open = null;
        }
        function show(top, focusItem) {
            if (open !== top) {
                close(false);
            }
            open = top;
            top.setAttribute("aria-expanded", "true");
            const menu = menuOf(top);
            menu.hidden = false;
            const items = itemsOf(menu);
            if (focusItem !== null) {
                items[focusItem < 0 ? items.length - 1 : focusItem].focus();
            }
        }
        function moveTop(top, by) {
            const next = tops[(tops.indexOf(top) + by + tops.length) % tops.length];
            tops.forEach((t) => t.tabIndex = t === next ? 0 : -1);
            return next;
        }
        function choose(item) {
            close(true);
            onCommand(Number(item.dataset.command));
        }

        for (const top of tops) {
            top.addEventListener("click", () => open === top ? close(true) : show(top, null));
            top.addEventListener("mouseenter", () => open && open !== top && show(top, null));
            top.addEventListener("keydown", (event) => {
                switch (event.key) {
                    case "ArrowRight":
                    case "ArrowLeft": {
                        const next = moveTop(top, event.key === "ArrowRight" ? 1 : -1);
                        const wasOpen = open !== null;
                        close(false);
                        next.focus();
                        if (wasOpen) {
                            show(next, 0);
                        }
                        break;
                    }
                    case "ArrowDown":
                    case "Enter":
                    case " ":
                        show(top, 0);
                        break;
                    case "ArrowUp":
                        show(top, -1);
                        break;
                    case "Escape":
                        close(true);
                        break;
                    default:
                        return;
                }
                event.preventDefault();
            });
            const menu = menuOf(top);
            for (const item of itemsOf(menu)) {
                item.addEventListener("click", () => choose(item));
            }
            menu.addEventListener("keydown", (event) => {
                const items = itemsOf(menu);
                const at = items.indexOf(document.activeElement);
                switch (event.key) {
                    case "ArrowDown":
                        items[(at + 1) % items.length].focus();
                        break;
                    case "ArrowUp":
                        items[(at - 1 + items.length) % items.length].focus();
                        break;
                    case "Home":
                        items[0].focus();
                        break;
                    case "End":
                        items[items.length - 1].focus();
                        break;
                    case "Enter":
                    case " ":
                        if (at >= 0) {
                            choose(items[at]);
                        }
                        break;
                    case "Escape":
                        close(true);
                        break;
                    case "ArrowRight":
                    case "ArrowLeft": {
                        const next = moveTop(top, event.key === "ArrowRight" ? 1 : -1);
                        close(false);
                        next.focus();
                        show(next, 0);
                        break;
                    }
                    case "Tab":
                        close(false);
                        return;
                    default:
                        return;
                }
                event.preventDefault();
            });
        }
        document.addEventListener("mousedown", (event) => {
            if (open && !bar.contains(event.target)) {
                close(false);
            }
        });
        // Alt or F10 takes the keyboard to the menu bar, as in the window.
        document.addEventListener("keydown", (event) => {
            if ((event.key === "F10" || event.key === "Alt") && !open && !document.querySelector("dialog[open]")) {
                event.preventDefault();
                tops.find((t) => t.tabIndex === 0).focus();
            }
        });
    }

    function setUpCanvas() {
        // Every press is one step, wherever it is; the browser's own menu never shows.
        canvas.addEventListener("contextmenu", (event) => event.preventDefault());
        canvas.addEventListener("mousedown", (event) => {
            if (event.button !== 0 && event.button !== 2) {
                return;
            }
            event.preventDefault();
            const kind = event.button === 0 ? 0 : 1;
            whenFree(() => program.click(kind));
        });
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

    // The surface the page carries: the one view.html was made with, at the view after its steps,
    // else the bundled sample.
    async function openCarried() {
        const block = document.getElementById("morvane-surface");
        if (!block) {
            const message = program.openSample();
            if (message) {
                throw new Error(message);
            }
            fileName = "surf40.dat";
            return;
        }
        let bytes = blockBytes(block.textContent);
        // The text is not needed again: it would hold as much memory as the heights.
        block.textContent = "";
        if (block.dataset.encoding === "deflate") {
            bytes = await inflate(bytes);
        }
        const message = program.openBinary(bytes, block.dataset.colour || "green", false,
            block.dataset.underside === "grey");
        if (message) {
            throw new Error(message);
        }
        for (const step of (block.dataset.steps || "").split(" ").filter((s) => s)) {
            const [command, clicks] = step.split(":").map(Number);
            program.step(command, clicks);
        }
    }

    async function start() {
        setUpMenus();
        setUpCanvas();
        const block = document.getElementById("morvane-surface");
        const size = block ? Number(block.dataset.size) || 750 : 750;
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
            // then drawn before the page's load event.
            options.instantiateWasm = (imports, receive) => {
                const compiled = new WebAssembly.Module(wasmBinary);
                const instance = new WebAssembly.Instance(compiled, imports);
                receive(instance, compiled);
                return instance.exports;
            };
        }
        const module = await createMorvane({
            ...options,
            canvas,
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        });
        program = makeProgram(module);
        // The program's heap, for the page's benchmark.
        state.heapBytes = () => module.HEAPU8.length;
        if (size !== 750 && program.frame(size) !== 0) {
            throw new Error("the frame cannot be " + size + " pixels wide");
        }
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
