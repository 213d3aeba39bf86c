// The page's own ways to step the view, each made of the viewer's clicks so that every frame is
// still one the window could show: keys, touch (a tap steps down, a press-and-hold steps up, as
// Windows maps press-and-hold to the right button), the -/+ buttons, a drag (whole clicks of the
// observer's azimuth and elevation) and the wheel (whole clicks of Zoom). viewer.js calls
// morvaneInput with what it needs; this file keeps no state of the viewer's.
function morvaneInput(viewer) {
    "use strict";
    const canvas = viewer.canvas;
    // A drag of this many CSS pixels is one click; a press that moves less is a click, not a drag.
    const dragStep = 12;
    const slop = 6;
    const holdMilliseconds = 500;
    // One wheel notch (DOM_DELTA_PIXEL 100, DOM_DELTA_LINE 3) is one Zoom click.
    const wheelNotch = { 0: 100, 1: 3, 2: 1 };

    const downKeys = new Set(["-", "_", "ArrowDown", "ArrowLeft", "PageDown"]);
    const upKeys = new Set(["+", "=", "ArrowUp", "ArrowRight", "PageUp"]);

    canvas.tabIndex = 0;
    canvas.addEventListener("keydown", (event) => {
        if (event.altKey || event.ctrlKey || event.metaKey) {
            return;
        }
        let kind = -1;
        if (downKeys.has(event.key)) {
            kind = 0;
        } else if (upKeys.has(event.key)) {
            kind = 1;
        } else {
            return;
        }
        event.preventDefault();
        viewer.click(kind);
    });

    // The browser's own menu never shows, nor does a long press select or zoom.
    canvas.addEventListener("contextmenu", (event) => event.preventDefault());

    let press = null;
    function endPress() {
        if (press && press.timer) {
            clearTimeout(press.timer);
        }
        press = null;
    }
    canvas.addEventListener("pointerdown", (event) => {
        if (viewer.swallowed(event)) {
            return;
        }
        if (event.pointerType === "mouse" && event.button === 2) {
            // The right button steps up at once, as the window's WM_RBUTTONDOWN does.
            event.preventDefault();
            viewer.click(1);
            return;
        }
        if (event.button !== 0) {
            return;
        }
        event.preventDefault();
        canvas.focus({ preventScroll: true });
        endPress();
        press = { id: event.pointerId, x: event.clientX, y: event.clientY, dragged: false, turnedX: 0, turnedY: 0 };
        if (event.pointerType !== "mouse") {
            const held = press;
            held.timer = setTimeout(() => {
                if (press === held && !held.dragged) {
                    press = null;
                    viewer.click(1);
                }
            }, holdMilliseconds);
        }
        try {
            canvas.setPointerCapture(event.pointerId);
        } catch {
            // A synthetic pointer has nothing to capture.
        }
    });
    canvas.addEventListener("pointermove", (event) => {
        if (!press || event.pointerId !== press.id) {
            viewer.hover(event);
            return;
        }
        const dx = event.clientX - press.x;
        const dy = event.clientY - press.y;
        if (!press.dragged && Math.hypot(dx, dy) < slop) {
            return;
        }
        press.dragged = true;
        // Right turns the azimuth up, as a right click does; up the elevation.
        const wantX = Math.trunc(dx / dragStep);
        const wantY = Math.trunc(-dy / dragStep);
        if (wantX !== press.turnedX) {
            viewer.turn("RotateObserverAzimuth", wantX - press.turnedX);
            press.turnedX = wantX;
        }
        if (wantY !== press.turnedY) {
            viewer.turn("RotateObserverElevation", wantY - press.turnedY);
            press.turnedY = wantY;
        }
    });
    canvas.addEventListener("pointerup", (event) => {
        if (!press || event.pointerId !== press.id) {
            return;
        }
        const tapped = !press.dragged;
        endPress();
        if (tapped) {
            viewer.click(0);
        }
    });
    canvas.addEventListener("pointercancel", endPress);
    canvas.addEventListener("pointerleave", (event) => !press && viewer.hover(event));

    let wheelRest = 0;
    canvas.addEventListener("wheel", (event) => {
        event.preventDefault();
        wheelRest += event.deltaY / (wheelNotch[event.deltaMode] || 100);
        const notches = Math.trunc(wheelRest);
        if (notches !== 0) {
            wheelRest -= notches;
            // The wheel away from the user zooms in, the right click's way.
            viewer.turn("Zoom", -notches);
        }
    }, { passive: false });

    // The buttons step on their click; a press that closed a menu is swallowed, as on the canvas.
    for (const button of document.querySelectorAll("[data-step]")) {
        let swallow = false;
        button.addEventListener("pointerdown", (event) => swallow = viewer.swallowed(event));
        button.addEventListener("click", () => {
            if (swallow) {
                swallow = false;
                return;
            }
            viewer.click(Number(button.dataset.step));
        });
    }
}
