#pragma once
#include <string>

namespace vostrane {

// ".<domain>:8090": inserted behind the host and port of every routed address.
// Set during static initialisation and never changed.
extern const std::string g_strNetworkSuffix;

}  // namespace vostrane
