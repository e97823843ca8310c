#include "variant_table.h"

namespace bench {
namespace {

std::string VariantKeys() {
    std::string keys;
    for (const Variant& variant : kVariants) keys += variant.key;
    return keys;
}

}  // namespace

std::string CheckVariantKeys(const std::string& keys) {
    if (keys.find_first_not_of(VariantKeys()) != std::string::npos)
        return "letters among " + VariantKeys();
    if (keys.find(kFloor.key) == std::string::npos)
        return std::string("must hold ") + kFloor.key + ", the floor the ratios are taken against";
    return "";
}

std::vector<const Variant*> ChosenVariants(const std::string& keys) {
    std::vector<const Variant*> chosen;
    for (const Variant& variant : kVariants)
        if (keys.empty() || keys.find(variant.key) != std::string::npos) chosen.push_back(&variant);
    return chosen;
}

}  // namespace bench
