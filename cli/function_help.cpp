/*
 * Describes a script function from its declared parameters: a line showing the call, a line for
 * each parameter, and a pointer to the documentation. describeFunction builds the text, and
 * documentationPage picks the page by the function's name alone. The page is given as an installed
 * copy when one lies beside the program, else as a path in the source tree.
 */
#include "cli/function_help.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "frameserver/env/param_string.h"
#include "frameserver/env/plugin_loader.h"

namespace om::cli {

namespace {

// Functions and the page that documents them; the filters' pages follow the families.
const std::pair<const char*, const char*> pages[] = {
    {"om_binarize", "README.md"},
    {"om_invert", "README.md"},
    {"om_logic", "docs/logic-merge.md"},
    {"om_merge", "docs/logic-merge.md"},
    {"om_convolution", "docs/convolution-hysteresis.md"},
    {"om_hysteresis", "docs/convolution-hysteresis.md"},
    {"om_lut", "docs/lut.md"},
    {"om_lutxy", "docs/lut.md"},
    {"om_edge", "docs/edge-motion.md"},
    {"om_motion", "docs/edge-motion.md"},
    {"om_expand", "docs/morphology.md"},
    {"om_inpand", "docs/morphology.md"},
    {"om_inflate", "docs/morphology.md"},
    {"om_deflate", "docs/morphology.md"},
};

const char* typeWord(char type)
{
    switch (type) {
    case 'c': return "clip";
    case 'i': return "integer";
    case 'f': return "number";
    case 's': return "string";
    case 'b': return "boolean";
    default: return "any value";
    }
}

// Follows symbolic links. A directory, or a path that stat fails on, counts as no file.
bool isFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string documentationPage(const std::string& function)
{
    for (const auto& [name, page] : pages)
        if (function == name) return page;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It must follow the table, or the om_ functions listed there would lose their pages.
    if (function.rfind("om_", 0) == 0) return "";
    return "docs/host-program.md";
}

std::string describeFunction(const server::FunctionEntry& f)
{
    std::string call = f.name + "(";
    std::string lines;
    std::size_t width = 0;
    for (const server::ParamDecl& d : f.declared) width = std::max(width, d.name.size());
    // The column of explanations fits the longest name, but is never set for names shorter than 8
    // characters.
    width = std::max<std::size_t>(width, 8);
    int position = 0;
    for (const server::ParamDecl& d : f.declared) {
        ++position;
        const std::string type = typeWord(d.type);
        std::string shown = d.name.empty() ? type : d.name;
        if (d.variadic) shown += d.atLeastOne ? ", ... (one or more)" : ", ... (any number)";
        // A named parameter reads name=type and an unnamed one just its type, as in f(clip,
        // th=integer).
        call += (position > 1 ? ", " : "") + (d.name.empty() ? shown : d.name + "=" + type);
        std::string line = "  " + (d.name.empty() ? "(" + type + ")" : d.name);
        // Pads to the common column but leaves at least one space. With a width of 8 the column is
        // 13; "  (any value)" already fills 13 characters, so that line grows to 14.
        line.resize(std::max(line.size() + 1, width + 5), ' ');
        if (d.name.empty()) {
            line += type + std::string(d.variadic ? "s" : "") + ", given in position " + std::to_string(position);
            if (position == 1 && d.type == 'c') line += " (\"last\" when left out, or c." + f.name + "(...))";
        } else {
            line += type + ", by name or in position " + std::to_string(position) + ", may be left out";
        }
        lines += line + "\n";
    }
    call += ")";
    std::string out = call + "\n" + lines;
    const std::string page = documentationPage(f.name);
    if (page.empty()) return out + "(a plugin's function: its own documentation tells what the parameters mean)\n";
    // An installed copy of the page, when there is one; otherwise the page in the source tree.
    const std::string installed = server::executableDirectory() + "/../share/doc/ombrel/" + page;
    return out + "What they mean and their defaults: " + (isFile(installed) ? installed : page) + "\n";
}

} // namespace om::cli
