// SPDX-License-Identifier: GPL-3.0-or-later
// Mends the Turtle files JUCE 7.0.5's helper writes into the LV2 bundle, so that hosts read the
// parameters right and the files pass sord_validate against the LV2 schemas:
// - a choice's scale points are written as normalised positions (0, 1/3, 2/3, 1) while its
//   range, its default and the patch messages use the choice index (0 ... 3): a host offering
//   "Room" would send 1 and select Plate. Each point moves into the parameter's range.
// - parameters carry lv2:portProperty, which belongs to ports only: a toggle says it with its
//   range (atom:Bool, which the plug-in reads like a number), a choice with its scale points.
// - the plug-in is described with doap:maintainer and doap:release, which belong to a
//   doap:Project; the maintainer's empty web and mail addresses (the product publishes none)
//   would read as the file's own address; the presets store the property ":Program", which nothing defines; the UI lists
//   a feature as extension data and an extension as a feature (hosts ask the UI itself).
// Each mend is a plain text substitution of JUCE's fixed output; a change in JUCE's output shows
// up in the bundle's validation test.
// Usage: corvane-lv2-turtle BUNDLE_FOLDER PLUGIN_URI

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
bool readFile(const std::string& path, std::string& text)
{
    std::ifstream input(path, std::ios::binary);
    std::stringstream contents;
    contents << input.rdbuf();
    text = contents.str();
    return static_cast<bool>(input);
}

bool writeFile(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".part";
    std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
    output << text;
    output.close();
    if (output && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temporary.c_str());
    return false;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The number after key in statement, or NAN.
double numberAfter(const std::string& statement, const std::string& key)
{
    const auto at = statement.find(key);
    return at == std::string::npos ? NAN : std::strtod(statement.c_str() + at + key.size(), nullptr);
}

// One parameter's description with its scale points moved into its range and without the
// port hints.
std::string fixParameter(std::string statement)
{
    if (statement.find("a lv2:Parameter") == std::string::npos)
        return statement;
    const auto hints = statement.find("\tlv2:portProperty");
    if (hints != std::string::npos)
    {
        const auto end = statement.find('\n', hints) + 1;
        if (statement.substr(hints, end - hints).find("lv2:toggled") != std::string::npos)
            replaceAll(statement, "rdfs:range atom:Float", "rdfs:range atom:Bool");
        statement.erase(hints, end - hints);
    }

    const std::string valueKey = "rdf:value ";
    const double minimum = numberAfter(statement, "lv2:minimum ");
    const double maximum = numberAfter(statement, "lv2:maximum ");
    std::vector<size_t> points;
    for (auto at = statement.find(valueKey); at != std::string::npos; at = statement.find(valueKey, at + 1))
        points.push_back(at + valueKey.size());
    if (points.size() < 2 || std::isnan(minimum) || std::isnan(maximum))
        return statement;
    // From the last point backwards, so that earlier positions stay valid.
    for (size_t k = points.size(); k-- > 0;)
    {
        const size_t end = statement.find_first_of(" ;\n", points[k]);
        const double value = minimum + (maximum - minimum) * static_cast<double>(k) / static_cast<double>(points.size() - 1);
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", value);
        statement.replace(points[k], end - points[k], text);
    }
    return statement;
}

std::string fixDsp(const std::string& text)
{
    // JUCE ends every statement with " ." and a blank line.
    const std::string separator = " .\n\n";
    std::string fixed;
    size_t start = 0;
    for (auto end = text.find(separator); end != std::string::npos; end = text.find(separator, start))
    {
        fixed += fixParameter(text.substr(start, end - start)) + separator;
        start = end + separator.size();
    }
    fixed += text.substr(start);
    replaceAll(fixed, "\ta lv2:Plugin ;", "\ta lv2:Plugin , doap:Project ;");
    replaceAll(fixed, "\t\tfoaf:homepage <> ;\n", "");
    replaceAll(fixed, "\t\tfoaf:mbox <> ;\n", "");
    return fixed;
}

std::string fixManifest(std::string text, const std::string& pluginUri)
{
    const std::string property = "<" + pluginUri + ":Program>\n";
    if (text.find(property) != std::string::npos)
        return text;
    text += property + "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
            "\trdfs:label \"factory program\" ;\n"
            "\trdfs:comment \"The index of the factory program a preset loads.\" ;\n"
            "\trdfs:range xsd:int .\n";
    return text;
}

std::string fixUi(std::string text)
{
    replaceAll(text, "\t\tui:noUserResize ,\n", "");
    replaceAll(text, "\t\topts:interface ,\n\t\topts:options ;", "\t\topts:options ;");
    return text;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
    {
        std::fputs("Usage: corvane-lv2-turtle BUNDLE_FOLDER PLUGIN_URI\n", stderr);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    const std::string pluginUri = argv[2];
    struct
    {
        const char* name;
        std::string (*fix)(const std::string& text, const std::string& pluginUri);
    } const files[] = {
        { "dsp.ttl", [](const std::string& text, const std::string&) { return fixDsp(text); } },
        { "manifest.ttl", [](const std::string& text, const std::string& uri) { return fixManifest(text, uri); } },
        { "ui.ttl", [](const std::string& text, const std::string&) { return fixUi(text); } },
    };
    for (const auto& file : files)
    {
        std::string text;
        const std::string path = folder + file.name;
        if (!readFile(path, text) || !writeFile(path, file.fix(text, pluginUri)))
        {
            std::fprintf(stderr, "corvane-lv2-turtle: error: cannot mend %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
