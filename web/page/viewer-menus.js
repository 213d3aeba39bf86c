// The window's menu bar on the page (viewer.js calls morvaneMenus with what a chosen item does;
// it gives back a function that closes the open menu and says whether one was open). The mouse
// opens a menu and chooses an item; the keyboard moves along the bar
// with the arrows, opens a menu with Enter, Space or Down, moves in it with Up and Down,
// chooses with Enter or Space and closes with Escape.
//
// The window's menus as its resources spell them: each pop-up's text and element id, then its items,
// a command number and text each, "-" a separator.
const morvaneMenuTable = [
    ["File", "file", [[40001, "Open"], "-", [40003, "Exit"]]],
    ["Operations", "operations", [
        [501, "TranslationX"], [502, "TranslationY"], [40024, "TranslationZ"], "-",
        [40015, "RotateObserverAzimuth"], [40017, "RotateObserverElevation"], "-",
        [40018, "RotateLightAzimuth"], [40019, "RotateLightElevation"], "-",
        [40020, "Zoom"], "-", [40023, "Reset"]]],
    ["Additional", "additional", [[40026, "Demo"]]],
    ["Help", "help", [[40021, "Contents"], [40022, "About"]]],
];

// The menu bar's elements, each pop-up a button and its menu, made from the table.
function morvaneMenuBar(bar) {
    "use strict";
    const element = (tag, attributes, text = "") => {
        const made = document.createElement(tag);
        for (const [name, value] of Object.entries(attributes)) {
            made.setAttribute(name, value);
        }
        made.textContent = text;
        return made;
    };
    for (const [title, id, items] of morvaneMenuTable) {
        const top = element("li", { role: "none" });
        top.append(element("button", {
            type: "button", role: "menuitem", "aria-haspopup": "menu", "aria-expanded": "false", "data-menu": id,
        }, title));
        const menu = element("ul", { class: "menu", role: "menu", id, "aria-label": title, hidden: "" });
        for (const item of items) {
            menu.append(item === "-" ? element("li", { role: "separator" })
                : element("li", { role: "menuitem", tabindex: "-1", "data-command": String(item[0]) }, item[1]));
        }
        top.append(menu);
        bar.append(top);
    }
}

function morvaneMenus(onCommand) {
    "use strict";
    const bar = document.querySelector("[role=menubar]");
    morvaneMenuBar(bar);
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
