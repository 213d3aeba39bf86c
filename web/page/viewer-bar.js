// The page's colour bar under the view: the colour map from the lowest height at the left to the
// highest at the right, the two heights written under its ends, as morvane-render's bar labels
// them (the program gives the colours and the labels). Shown on a page made with --colour-bar and
// on the viewer's own page, for a map other than green. viewer.js makes one with morvaneColourBar.
function morvaneColourBar(canvas, colourChoice) {
    "use strict";
    const bar = { wanted: true, low: 0, high: 0, metres: false };

    function draw(program) {
        const box = document.getElementById("bar");
        const shown = bar.wanted && colourChoice.value !== "green" && program !== null;
        box.hidden = !shown;
        if (!shown) {
            return;
        }
        box.style.width = canvas.style.width;
        const strip = document.getElementById("bar-colours");
        const width = Math.max(1, canvas.width);
        strip.width = width;
        strip.height = 1;
        const row = new ImageData(width, 1);
        for (let x = 0; x < width; ++x) {
            const colour = program.colourAt(width > 1 ? x / (width - 1) : 0.5);
            row.data.set([colour & 0xff, (colour >>> 8) & 0xff, (colour >>> 16) & 0xff, 255], 4 * x);
        }
        strip.getContext("2d").putImageData(row, 0, 0);
        document.getElementById("bar-low").textContent = program.heightLabel(bar.low, bar.metres);
        document.getElementById("bar-high").textContent = program.heightLabel(bar.high, bar.metres);
    }

    return {
        draw,
        // Whether the page shows a bar at all (view.html: when it was made with --colour-bar).
        want: (wanted) => bar.wanted = wanted,
        // The surface's heights as read, and whether they are metres.
        setRange(program, range, metres) {
            [bar.low, bar.high] = range;
            bar.metres = metres;
            draw(program);
        },
    };
}
