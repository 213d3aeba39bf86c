/*
 * Turns a case's recorded entries into the text that pins it, and reads such text back. fileText
 * writes either the whole list, through listText, or a short digest of hashes, as the case's small
 * flag says; parseList and parseDigest are the matching readers. Both formats open with # lines,
 * which the readers skip. The hashes are taken from the entries' line strings alone, so near marks
 * and comments can change without changing a hash. The readers fill the caller's objects as they
 * go and stop at the first line they cannot take.
 */
#include "tests/golden/GoldenFrames.h"

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Sha256.h"

namespace morvane::test::golden {

namespace {

// The name, description and script must hold no line break: the text after it would lack the
// leading # and be read as an entry or refused.
std::string headLines(const GoldenCase& c) {
    return "# " + c.name + ": " + c.about +
           "\n# surface: " + (c.sample.empty() ? "written by the case" : c.sample) + "; steps: " + c.script +
           "\n# regenerate with: morvane-golden --write tests/golden/frames\n";
}

std::string joinLines(const std::vector<Entry>& entries, bool projections) {
    std::string text;
    for (const Entry& e : entries) {
        // With projections false this keeps all entries but the projections, with true the
        // projections alone. The list's order is kept, because the hashes depend on it.
        if ((e.kind == Entry::Kind::Projection) == projections) {
            text += e.line;
            text += '\n';
        }
    }
    return text;
}

}  // namespace

std::string canonicalText(const std::vector<Entry>& entries) {
    return joinLines(entries, false);
}

std::string projectionText(const std::vector<Entry>& entries) {
    return joinLines(entries, true);
}

std::string fileName(const GoldenCase& c) {
    return c.name + (c.small ? ".txt" : ".digest");
}

std::string listText(const GoldenCase& c, const std::vector<Entry>& entries) {
    std::string text = headLines(c);
    text += "# a fill's near marks name the corners within 1e-12 of a whole pixel natively\n";
    for (const Entry& e : entries) {
        text += e.line;
        if (e.near != 0) {
            text += " near";
            for (int bit = 0; bit < 6; ++bit) {
                // Bit 3 gives corner 3 / 2 = 1 and axis 3 % 2 = 1, so near = 9 (bits 0 and 3) is
                // written as " near p0x p1y".
                if ((e.near >> bit) & 1u) {
                    text += std::string(" p") + std::to_string(bit / 2) + axisNames[bit % 2];
                }
            }
        }
        if (!e.comment.empty()) {
            text += "  # " + e.comment;
        }
        text += '\n';
    }
    return text;
}

std::string fileText(const GoldenCase& c, const std::vector<Entry>& entries) {
    if (c.small) {
        return listText(c, entries);
    }
    std::string text = headLines(c);
    text += "# the SHA-256 of its canonical list; morvane-golden --list DIR writes the whole list\n";
    text += "sha256 " + sha256Hex(canonicalText(entries)) + '\n';
    text += "projected-sha256 " + sha256Hex(projectionText(entries)) + '\n';
    // Counts the whole list, projection lines included, although sha256 leaves those out.
    text += "entries " + std::to_string(entries.size()) + '\n';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (int bit = 0; bit < 6; ++bit) {
            if ((entries[i].near >> bit) & 1u) {
                const platform::WindowPoint p = entries[i].corners[bit / 2];
                // The index counts from 0 over entries of all kinds, so it is the fill's position
                // in the list and not its number among the fills.
                text += "near " + std::to_string(i) + " p" + std::to_string(bit / 2) + axisNames[bit % 2] +
                        ' ' + std::to_string(bit % 2 == 0 ? p.x : p.y) + '\n';
            }
        }
    }
    return text;
}

namespace {

bool parseCorner(const std::string& token, int& corner, int& axis) {
    // The size is tested first so that the three indexes are in range. On failure corner and axis
    // keep their values.
    if (token.size() != 3 || token[0] != 'p' || token[1] < '0' || token[1] > '2' ||
        (token[2] != 'x' && token[2] != 'y')) {
        return false;
    }
    corner = token[1] - '0';
    axis = token[2] == 'x' ? 0 : 1;
    return true;
}

bool parseEntry(const std::string& raw, Entry& e, std::string& error) {
    std::string line = raw;
    // The comment is cut off before the near marks are looked for, the reverse of the order in
    // which listText adds them, so words inside a fill's comment are not taken for marks.
    const std::size_t hash = line.find("  # ");
    if (hash != std::string::npos) {
        e.comment = line.substr(hash + 4);
        line.erase(hash);
    }
    const std::size_t near = line.find(" near ");
    std::string marks;
    if (near != std::string::npos) {
        marks = line.substr(near + 6);
        line.erase(near);
    }
    e.line = line;
    // For kinds other than a fill the first word is all that is checked; the rest stays in line as
    // text.
    const std::string word = line.substr(0, line.find(' '));
    if (word == "frame") {
        e.kind = Entry::Kind::Frame;
    } else if (word == "tri") {
        e.kind = Entry::Kind::Triangle;
    } else if (word == "text") {
        e.kind = Entry::Kind::Text;
    } else if (word == "pause") {
        e.kind = Entry::Kind::Pause;
    } else if (word == "projected") {
        e.kind = Entry::Kind::Projection;
    } else if (word == "fill") {
        e.kind = Entry::Kind::Fill;
        unsigned colour = 0;
        // p is a reference to the entry's own array, so sscanf stores the corners straight into e.
        platform::WindowPoint(&p)[3] = e.corners;
        // Seven conversions show that the numbers are there. Writing them back with fillLine
        // catches what sscanf lets pass, such as different spacing, trailing text or a colour
        // without its leading zeros.
        if (std::sscanf(line.c_str(), "fill (%d,%d) (%d,%d) (%d,%d) 0x%x", &p[0].x, &p[0].y, &p[1].x, &p[1].y,
                        &p[2].x, &p[2].y, &colour) != 7 ||
            fillLine(p, colour) != line) {
            error = "not a fill: " + raw;
            return false;
        }
        e.colour = colour;
        std::istringstream in(marks);
        std::string token;
        while (in >> token) {
            int corner = 0;
            int axis = 0;
            if (!parseCorner(token, corner, axis)) {
                error = "not a near mark: " + raw;
                return false;
            }
            // The token p1y sets bit 2 * 1 + 1 = 3, the value 8, which undoes the division in
            // listText.
            e.near |= 1u << (2 * corner + axis);
        }
    } else {
        error = "unknown line: " + raw;
        return false;
    }
    return true;
}

}  // namespace

// Appends to entries without clearing it, and after a failure the entries read before the bad line
// are still there.
bool parseList(const std::string& text, std::vector<Entry>& entries, std::string& error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        Entry e;
        if (!parseEntry(line, e, error)) {
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool parseDigest(const std::string& text, Digest& digest, std::string& error) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "sha256") {
            words >> digest.sha256;
        } else if (word == "projected-sha256") {
            words >> digest.projectedSha256;
        } else if (word == "entries") {
            words >> digest.entries;
        } else if (word == "near") {
            NearCorner n;
            std::string corner;
            // "near 12 p1y 340" gives entry 12, corner 1, axis 1 and pixel 340. The stream is
            // tested after all three reads, so a missing or non-numeric field is refused.
            words >> n.entry >> corner >> n.pixel;
            if (!words || !parseCorner(corner, n.corner, n.axis)) {
                error = "not a near line: " + line;
                return false;
            }
            digest.near.push_back(n);
        } else {
            error = "unknown line: " + line;
            return false;
        }
    }
    // A SHA-256 in hexadecimal has 64 digits; a line that was absent leaves its string empty and
    // fails here too.
    if (digest.sha256.size() != 64 || digest.projectedSha256.size() != 64) {
        error = "no sha256 or projected-sha256 line";
        return false;
    }
    return true;
}

}  // namespace morvane::test::golden
