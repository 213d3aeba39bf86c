// The window's menu bar on the page (viewer.js calls morvaneMenus with what a chosen item does;
// it gives back a function that closes the open menu and says whether one was open). The mouse
// opens a menu and chooses an item; the keyboard moves along the bar
// with the arrows, opens a menu with Enter, Space or Down, moves in it with Up and Down,
// chooses with Enter or Space and closes with Escape.
function morvaneMenus(onCommand) {
    "use strict";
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
    // Closes the open menu, if one is: whether one was.
    return () => {
        const was = open !== null;
        close(false);
        return was;
    };
}
