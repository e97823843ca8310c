#pragma once
// The rewrite of the floor programs, natively and under Wine: the least a convert must compute,
// written for the benchmark and not taken from the core, so that the floor stays a fixed
// yardstick whatever the core does.
#include <string>
#include <string_view>

namespace bench {

// One pass over a shortcut file's bytes: every line written with CR LF, the suffix behind the
// host and port of each address line that lacks it, "ms-help" lines left alone. False, leaving
// `out` unspecified, when the bytes hold a NUL: no text.
bool FloorConvertText(std::string_view in, std::string_view suffix, std::string& out);

}  // namespace bench
