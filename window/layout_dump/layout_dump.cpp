// talvexview_layout: prints the window's layout table for scripts and tests
// that need to know where the controls are and what they say.
//
//   talvexview_layout          JSON: the form and every control, boxes in twips
//   talvexview_layout --lines  the form, then one control a line: kind name left
//                              top width height caption, tab-separated (the
//                              line controls left out)
#include <cstdio>
#include <string>
#include <string_view>

#include "layout.h"

namespace {

std::string_view kindName(talvex::Kind kind) {
    switch (kind) {
        case talvex::Kind::Label:
            return "label";
        case talvex::Kind::CommandButton:
            return "button";
        case talvex::Kind::PictureBox:
            return "picture";
        case talvex::Kind::Line:
            return "line";
    }
    return "unknown";
}

// A JSON string: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string controlJson(const talvex::Control &c) {
    std::string out = "{\"kind\": " + quoted(kindName(c.kind)) +
                      ", \"name\": " + quoted(talvex::qualifiedName(c)) + ", ";
    if (c.kind == talvex::Kind::Line) {
        out += "\"line\": [" + std::to_string(c.line.x1) + ", " + std::to_string(c.line.y1) + ", " +
               std::to_string(c.line.x2) + ", " + std::to_string(c.line.y2) + "]";
    } else {
        out += "\"box\": [" + std::to_string(c.box.left) + ", " + std::to_string(c.box.top) + ", " +
               std::to_string(c.box.width) + ", " + std::to_string(c.box.height) + "]";
        out += ", \"tab\": " + std::to_string(c.tab);
    }
    out += ", \"stack\": " + std::to_string(c.stack);
    if (c.fontPoints) out += ", \"fontPoints\": " + std::to_string(*c.fontPoints);
    if (c.colour == talvex::TextColour::Red) out += ", \"colour\": \"red\"";
    if (c.kind == talvex::Kind::Label || c.kind == talvex::Kind::CommandButton)
        out += ", \"caption\": " + quoted(c.caption);
    return out + "}";
}

void printJson() {
    std::printf(
        "{\"form\": {\"name\": %s, \"caption\": %s, \"clientTwips\": [%d, %d], "
        "\"twipsPerInch\": %d},\n \"controls\": [\n",
        quoted(talvex::kFormName).c_str(), quoted(talvex::kFormCaption).c_str(),
        talvex::kClientWidthTwips, talvex::kClientHeightTwips, talvex::kTwipsPerInch);
    const auto all = talvex::controls();
    for (std::size_t i = 0; i < all.size(); ++i)
        std::printf("  %s%s\n", controlJson(all[i]).c_str(), i + 1 < all.size() ? "," : "");
    std::printf("]}\n");
}

// Captions hold no tab or newline; anything of the kind is shown as a space.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char &c : out)
        if (c == '\t' || c == '\n') c = ' ';
    return out;
}

void printLines() {
    std::printf("form\t%s\t0\t0\t%d\t%d\t%s\n", std::string(talvex::kFormName).c_str(),
                talvex::kClientWidthTwips, talvex::kClientHeightTwips,
                oneLine(talvex::kFormCaption).c_str());
    for (const talvex::Control &c : talvex::controls()) {
        if (c.kind == talvex::Kind::Line) continue;
        std::printf("%s\t%s\t%d\t%d\t%d\t%d\t%s\n", std::string(kindName(c.kind)).c_str(),
                    talvex::qualifiedName(c).c_str(), c.box.left, c.box.top, c.box.width,
                    c.box.height, oneLine(c.caption).c_str());
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (argc > 2 || (argc == 2 && mode != "--lines")) {
        std::fprintf(stderr, "usage: talvexview_layout [--lines]\n");
        return 2;
    }
    if (mode == "--lines")
        printLines();
    else
        printJson();
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
