// The program's C API (web/README.md) as the viewer page calls it: morvaneProgram(module,
// operationNames, commands, pool) gives one object of plain functions over one instance of
// morvane.js, the operations by the page's command numbers (operationNames: number to menu text).
// Every change of the view is told to the pool (viewer-pool.js, or null for none): on a surface it
// mirrors, the frames' window points are the workers'.
function morvaneProgram(module, operationNames, commands, pool) {
    "use strict";
    pool = pool || null;
    function withMemory(bytes, use) {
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

    // The frame's size, which a worker's instance takes on.
    let frameSize = 750;
    // Inside held(): no frame until paint().
    let holding = false;
    // Whether the pool was given the heights of the next openBinary ahead of it (preopen).
    let preopened = false;
    const mirrored = () => pool !== null && pool.mirroring();
    const vertexRows = () => module._morvane_vertex_rows();
    const vertexCols = () => module._morvane_vertex_cols();
    // A copy of the window points of these rows, or null.
    const windowPoints = (first, count) => {
        const at = module._morvane_window_points(first, count);
        return at ? new Int32Array(module.HEAPU8.buffer, at, 2 * count * vertexCols()).slice() : null;
    };
    const program = { vertexRows, vertexCols, windowPoints };
    // Whether the next frame is the first since a surface was opened: its lighting is all to do.
    let firstFrame = false;

    // The frame, its window points the pool's workers' where they mirror the surface.
    function paint() {
        if (!mirrored()) {
            module._morvane_paint();
            return;
        }
        const ownShare = firstFrame;
        firstFrame = false;
        const ownPart = pool.frame(program, (count, parts) => {
            // Points of another surface than the one now shown (never written past its grid).
            const at = vertexRows() * vertexCols() === count ? module._morvane_points_buffer() : 0;
            if (at === 0) {
                module._morvane_paint();
                return;
            }
            const heap = new Int32Array(module.HEAPU8.buffer);
            const cols = vertexCols();
            for (const { first, points } of parts) {
                heap.set(points, at / 4 + 2 * first * cols);
            }
            if (module._morvane_paint_points(at, 2 * count) !== 0) {
                module._morvane_paint();
            }
        }, () => module._morvane_paint(), ownShare);
        // The lighting meanwhile, on the page, while the workers project: in a task of its own,
        // as a worker gets a message only once the page's thread is free. After a surface is
        // opened, the lighting of every triangle takes about as long as the workers' model, and
        // the page projects a share of the rows too.
        setTimeout(() => {
            module._morvane_prepare_frame();
            if (ownPart) {
                ownPart();
            }
        }, 0);
    }

    // A change of the view: told to the pool first (before, so that its workers start at once),
    // or after it, only when it succeeded (after: a change that may fail); then its frame.
    function change(action, before, after = null) {
        if (!mirrored() || module._morvane_demonstrating() === 1) {
            return action();
        }
        if (before) {
            pool.changed(before);
        }
        if (holding) {
            const result = action();
            if (after && result === 0) {
                pool.changed(after);
            }
            return result;
        }
        const result = held(action);
        if (after && result === 0) {
            pool.changed(after);
        }
        paint();
        return result;
    }

    function held(action) {
        // A frame on its way would show the view halfway through these changes.
        if (pool !== null) {
            pool.cancel();
        }
        const outer = holding;
        holding = true;
        module._morvane_hold_frames(1);
        try {
            return action();
        } finally {
            holding = outer;
            module._morvane_hold_frames(outer ? 1 : 0);
        }
    }

    // The outcome of an opening: the pool does not mirror a surface opened otherwise than from
    // the heights it was given (mirrored), nor the one an opening that failed left.
    function unmirrored(message, mirrored = false) {
        if (pool !== null && (message ? mirrored : !mirrored)) {
            pool.stop();
        }
        return message;
    }

    // The observer's view, as morvane_view gives it.
    function view() {
        const at = module._morvane_view();
        return new Float64Array(module.HEAPU8.buffer.slice(at, at + 64));
    }

    return Object.assign(program, {
        frame: (size) => {
            const result = module._morvane_frame(size);
            if (result === 0) {
                frameSize = size;
                if (pool !== null) {
                    pool.forget();
                }
            }
            return result;
        },
        resize: (size) => {
            const result = change(() => module._morvane_resize(size), null, ["resize", size]);
            frameSize = result === 0 ? size : frameSize;
            return result;
        },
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
        openSample: () => unmirrored(text(module._morvane_open_sample())),
        openBytes: (name, bytes) => unmirrored(withMemory(bytes, (at) =>
            text(module.ccall("morvane_open", "number", ["number", "number", "string"], [at, bytes.length, name])))),
        // The workers given the heights that openBinary opens next, from the same view, and the
        // page's thread let go once so that they get them (a worker gets a message only while the
        // page's thread is free): they build their models while the page builds its own.
        preopen: async (bytes, firstView = false, greyUnderside = false) => {
            if (pool !== null && module._morvane_demonstrating() === 0) {
                pool.opening(frameSize, view(), bytes, firstView, greyUnderside);
                preopened = true;
                await new Promise((resolve) => setTimeout(resolve, 0));
            }
        },
        openBinary: (bytes, firstView = false, greyUnderside = false) => {
            // The workers open the same heights meanwhile, from the same view.
            if (pool !== null && module._morvane_demonstrating() === 0 && !preopened) {
                pool.opening(frameSize, view(), bytes, firstView, greyUnderside);
            }
            preopened = false;
            module._morvane_first_view_next(firstView ? 1 : 0);
            module._morvane_underside_grey_next(greyUnderside ? 1 : 0);
            const message = withMemory(bytes, (at) => text(module._morvane_open_binary(at, bytes.length)));
            firstFrame = firstFrame || !message;
            return unmirrored(message, true);
        },
        command: (number) => number === commands.reset ? change(() => module._morvane_reset(), ["reset"])
            : module._morvane_choose(indexOf.get(number)),
        step: (number, clicks) => number === commands.reset ? change(() => module._morvane_reset(), ["reset"])
            : change(() => module._morvane_step(indexOf.get(number), clicks), ["step", indexOf.get(number), clicks]),
        demo: async () => {
            const result = await module.ccall("morvane_demo", "number", [], [], { async: true });
            // It ends on the reset view.
            if (result === 0 && mirrored()) {
                pool.changed(["reset"]);
            }
            return result;
        },
        click: (kind) => {
            const index = module._morvane_operation();
            return change(() => module._morvane_click(kind), index >= 0 && (kind === 0 || kind === 1)
                ? ["step", index, kind === 1 ? 1 : -1] : null);
        },
        paint,
        restoreOpenedView: () => {
            if (mirrored()) {
                pool.changed(["restore"]);
            }
            module._morvane_restore_opened_view();
        },
        // What action changes is painted only by a paint() after it: one frame for many
        // changes, or a large surface's model and its picture in tasks of their own.
        held,
        operation: () => commandOf.get(module._morvane_operation()) || 0,
        notes: () => text(module._morvane_notes()),
        trace: (on) => module._morvane_trace(on),
        traceText: () => text(module._morvane_trace_text()),
        // The program's heap, for the page's benchmark and tests.
        heapBytes: () => module.HEAPU8.length,
    });
}
