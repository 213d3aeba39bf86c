// The viewer page: the window's menus, dialogs, mouse and file opening around the program (the
// core built for the web, in the page as createMorvane), which draws on the canvas.
//
// What the page asks of the program (Viewer.cpp's exports):
//   morvane_start(size)                 the frame is size x size pixels (the view scaled by size / 750)
//   morvane_open_bytes(name, ptr, length)
//                                       opens the bytes of the file of that name (a surface data
//                                       file, CSV or matrix text) as morvane-render reads it; gives ""
//                                       or morvane-render's message, keeping the surface then
//   morvane_open_heights(rows, cols, ptr, colour)
//                                       opens the light's three doubles and rows x cols heights at
//                                       ptr exactly, coloured by the map named (green, terrain, ...)
//   morvane_command(number)             a menu command the Scene handles: an operation or Reset
//   morvane_demo()                      the demonstration (asynchronous: its pauses wait)
//   morvane_click(kind)                 0 left (step down), 1 right (step up), then the repaint
//   morvane_replay(command, clicks)     the command and its clicks without a frame between them
//   morvane_paint()                     draws the frame
//   morvane_operation()                 the chosen operation's command number
//   morvane_read_bytes(name, ptr, length)
//                                       reads a file as morvane_open_bytes does, without opening it:
//                                       "" or the message; then morvane_read_rows(), _cols(),
//                                       _data() (the light's three doubles and the heights, as
//                                       morvane_open_heights takes them) and _colour() give the grid.
//                                       The page runs it in a worker, on a second instance of the
//                                       program, so that a large file is read without freezing it.
// and what it may call back: Module.morvanePause(ms), awaited by the pause of the demonstration,
// and Module.morvaneCaption(text) when a caption is drawn.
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
    if (state.pauseScale === undefined) {
        state.pauseScale = 1;
    }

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
        const options = { morvanePause: () => Promise.resolve(), morvaneCaption: () => {} };
        if (event.data.wasm) {
            options.wasmBinary = event.data.wasm;
        }
        const module = await createMorvane(options);
        const at = module._malloc(Math.max(bytes.length, 1));
        module.HEAPU8.set(bytes, at);
        const message = module.ccall("morvane_read_bytes", "string", ["string", "number", "number"], [name, at, bytes.length]);
        module._free(at);
        if (message) {
            self.postMessage({ message });
            return;
        }
        const rows = module._morvane_read_rows();
        const cols = module._morvane_read_cols();
        const data = module._morvane_read_data();
        const grid = module.HEAPU8.slice(data, data + 8 * (3 + rows * cols));
        const colour = module.ccall("morvane_read_colour", "string", [], []);
        self.postMessage({ rows, cols, colour, grid }, [grid.buffer]);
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
        const call = (name, result, types) => module.cwrap(name, result, types);
        const openBytes = call("morvane_open_bytes", "string", ["string", "number", "number"]);
        const openHeights = call("morvane_open_heights", "string", ["number", "number", "number", "string"]);
        return {
            start: call("morvane_start", null, ["number"]),
            openBytes: (name, bytes) => withMemory(module, bytes, (at) => openBytes(name, at, bytes.length)),
            openHeights: (rows, cols, bytes, colour) => withMemory(module, bytes, (at) => openHeights(rows, cols, at, colour)),
            command: call("morvane_command", null, ["number"]),
            demo: module.cwrap("morvane_demo", null, [], { async: true }),
            click: call("morvane_click", null, ["number"]),
            replay: call("morvane_replay", null, ["number", "number"]),
            paint: call("morvane_paint", null, []),
            operation: call("morvane_operation", "number", []),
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
            if (read && read.message) {
                message = read.message;
            } else if (read) {
                showStatus("building the model of " + file.name);
                await nextFrame();
                message = program.openHeights(read.rows, read.cols, read.grid, read.colour);
            } else {
                await nextFrame();
                message = program.openBytes(file.name, new Uint8Array(await file.arrayBuffer()));
            }
            if (message) {
                showError(message);
                showStatus();
                return;
            }
            fileName = file.name;
            program.paint();
            showStatus();
        } finally {
            state.busy = false;
        }
    }

    async function runDemo() {
        state.busy = true;
        document.body.classList.add("demonstrating");
        showStatus("demonstration");
        try {
            await program.demo();
        } finally {
            state.busy = false;
            document.body.classList.remove("demonstrating");
            showStatus();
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
                if (!state.busy) {
                    runDemo();
                }
                break;
            default:
                if (!state.busy) {
                    program.command(number);
                    showStatus();
                }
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
            if ((event.button !== 0 && event.button !== 2) || state.busy) {
                return;
            }
            event.preventDefault();
            program.click(event.button === 0 ? 0 : 1);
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

    // The surface the page carries: the one view.html was made with, else the bundled sample.
    async function openCarried() {
        const block = document.getElementById("morvane-surface");
        if (block) {
            const rows = Number(block.dataset.rows);
            const cols = Number(block.dataset.cols);
            let bytes = blockBytes(block.textContent);
            // The text is not needed again: it would hold as much memory as the heights.
            block.textContent = "";
            if (block.dataset.encoding === "deflate") {
                bytes = await inflate(bytes);
            }
            const message = program.openHeights(rows, cols, bytes, block.dataset.colour || "green");
            if (message) {
                throw new Error(message);
            }
            fileName = block.dataset.name || "";
            for (const step of (block.dataset.steps || "").split(" ").filter((s) => s)) {
                const [command, clicks] = step.split(":").map(Number);
                program.replay(command, clicks);
            }
            return;
        }
        const bundled = document.getElementById("morvane-bundled");
        if (bundled) {
            const message = program.openBytes(bundled.dataset.name, new TextEncoder().encode(bundled.textContent));
            if (message) {
                throw new Error(message);
            }
            fileName = bundled.dataset.name || "";
        }
    }

    async function start() {
        setUpMenus();
        setUpCanvas();
        const block = document.getElementById("morvane-surface");
        const size = block ? Number(block.dataset.size) || 750 : 750;
        canvas.width = size;
        canvas.height = size;
        const wasmBlock = document.getElementById("morvane-wasm");
        if (wasmBlock) {
            wasmBinary = await inflate(blockBytes(wasmBlock.textContent));
            wasmBlock.textContent = "";
        }
        const module = await createMorvane({
            ...(wasmBinary ? { wasmBinary } : {}),
            canvas,
            morvanePause: (milliseconds) => {
                state.trace.push("pause " + milliseconds);
                return new Promise((resolve) => setTimeout(resolve, milliseconds * state.pauseScale));
            },
            morvaneCaption: (text) => state.trace.push("caption " + text),
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
        });
        program = makeProgram(module);
        program.start(size);
        await openCarried();
        program.paint();
        state.firstFrameAt = performance.now();
        showStatus();
    }

    state.ready = start().catch((error) => {
        status.textContent = "The viewer could not start: " + (error && error.message ? error.message : error);
        console.error(error);
        throw error;
    });
})();
