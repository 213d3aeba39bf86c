// The surface the page shows: a file opened (File > Open, a drop), the surface the page carries
// (view.html's, else the bundled sample), and the steps since it was opened or Reset, which a
// colour change replays on the surface drawn anew. viewer.js calls morvaneSurfaces with what it
// needs of the page (page.program() is the program now in use, viewer-program.js's object).
function morvaneSurfaces(page) {
    "use strict";
    const { state, commands, colourChoice } = page;

    // The steps since the surface was opened or Reset, run-length merged: a colour change draws the
    // surface anew in the other colours and replays them, so the view stays.
    let history = [];
    // Opens the current surface again (in the colour now chosen); null before one is open.
    let reopen = null;
    // A file to open after what runs now (the demonstration or another file): the last one chosen.
    let queuedFile = null;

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

    // A frame of the browser's own, so that a status written before a long call is shown.
    const nextFrame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

    // A WebAssembly heap never shrinks: after a large surface it keeps its size. A file that needs
    // far less is opened on a new instance of the program instead, and the old one, with its heap,
    // is let go once the file is shown there (on failure the old one and its surface stay).
    const heapToKeep = 128 * 1048576;
    async function openOnFreshProgram(grid, firstView) {
        const heap = page.program().heapBytes();
        // About what a surface takes: its model is some 40 times the bytes of its heights.
        if (heap <= heapToKeep || heap <= 4 * (40 * grid.length + 32 * 1048576)) {
            return null;
        }
        const program = await page.freshProgram();
        const size = page.frameSize();
        const message = (size === 750 ? 0 : program.frame(size)) !== 0
            ? "the frame cannot be " + size + " pixels wide"
            : (program.colour(colourChoice.value), program.held(() => program.openBinary(grid, firstView)));
        if (!message) {
            page.useProgram(program);
        }
        return message;
    }

    // The file read in the worker, or on the page's thread where workers cannot run: its message,
    // or how to open it again, its notes and its heights' range as read.
    async function readAndOpen(file) {
        // A large file's workers start while it is read (a text file has some 8 bytes a height
        // or more).
        const warming = page.pool.warm(file.size / 8);
        const read = await page.readInWorker(file.name, new Uint8Array(await file.arrayBuffer()));
        if (!read || read.message !== undefined) {
            await warming;
            page.pool.unused();
        }
        if (read && read.message !== undefined) {
            return { message: read.message };
        }
        if (!read) {
            await nextFrame();
            const program = page.program();
            const bytes = new Uint8Array(await file.arrayBuffer());
            const again = () => page.program().openBytes(file.name, bytes);
            return { message: again(), again, notes: program.notes(), range: program.range() };
        }
        showBuilding(file.name);
        await nextFrame();
        // A file other than a surface data file opens at morvane-render's first view.
        const again = () => page.program().openBinary(read.grid, read.firstView);
        // The model in one task and its first picture in the next, so that neither holds
        // the page as long as both would.
        let message = await openOnFreshProgram(read.grid, read.firstView);
        if (message === null) {
            await warming;
            await page.program().preopen(read.grid, read.firstView);
            message = page.program().held(again);
        }
        if (!message) {
            await new Promise((resolve) => setTimeout(resolve, 0));
            page.program().paint();
        }
        return { message, again, notes: read.notes, range: read.range };
    }

    const showBuilding = (name) => page.showStatus("building the model of " + name);

    // File > Open: the file's bytes to the program; a file that cannot be read leaves the surface.
    async function openFile(file) {
        if (state.busy) {
            queuedFile = file;
            page.showStatus(file.name + " opens when this is over");
            page.announce(file.name + " opens when this is over");
            return;
        }
        state.busy = true;
        try {
            page.showStatus("opening " + file.name);
            const { message, again, notes, range } = await readAndOpen(file);
            if (message) {
                page.showError(message);
                page.showStatus();
                return;
            }
            reopen = again;
            history = [];
            page.showName(file.name);
            page.setBarRange(range, false);
            // What morvane-render would say of the file on standard error (reduced, flat, ...).
            page.showStatus(notes.trim().split("\n").join("; "));
        } finally {
            state.busy = false;
            page.afterBusy();
        }
    }

    // The surface drawn anew in the colours chosen, the same steps replayed on it.
    function recolour() {
        const program = page.program();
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
            page.showError(message);
            return;
        }
        program.paint();
        page.drawBar();
        page.showStatus();
    }

    // The surface the page carries: the one view.html was made with, at the view after its steps,
    // else the bundled sample.
    async function openCarried() {
        const program = page.program();
        const block = document.getElementById("morvane-surface");
        if (!block) {
            reopen = () => page.program().openSample();
            const message = reopen();
            if (message) {
                throw new Error(message);
            }
            page.showName("surf40.dat");
            page.setBarRange(program.range(), false);
            return;
        }
        let bytes = morvaneBlockBytes(block.textContent);
        // The text is not needed again: it would hold as much memory as the heights. It goes after
        // the first picture, as letting a large text go takes a while.
        page.afterFirstFrame(() => block.replaceChildren());
        if (block.dataset.encoding === "deflate") {
            bytes = await morvaneInflate(bytes);
        }
        const greyUnderside = block.dataset.underside === "grey";
        // The workers made at the start run, or run now.
        await page.pool.warm((bytes.length - 32) / 8);
        await program.preopen(bytes, false, greyUnderside);
        const colour = block.dataset.colour || "green";
        if (program.colour(colour) === 0) {
            colourChoice.value = colour;
        }
        reopen = () => page.program().openBinary(bytes, false, greyUnderside);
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
        page.showName(name);
        // The bar's heights as morvane-render read them: "LOWEST HIGHEST m" (or "-" for no unit).
        const written = (block.dataset.bar || "").split(" ");
        page.bar.want(written.length === 3);
        if (written.length === 3) {
            page.setBarRange([Number(written[0]), Number(written[1])], written[2] === "m");
        } else {
            page.drawBar();
        }
    }

    return {
        noteStep,
        netClicks,
        // Reset and the demonstration (which ends on the first view) start the steps anew.
        clearSteps: () => history = [],
        openFile,
        openCarried,
        recolour,
        // The file chosen while the page was busy, now that it is not.
        openQueued() {
            if (!state.busy && queuedFile) {
                const file = queuedFile;
                queuedFile = null;
                openFile(file);
            }
        },
    };
}
