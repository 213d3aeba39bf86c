// A second instance of the program in a worker, reading a file while the page answers; made from
// the program's own text in the page, so that nothing is loaded. It gives the grid as the view
// would show it (morvane_open_binary's bytes), the heights' range as read and the notes, or the
// message; null where workers cannot run: then viewer.js reads the file on the page's thread.
function morvaneReadInWorker(name, bytes, wasmBinary) {
    "use strict";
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
        const range = [...new Float64Array(module.HEAPU8.buffer.slice(module._morvane_range(), module._morvane_range() + 16))];
        const firstView = module._morvane_read_first_view() === 1;
        self.postMessage({ grid, range, notes: module.UTF8ToString(module._morvane_notes()), firstView }, [grid.buffer]);
    } catch (error) {
        self.postMessage({ failed: String(error && error.message ? error.message : error) });
    }
};`;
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
