// One batch over a folder, run the way the program's two buttons run it, or the probe of one
// file the way a drop runs it, in a process of its own: the reliability tests kill it at any
// moment, or measure the memory it took. Writes "<rewritten> <failures>" (a batch) or "0"/"1"
// (the probe) to the result file once it is done.
// Usage: vostrane_batch_child convert|revert|probe <folder or file> <chunk size> <result file>
#include <cstdio>
#include <string>

#include "vostrane/rewriter.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s convert|revert|probe <folder or file> <chunk size> <result file>\n",
                     argv[0]);
        return 2;
    }
    const std::string verb = argv[1];
    const std::string path = argv[2];
    vostrane::Rewriter rewriter;
    rewriter.SetChunkSize(std::stoul(argv[3]));
    std::string result;
    if (verb == "probe") {
        result = rewriter.ProbeFile(path).carriesSuffix ? "1" : "0";
    } else {
        const vostrane::BatchTotals totals = rewriter.RewriteFolder(
            path, verb == "convert" ? vostrane::Direction::Convert : vostrane::Direction::Revert);
        result = std::to_string(totals.changed) + " " + std::to_string(totals.failed);
    }

    std::FILE* file = std::fopen(argv[4], "w");
    if (!file) return 3;
    std::fprintf(file, "%s\n", result.c_str());
    return std::fclose(file) == 0 ? 0 : 3;
}
