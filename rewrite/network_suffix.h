#pragma once
#include <string>

// ".<domain>:8090": inserted behind the host and port of every routed address.
// Set during static initialisation and never changed.
extern const std::string g_strNetworkSuffix;
