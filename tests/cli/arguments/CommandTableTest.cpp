// The menu table of scene/Commands.h against every place that spells a command out by itself: the
// Win32 resources (app/resource.h and the menu of app/morvane.rc, which the resource compiler reads
// and so cannot take the table), the page's menus (web/page/viewer-menus.js, web/page/viewer.js) and the
// tool's
// --step names. Each is read as its text, as its own compiler or browser reads it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/arguments/Arguments.h"
#include "cli/arguments/Usage.h"
#include "scene/Commands.h"

namespace morvane::cli {
namespace {

std::string sourceText(const std::string& path) {
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A menu as one line per item, "Pop-up/Text=number", "-" before an item under a separator.
std::vector<std::string> tableMenu() {
    std::vector<std::string> items;
    for (const MenuCommand& c : menuCommands) {
        items.push_back(std::string(c.separatorBefore ? "-" : "") + c.menu + "/" + c.text + "=" +
                        std::to_string(c.number));
    }
    return items;
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Every IDM_ name of app/resource.h with its number.
std::map<std::string, std::string> resourceNumbers() {
    const std::string text = sourceText("app/resource.h");
    std::map<std::string, std::string> numbers;
    const std::regex define(R"(#define\s+(IDM_\w+)\s+(\d+))");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), define); m != std::sregex_iterator(); ++m) {
        numbers[(*m)[1]] = (*m)[2];
    }
    return numbers;
}

// A menu in the form of tableMenu(), from the matches of `element` in text: group 1 names a pop-up,
// groups textGroup and numberGroup an item's text and number (the number as `number` turns it),
// and a match with neither is a separator.
std::vector<std::string> menuItems(const std::string& text, const std::regex& element, int textGroup,
                                   int numberGroup,
                                   const std::function<std::string(const std::string&)>& number) {
    std::vector<std::string> items;
    std::string popup;
    bool separator = false;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), element); m != std::sregex_iterator(); ++m) {
        if ((*m)[1].matched) {
            popup = (*m)[1];
            separator = false;
        } else if (!(*m)[textGroup].matched) {
            separator = true;
        } else {
            items.push_back(std::string(separator ? "-" : "") + popup + "/" + std::string((*m)[textGroup]) +
                            "=" + number((*m)[numberGroup]));
            separator = false;
        }
    }
    return items;
}

// The menu of app/morvane.rc, each item's number that of its identifier in app/resource.h ("?" for
// one it does not define).
std::vector<std::string> resourceMenu() {
    const std::string text = sourceText("app/morvane.rc");
    const std::map<std::string, std::string> numbers = resourceNumbers();
    const std::size_t start = text.find("IDR_MAINMENU MENU");
    EXPECT_NE(start, std::string::npos);
    const std::size_t end = text.find("\nEND", start);
    const std::regex line(R"re(POPUP\s+"([^"]*)"|MENUITEM\s+SEPARATOR|MENUITEM\s+"([^"]*)"\s*,\s*(\w+))re");
    return menuItems(text.substr(start, end - start), line, 2, 3, [&numbers](const std::string& name) {
        const auto number = numbers.find(name);
        return number == numbers.end() ? std::string("?") : number->second;
    });
}

// The text between the first `open` after `from` in text and its matching `close`.
std::string block(const std::string& text, const std::string& from, char open, char close) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t first = text.find(open, at);
    int depth = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        depth += text[i] == open ? 1 : text[i] == close ? -1 : 0;
        if (depth == 0) {
            return text.substr(first + 1, i - first - 1);
        }
    }
    return "";
}

// The page's menus in web/page/viewer-menus.js's table, from which the page makes its menu bar.
std::vector<std::string> pageMenu() {
    const std::string script = sourceText("web/page/viewer-menus.js");
    const std::string table = block(script, "const morvaneMenuTable =", '[', ']');
    const std::regex element(R"re(\[\s*"(\w+)"\s*,\s*"\w+"\s*,\s*\[|"-"|\[\s*(\d+)\s*,\s*"(\w+)"\s*\])re");
    return menuItems(table, element, 3, 2, [](const std::string& n) { return n; });
}

TEST(CommandTable, TheWin32ResourcesMatchIt) {
    EXPECT_EQ(resourceMenu(), tableMenu());
    // Every command identifier of resource.h is a command of the table, named after its text.
    std::map<std::string, std::string> expected;
    for (const MenuCommand& c : menuCommands) {
        expected["IDM_" + upper(c.text)] = std::to_string(c.number);
    }
    EXPECT_EQ(resourceNumbers(), expected);
}

TEST(CommandTable, ThePageMatchesIt) {
    EXPECT_EQ(pageMenu(), tableMenu());
    // viewer.js names the commands it handles itself, and the operations and Reset and Demo by
    // their menu text for the status line.
    const std::string script = sourceText("web/page/viewer.js");
    std::map<std::string, std::string> byNumber;
    for (const MenuCommand& c : menuCommands) {
        byNumber[std::to_string(c.number)] = c.text;
    }
    const std::string commands = block(script, "const commands =", '{', '}');
    const std::regex entry(R"((\w+)\s*:\s*(\d+))");
    int named = 0;
    for (auto m = std::sregex_iterator(commands.begin(), commands.end(), entry); m != std::sregex_iterator();
         ++m, ++named) {
        const auto command = byNumber.find((*m)[2]);
        ASSERT_NE(command, byNumber.end()) << (*m)[0];
        EXPECT_EQ(upper((*m)[1]), upper(command->second)) << (*m)[0];
    }
    EXPECT_GT(named, 0);
    const std::string names = block(script, "const operationNames =", '(', ')');
    const std::regex pair(R"re(\[\s*(\d+)\s*,\s*"(\w+)"\s*\])re");
    std::map<std::string, std::string> listed;
    for (auto m = std::sregex_iterator(names.begin(), names.end(), pair); m != std::sregex_iterator(); ++m) {
        listed[(*m)[1]] = (*m)[2];
    }
    std::map<std::string, std::string> expected;
    for (const MenuCommand& c : menuCommands) {
        if (c.operation || c.number == cmd::Reset || c.number == cmd::Demo) {
            expected[std::to_string(c.number)] = c.text;
        }
    }
    EXPECT_EQ(listed, expected);
}

// --step takes the operations by their menu text, and only them; --reset is the menu's Reset; and
// --help lists the operations in the menu's order.
TEST(CommandTable, TheToolsStepNamesMatchIt) {
    std::string listed;
    for (const MenuCommand& c : menuCommands) {
        const Parsed parsed =
            parseArguments({"a.dat", "-o", "a.png", "--step", std::string(c.text) + "=1", "--reset"});
        if (!c.operation) {
            EXPECT_TRUE(parsed.text.starts_with("unknown operation '" + std::string(c.text) + "'"))
                << parsed.text;
            continue;
        }
        listed += std::string(" ") + c.text;
        ASSERT_EQ(parsed.outcome, Parsed::Outcome::Run) << c.text << ": " << parsed.text;
        ASSERT_EQ(parsed.options.actions.size(), 2u);
        EXPECT_EQ(parsed.options.actions[0].command, c.number) << c.text;
        EXPECT_EQ(parsed.options.actions[1].command, cmd::Reset);
        EXPECT_TRUE(parsed.options.actions[1].reset);
    }
    std::string footer = helpText();
    footer = footer.substr(footer.find("OPERATION is one of:"));
    footer = footer.substr(0, footer.find("\nN > 0"));
    footer = std::regex_replace(footer, std::regex(R"(\s+)"), " ");
    EXPECT_EQ(footer, "OPERATION is one of:" + listed);
}

}  // namespace
}  // namespace morvane::cli
