// The program's C API (web/README.md) as the viewer page calls it: morvaneProgram(module,
// operationNames, commands) gives one object of plain functions over one instance of morvane.js,
// the operations by the page's command numbers (operationNames: number to menu text).
function morvaneProgram(module, operationNames, commands) {
    "use strict";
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
        openBytes: (name, bytes) => withMemory(bytes, (at) =>
            text(module.ccall("morvane_open", "number", ["number", "number", "string"], [at, bytes.length, name]))),
        openBinary: (bytes, firstView = false, greyUnderside = false) => {
            module._morvane_first_view_next(firstView ? 1 : 0);
            module._morvane_underside_grey_next(greyUnderside ? 1 : 0);
            return withMemory(bytes, (at) => text(module._morvane_open_binary(at, bytes.length)));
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
        // The program's heap, for the page's benchmark and tests.
        heapBytes: () => module.HEAPU8.length,
    };
}
