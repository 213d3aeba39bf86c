// The page's pool of workers for a large surface's frames: each worker runs an instance of the
// program (made from the program's own text in the page, as viewer-worker.js's) that mirrors the
// page's view, the same heights opened at the same view and the same steps after, and projects a
// slice of the vertex rows (morvane_window_points); the page's instance paints with all the
// points (morvane_paint_points) while it did its own part of the click meanwhile. A point is the
// same on every instance, so the frame is the page's own for any number of workers; where
// workers cannot run, or one fails, the page's instance projects them itself.
// morvanePool(options) gives the pool; viewer-program.js tells it of every change of the view.
function morvanePool(options) {
    "use strict";
    // A worker runs once the page's thread lets it start, and gets a message only while that
    // thread is free: "started" tells the page that it may be busy again, as the worker runs the
    // program's text and compiles its WebAssembly, given in the first message, by itself.
    const workerSource = `
self.postMessage({ started: true });
let module = null;
let broken = false;
function apply(change) {
    const [kind, ...args] = change;
    if (kind === "open") {
        const [size, view, grid, firstView, greyUnderside] = args;
        broken = module._morvane_frame(size) !== 0;
        module._morvane_points_only(1);
        const place = module._malloc(64);
        module.HEAPU8.set(new Uint8Array(view.buffer, view.byteOffset, 64), place);
        module._morvane_set_view(place);
        module._free(place);
        const bytes = module._malloc(Math.max(grid.length, 1));
        if (bytes === 0) {
            broken = true;
            return;
        }
        module.HEAPU8.set(grid, bytes);
        module._morvane_first_view_next(firstView ? 1 : 0);
        module._morvane_underside_grey_next(greyUnderside ? 1 : 0);
        broken = broken || module._morvane_open_binary(bytes, grid.length) !== 0;
        module._free(bytes);
    } else if (kind === "step") {
        module._morvane_step(args[0], args[1]);
    } else if (kind === "reset") {
        module._morvane_reset();
    } else if (kind === "restore") {
        module._morvane_restore_opened_view();
    } else if (kind === "resize") {
        broken = broken || module._morvane_resize(args[0]) !== 0;
    }
}
// One message after another, each after the instance is made.
let queue = Promise.resolve();
self.onmessage = (event) => queue = queue.then(() => handle(event.data));
async function handle(message) {
    try {
        if (message.start) {
            (0, eval)(message.program);
            module = await createMorvane({
                instantiateWasm: (imports, receive) => {
                    WebAssembly.instantiate(message.start, imports).then((made) => receive(made.instance, made.module));
                    return {};
                },
            });
            return;
        }
        if (message.change) {
            if (!broken) {
                apply(message.change);
            }
            return;
        }
        const { frame, first, count } = message;
        const at = broken ? 0 : module._morvane_window_points(first, count);
        if (!at) {
            self.postMessage({ frame, failed: true });
            return;
        }
        const points = new Int32Array(module.HEAPU8.buffer, at, 2 * count * module._morvane_vertex_cols()).slice();
        self.postMessage({ frame, first, points }, [points.buffer]);
    } catch (error) {
        broken = true;
        if (message.frame !== undefined) {
            self.postMessage({ frame: message.frame, failed: true });
        }
    }
}`;
    const state = options.state;
    // For the tests: how many workers run now.
    state.workersRunning = () => workers.length;
    let workers = [];
    // Each worker running.
    let started = [];
    let url = null;
    // Whether the workers mirror the page's surface and view now.
    let mirroring = false;
    let frameNumber = 0;
    // The frame whose points are awaited, and the promise of its end.
    let pending = null;

    function size() {
        const wanted = state.poolWorkers !== undefined ? state.poolWorkers
            : Math.min(4, (navigator.hardwareConcurrency || 1) - 1);
        return Math.max(0, Math.floor(wanted));
    }

    // The workers made, each given the program's WebAssembly to compile meanwhile (a page that
    // carries a large surface makes them first of all, as a worker takes a while to start).
    function start() {
        const source = document.getElementById("morvane-program");
        const wasm = options.wasm();
        if (!source || !wasm || typeof Worker !== "function" || size() === 0) {
            return false;
        }
        try {
            url = url || URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
            while (workers.length < size()) {
                const worker = new Worker(url);
                worker.onerror = (event) => {
                    event.preventDefault();
                    failed();
                };
                let running;
                started.push(new Promise((resolve) => running = resolve));
                worker.onmessage = (event) => event.data.started ? running() : pending && pending.arrived(event.data);
                worker.postMessage({ start: wasm, program: source.textContent });
                workers.push(worker);
            }
        } catch {
            stop();
            return false;
        }
        return true;
    }

    // The workers let go, with their heaps; a frame on its way is not painted.
    function stop() {
        mirroring = false;
        cancel();
        for (const worker of workers) {
            worker.terminate();
        }
        workers = [];
        started = [];
    }

    // The page's surface is gone (its frame starts anew): the workers no longer mirror it, but
    // stay for the next one.
    function forget() {
        mirroring = false;
        cancel();
    }

    // A worker that failed: the page projects its frames itself from here on, this one too.
    function failed() {
        const waiting = pending;
        stop();
        if (waiting) {
            waiting.paintHere();
        }
    }

    // The page's instance opens these heights (morvane_open_binary's bytes; view: its observer's
    // view, as 8 doubles): a large surface is mirrored from here on, a small one lets the workers go.
    function opening(size, view, grid, firstView, greyUnderside) {
        const header = grid.length >= 32 ? new DataView(grid.buffer, grid.byteOffset, 32) : null;
        const vertices = header ? header.getUint32(24, true) * header.getUint32(28, true) : 0;
        if (!large(vertices) || !start()) {
            stop();
            return;
        }
        cancel();
        for (const worker of workers) {
            worker.postMessage({ change: ["open", size, view, grid, firstView, greyUnderside] });
        }
        mirroring = true;
    }

    // Fewer vertices are projected on the page sooner than their slices would travel.
    function large(vertices) {
        return vertices >= Math.max(1, state.poolVertices !== undefined ? state.poolVertices : 1 << 18);
    }

    // The workers made for a surface of about this many vertices, if the pool would mirror it:
    // resolves once they run. A worker starts only while the page's thread is free (and gets a
    // message only then): the page waits for them before it is busy again.
    function warm(vertices) {
        if (!large(vertices) || !start()) {
            return Promise.resolve();
        }
        return Promise.all(started);
    }

    // Workers started for a surface that was not opened after all go, unless they mirror one.
    function unused() {
        if (!mirroring) {
            stop();
        }
    }

    function changed(change) {
        if (!mirroring) {
            return;
        }
        for (const worker of workers) {
            worker.postMessage({ change });
        }
    }

    // The next frame: its points from the workers, painted by paintWith; paintHere paints the frame
    // with the page's own projection when a worker fails. A later frame supersedes one not yet
    // painted.
    // ownShare: the page projects a share of the rows too (ownPart, after the work of its own that
    // it has to do first), when it would otherwise wait for the workers.
    function frame(program, paintWith, paintHere, ownShare = false) {
        if (!mirroring) {
            paintHere();
            return null;
        }
        const rows = program.vertexRows();
        const cols = program.vertexCols();
        const slices = [];
        const share = Math.ceil(rows / (workers.length + (ownShare ? 1 : 0)));
        for (let first = 0; first < rows; first += share) {
            slices.push([first, Math.min(share, rows - first)]);
        }
        cancel();
        const number = frameNumber;
        let done;
        const parts = [];
        pending = {
            frame: number,
            finished: new Promise((resolve) => done = resolve),
            end: () => done(),
            paintHere: () => {
                paintHere();
                done();
            },
            arrived(reply) {
                if (reply.frame !== number) {
                    return;
                }
                if (reply.failed) {
                    failed();
                    return;
                }
                parts.push(reply);
                if (parts.length === slices.length) {
                    pending = null;
                    paintWith(rows * cols, parts);
                    // For the tests: the frames painted with the workers' points.
                    state.poolFrames = (state.poolFrames || 0) + 1;
                    done();
                }
            },
        };
        slices.slice(0, workers.length).forEach(([first, count], i) => workers[i].postMessage({ frame: number, first, count }));
        const own = slices[workers.length];
        // The page's share, projected by the page's instance: null when the frame is gone.
        return own ? () => {
            if (!pending || pending.frame !== number) {
                return;
            }
            const points = program.windowPoints(own[0], own[1]);
            pending.arrived(points ? { frame: number, first: own[0], points } : { frame: number, failed: true });
        } : null;
    }

    // The frame awaited is not painted: the view changes on the page while it is on its way.
    function cancel() {
        ++frameNumber;
        if (pending) {
            const finished = pending;
            pending = null;
            finished.end();
        }
    }

    return {
        opening,
        warm,
        unused,
        changed,
        frame,
        stop,
        forget,
        cancel,
        mirroring: () => mirroring,
        // Resolves once no frame is awaited.
        settled: async () => {
            while (pending) {
                await pending.finished;
            }
        },
    };
}
