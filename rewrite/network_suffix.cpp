#include "vostrane/network_suffix.h"

#ifndef VOSTRANE_NETWORK_DOMAIN
#error "VOSTRANE_NETWORK_DOMAIN must name the caching network's domain"
#endif

namespace vostrane {

const std::string g_strNetworkSuffix = std::string(".") + VOSTRANE_NETWORK_DOMAIN + ":8090";

}  // namespace vostrane
