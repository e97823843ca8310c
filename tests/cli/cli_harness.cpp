/*
 * Starts the console program, or a copy of it at another path, and returns its exit status and
 * output in a form the tests can compare. RunCli supplies the build's own path and goes through
 * RunCliAt, which on Windows passes both output streams through TextWritten first. The other
 * helpers turn printed text, reports and files on disk into values that compare with ==.
 */
#include "cli_harness.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include "utf8_text.h"
#include "e2e_driver.h"
#include "wine.h"
#endif

namespace {

#ifdef _WIN32
std::string TextWritten(const std::string& bytes) {
    std::string text;
    for (char c : e2e::Cp932ToUtf8(bytes))
        if (c != '\r') text += c;
    return text;
}
#endif

}  // namespace

std::string CliProgram() {
#ifdef _WIN32
    return ToUtf8(e2e::WindowsPathOfBuildFile(VOSTRANE_CLI_PATH));
#else
    return VOSTRANE_CLI_PATH;
#endif
}

CliRun RunCliAt(const std::string& program, const std::vector<std::string>& arguments) {
#ifdef _WIN32
    CliRun run = RunToEnd(program, arguments);
    run.out = TextWritten(run.out);
    run.err = TextWritten(run.err);
    return run;
#else
    return RunToEnd(program, arguments);
#endif
}

CliRun RunCli(const std::vector<std::string>& arguments) {
    return RunCliAt(CliProgram(), arguments);
}

#ifndef _WIN32
CliRun RunCliAsNobody(const std::vector<std::string>& arguments) {
    // These options come before the program's path, because setpriv takes what follows that path
    // as the program's own arguments.
    std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                         VOSTRANE_CLI_PATH};
    asNobody.insert(asNobody.end(), arguments.begin(), arguments.end());
    return RunToEnd("setpriv", asNobody);
}
#endif

std::string Shown(const std::string& path) { return path; }

FileStamp StampOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // An unreadable file throws here, as its stamp would otherwise hold empty bytes and could
    // equal that of an empty file.
    if (!file) throw std::runtime_error("cannot read " + path);
    std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return {std::move(bytes), fixtures::StampOf(path)};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

std::vector<nlohmann::json> ReportObjects(const std::string& report) {
    std::vector<nlohmann::json> objects;
    for (const std::string& line : Lines(report)) objects.push_back(nlohmann::json::parse(line));
    return objects;
}
